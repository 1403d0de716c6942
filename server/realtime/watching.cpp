/*
 * Lets members follow running games they do not play in. The first watcher of a game puts one
 * observer on its room; the observer posts the game's frames to the hub's loop, where observed()
 * passes them to all watchers and asks for new win rates after a move or pass. The rates are
 * worked out on the SpectatorForm thread and come back by a post to form_ready(). watches_ (by
 * game) and watching_ (by handle) describe the same seats and must change together. Rooms are read
 * under their lock, because games advance on their own strands.
 */
#include "realtime/watching.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/referee_service.h"
#include "logs/server_log.h"

namespace jorvo::server::realtime {

namespace {

auto& log() {
    static auto channel = server_channel("server.spectating");
    return channel;
}

// What a watcher's board follows. A player's connection troubles are the players' business.
bool watchers_hear(const std::string& type) {
    // Types left out here are dropped on the game's strand and never posted. "move" and "pass"
    // also make observed() ask for new win rates.
    return type == "move" || type == "pass" || type == "resign" || type == "timeout" ||
           type == "game_end" || type == "clock" || type == "opponent_timeout_disconnect" ||
           type == "score_result" || type == "game_aborted";
}

// A lighter search than the review's: watchers want a trend, and the referee comes first.
RefereeLimits form_limits() {
    // The waits are bounded also because the destructor waits for an evaluation in progress.
    RefereeLimits limits;
    limits.engine_wait = std::chrono::milliseconds(2'000);
    limits.answer_wait = std::chrono::milliseconds(15'000);
    limits.max_visits = 100;
    return limits;
}

// Asked before each evaluation. Only a boolean false under "spectator_form" switches the rates
// off; a missing key or a value of another type, such as the string "false", leaves them on.
bool form_wanted(RealtimeServices& services) {
    if (!services.engines) return false;
    if (!services.server_config) return true;
    const auto config = services.server_config();
    auto found = config.find("spectator_form");
    return found == config.end() || !found->is_boolean() || found->get<bool>();
}

std::optional<int> game_number(const Json& message) {
    auto found = message.find("no");
    if (found == message.end() || !found->is_number_integer()) return std::nullopt;
    // Read in 64 bits first, so that 2147483648 is refused here instead of wrapping to a negative
    // game number. A number written as 3.0 is no integer and was refused above.
    const auto no = found->get<std::int64_t>();
    if (no < 0 || no > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(no);
}

}  // namespace

Spectating::Spectating(RealtimeCore& core) : core_(core) {}

Spectating::~Spectating() {
    form_.reset();  // joins the win-rate thread before the rest goes
    for (auto& [no, watch] : watches_) {
        // Looked up by number, since the room may be gone already.
        if (auto* room = core_.rooms.room(no)) room->remove_observer(watch.observer);
    }
}

void Spectating::install() {
    auto& services = core_.hub.services();
    if (services.engines) {
        AnalysisEnginePool* pool = services.engines;
        std::weak_ptr<Spectating> weak = weak_from_this();
        HubLoop* loop = &core_.loop;
        form_ = std::make_unique<SpectatorForm>(
            [pool, &services](const EngineMoveList& moves, double komi) -> std::optional<double> {
                if (!form_wanted(services)) return std::nullopt;
                const Json body = {{"moves", moves}, {"komi", komi}};
                const auto answer = answer_review_judge(*pool, body, form_limits());
                auto black = answer.find("black");
                // Anything but a successful answer with a numeric "black" counts as no rate, never
                // as 0 percent.
                if (!answer.value("success", false) || black == answer.end() ||
                    !black->is_number()) {
                    return std::nullopt;
                }
                return black->get<double>();
            },
            [weak, loop](int no, std::size_t move_count, std::optional<double> black) {
                // The weak pointer is locked only in the posted step. Locked on the win-rate
                // thread, it could become the last owner there, and the destructor would make that
                // thread join itself.
                loop->post([weak, no, move_count, black] {
                    if (auto self = weak.lock()) self->form_ready(no, move_count, black);
                });
            });
    }

    // These callbacks hold a plain `this`, so the pointer from install_spectating must outlive
    // their use.
    auto& hub = core_.hub;
    hub.add_handler("list_games", [this](Member& sender, const Json&) {
        list_games(sender);
        return true;
    });
    hub.add_handler("spectate_join", [this](Member& sender, const Json& message) {
        join(sender, message);
        return true;
    });
    hub.add_handler("spectate_leave", [this](Member& sender, const Json&) {
        leave(sender.handle);
        return true;
    });
    hub.on_member_left([this](Member& member) { member_left(member); });
    hub.on_member_joined([this](Member& member, bool) { member_returned(member); });
    core_.rooms.on_game_started([this](GameRoom& room) {
        // A watcher who sits down to play stops watching.
        leave(room.black().handle);
        leave(room.white().handle);
    });
    core_.rooms.on_game_ended([this](GameRoom& room) { room_ended(room); });
}

// Rates are kept only for watched games; any other game has empty ones in the list.
FormRates Spectating::form_of(int no) const {
    auto found = watches_.find(no);
    return found == watches_.end() ? FormRates{} : found->second.form;
}

void Spectating::list_games(Member& sender) {
    std::vector<Json> entries;
    for (const auto* room : core_.rooms.running()) {
        if (room->finished()) continue;
        // Held for one entry at a time, so that no game waits while the others are listed.
        auto guard = room->lock();
        entries.push_back(game_list_entry(*room, form_of(room->number())));
    }
    if (core_.other_games) {
        for (auto& entry : core_.other_games()) entries.push_back(std::move(entry));
    }
    core_.hub.send(sender, game_list(entries));
}

void Spectating::join(Member& sender, const Json& message) {
    const auto no = game_number(message);
    if (!no) {
        core_.hub.refuse(sender, "spectate_join without a game number");
        // The refusal needs a number, and -1 cannot be a game: game_number() accepts none below 0.
        return core_.hub.send(sender, spectate_refusal(-1, "no such game"));
    }
    if (core_.rooms.playing(sender.handle)) {
        return core_.hub.send(sender, spectate_refusal(*no, "playing"));
    }
    auto* room = core_.rooms.room(*no);
    if (!room || room->finished()) {
        return core_.hub.send(sender, spectate_refusal(*no, "no such game"));
    }
    // Joining the same game again keeps the seat. Leaving first could remove the only watcher, and
    // with it the observer and the rates, just to set them up again.
    if (auto current = watching_.find(sender.handle);
        current != watching_.end() && current->second != *no) {
        leave(sender.handle);
    }
    // Creates the entry for a first watcher. It comes after all the refusals, so that no refused
    // request leaves a watch without watchers.
    auto& watch = watches_[*no];
    // The state and the moves after it: nothing the game does comes between the two.
    auto guard = room->lock();
    // 0 marks an entry just created. One observer serves the game however many watch it.
    if (watch.observer == 0) {
        // Called on the game's strand: the watchers are the hub's to reach.
        watch.observer =
            room->add_observer([weak = weak_from_this(), loop = &core_.loop](
                                   const GameRoom& observed_room, const std::string& type,
                                   const GameRoom::Frame& frame) {
                if (!watchers_hear(type)) return;
                loop->post([weak, no = observed_room.number(), type, frame] {
                    if (auto self = weak.lock()) self->observed(no, type, frame);
                });
            });
    }
    watch.watchers.insert(sender.handle);
    watching_[sender.handle] = *no;
    // Taking a seat also ends any grace period still running for the handle.
    away_.erase(sender.handle);
    log()->info("{} watches game {} ({} watching)", sender.handle, *no, watch.watchers.size());
    core_.hub.send(sender, spectate_state(*room, watch.form));
    // Rates worked out at 40 moves are out of date at 41. At 0 moves the counts agree from the
    // start, so the missing rate is what triggers the first request.
    if (watch.form_moves != room->game().move_history.size() || !watch.form.black) {
        ask_form(*room);
    }
}

void Spectating::leave(const std::string& handle) {
    away_.erase(handle);
    auto current = watching_.find(handle);
    // Not watching is an ordinary case: each game start calls this for both players.
    if (current == watching_.end()) return;
    const int no = current->second;
    watching_.erase(current);
    auto watch = watches_.find(no);
    if (watch == watches_.end()) return;
    watch->second.watchers.erase(handle);
    log()->info("{} stops watching game {}", handle, no);
    // The last watcher takes the observer, the waiting evaluation and the stored rates along, so
    // an unwatched game costs no engine time.
    if (!watch->second.watchers.empty()) return;
    if (auto* room = core_.rooms.room(no)) room->remove_observer(watch->second.observer);
    if (form_) form_->forget(no);
    watches_.erase(watch);
}

void Spectating::observed(int no, const std::string& type, const GameRoom::Frame& frame) {
    auto watch = watches_.find(no);
    // The frame was posted from the game's strand, and the last watcher may have left before it
    // arrived.
    if (watch == watches_.end()) return;
    core_.hub.send_to_each(watch->second.watchers, frame);
    auto* room = core_.rooms.room(no);
    if ((type == "move" || type == "pass") && room && !room->finished()) ask_form(*room);
}

void Spectating::room_ended(GameRoom& room) {
    auto watch = watches_.find(room.number());
    if (watch == watches_.end()) return;
    // Clears the seats directly, because leave() would erase from the very set this loop walks.
    for (const auto& handle : watch->second.watchers) {
        watching_.erase(handle);
        away_.erase(handle);
    }
    room.remove_observer(watch->second.observer);
    if (form_) form_->forget(room.number());
    watches_.erase(watch);
}

void Spectating::member_left(Member& member) {
    if (!watching_.count(member.handle)) return;
    // At least one second, even when the setting is 0 or negative. Until then the seat stays in
    // both maps and only the timer marks the absence.
    const int grace = std::max(1, core_.hub.services().settings().grace_sec);
    auto timer = std::make_unique<HubTimer>(core_.loop);
    timer->start(std::chrono::seconds(grace), [this, handle = member.handle] { leave(handle); });
    away_[member.handle] = std::move(timer);
}

void Spectating::member_returned(Member& member) {
    away_.erase(member.handle);
    // Also a connection that replaced one still open: the old one may have been dead a while.
    auto current = watching_.find(member.handle);
    if (current == watching_.end()) return;
    auto* room = core_.rooms.room(current->second);
    if (!room || room->finished()) return leave(member.handle);
    // The moves played while the watcher was away never reached the board: start it afresh.
    auto guard = room->lock();
    // The watch went on during the absence, so the rates sent here are the latest the other
    // watchers have.
    core_.hub.send(member, spectate_state(*room, form_of(room->number())));
}

void Spectating::ask_form(const GameRoom& room) {
    if (!form_) return;
    // Read on the win-rate thread when the game's turn comes: the game has moved on by then.
    form_->request(room.number(),
                   [weak = room.weak_from_this()]() -> std::optional<SpectatorForm::Position> {
                       const auto held = weak.lock();
                       if (!held || held->finished()) return std::nullopt;
                       // Taken on the win-rate thread. The count and the moves come from one
                       // locked reading, so form_ready() can trust the count to tell which
                       // position was rated. `held` is declared first, so the lock is released
                       // before the room can go.
                       auto guard = held->lock();
                       const auto& history = held->game().move_history;
                       return SpectatorForm::Position{history.size(), _moves_to_katago(history),
                                                      held->settings().komi};
                   });
}

void Spectating::form_ready(int no, std::size_t move_count, std::optional<double> black_percent) {
    auto watch = watches_.find(no);
    auto* room = core_.rooms.room(no);
    if (watch == watches_.end() || !room || room->finished()) return;
    // A newer position is already on its way; this one would only flicker past.
    if (auto guard = room->lock(); room->game().move_history.size() != move_count) return;
    // Noted even for an empty answer; join() asks again in that case because it also checks for a
    // missing rate.
    watch->second.form_moves = move_count;
    FormRates form;
    if (black_percent) {
        // Kept to a tenth: 54.27 becomes 54.3 and White gets 45.7. White is rounded again to clear
        // the binary remainder of the subtraction, and the clamp keeps both within 0 to 100.
        const double black = std::round(std::clamp(*black_percent, 0.0, 100.0) * 10) / 10;
        form = {black, std::round((100.0 - black) * 10) / 10};
    }
    // Without an engine every answer is empty; watchers need not hear that after each move.
    if (form.black == watch->second.form.black && form.white == watch->second.form.white) return;
    watch->second.form = form;
    const auto message = form_message(form);
    for (const auto& handle : watch->second.watchers) core_.hub.send_to(handle, message);
}

std::shared_ptr<void> install_spectating(RealtimeCore& core) {
    // The shared pointer must exist before install(), which takes a weak pointer from it; without
    // an owner that pointer would be empty and no rate would ever arrive.
    auto spectating = std::make_shared<Spectating>(core);
    spectating->install();
    return spectating;
}

}  // namespace jorvo::server::realtime
