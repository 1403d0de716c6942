/*
 * Tracks the running games by number and by player and carries each one from its start to a
 * settled result. A player's message arrives through a hub handler, finds the room by the sender's
 * handle and is run on that room. When a room reports its end, ended() takes it off the maps and
 * settles it at once, or waits for the engine count if it ended by passes. Players' records are
 * checked against the finished room, then stored, compared or held until the count. The maps have
 * no lock, so work finished on other threads comes back through the hub's loop.
 */
#include "realtime/game_rooms.h"

#include <algorithm>
#include <ctime>

#include "core/result_text.h"
#include "engine/engine_pool.h"
#include "logs/server_log.h"
#include "metrics/server_instruments.h"
#include "net/cloud_messages.h"
#include "realtime/record_check.h"
#include "realtime/running_game_state.h"
#include "realtime/server_record.h"

namespace jorvo::server::realtime {

namespace cloud = jorvo::net::cloud;

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

// Measured on the steady clock in last_finished(), so a change of the wall clock neither shortens
// nor stretches it.
constexpr auto kRecordWindow = std::chrono::hours(1);

// What a game's own strand deals with; the rest of a player's messages wait for it.
bool is_game_message(const std::string& type) {
    // The message gate lets these types through at once, while any other type may be held behind
    // them. A new type that is passed to a room through route() belongs here too, or it would wait
    // for the sender's earlier game messages.
    return type == "move" || type == "pass" || type == "resign" || type == "clock" ||
           type == "game_end" || type == "game_abort";
}

}  // namespace

GameRooms::GameRooms(Hub& hub) : hub_(hub), ratings_(hub), keeper_(hub.services().storage) {
    // Engines set apart for counting are preferred and the general ones are the fallback. With
    // neither, counter_ stays null and count() reports each game ended by passes as not counted.
    auto* engines = hub_.services().count_engines;
    if (!engines) engines = hub_.services().engines;
    if (engines) {
        // self_ is set by its member initializer, so it is ready here. The callback holds it only
        // weakly, which lets a count that arrives after this object is gone find nothing to call.
        std::weak_ptr<GameRooms*> weak = self_;
        HubLoop* loop = &hub_.loop();
        counter_ = std::make_unique<GameCounter>(
            [engines](const EngineMoveList& moves, double komi) {
                return referee_count(*engines, moves, komi);
            },
            [weak, loop](int number, std::optional<CountResult> count) {
                // The count is handed to the hub's loop because counted() changes the maps. The
                // weak pointer is locked there and not before the post, since the object may go
                // away in between.
                loop->post([weak, number, count = std::move(count)] {
                    if (auto self = weak.lock()) (*self)->counted(number, count);
                });
            },
            engines->capacity());
    }
    // The event owns copies of the handle and the message, because the room may run it after this
    // handler has returned and the member may have left by then.
    hub_.add_handler("move", [this](Member& sender, const Json& message) {
        return route(sender, "move", [from = sender.handle, message](GameRoom& room) {
            room.handle_move(from, message);
        });
    });
    hub_.add_handler("pass", [this](Member& sender, const Json& message) {
        return route(sender, "pass", [from = sender.handle, message](GameRoom& room) {
            room.handle_pass(from, message);
        });
    });
    hub_.add_handler("resign", [this](Member& sender, const Json& message) {
        return route(sender, "resign", [from = sender.handle, message](GameRoom& room) {
            room.handle_resign(from, message);
        });
    });
    hub_.add_handler("clock", [this](Member& sender, const Json& message) {
        return route(sender, "clock", [from = sender.handle, message](GameRoom& room) {
            room.handle_clock(from, message);
        });
    });
    // The client's own words are not passed on to watchers: the one cause it may give is kept.
    hub_.add_handler("game_abort", [this](Member& sender, const Json&) {
        return route(sender, "game_abort", [from = sender.handle](GameRoom& room) {
            room.handle_abort(from, "engine_failed");
        });
    });
    // Sent at every Reset; during a running game it means the player left it.
    hub_.add_handler("game_end", [this](Member& sender, const Json&) {
        // Unlike the handlers that use route(), this one does not refuse the message when no game
        // is running: a client also sends it then, and that must not cost it a strike.
        abandon(sender);
        return true;
    });
    // A player's other messages take effect after the game messages sent before them: a
    // record or a new offer right after a resignation finds the game over.
    hub_.set_message_gate(
        {[this](Member& sender, const std::string& type) {
             if (is_game_message(type) || !sender.game_events_pending) return false;
             // The flag is cleared as the wait begins, so the same message passes when the hub
             // delivers it again. For "resign" followed by "record_game": the first sets the flag,
             // the second clears it and waits for the room, and on its second delivery it finds
             // the flag down and is handled.
             sender.game_events_pending = false;
             // A game that ended has been heard of by the hub: nothing to wait for.
             return room_of(sender.handle) != nullptr;
         },
         [this](Member& sender, std::function<void()> go_on) {
             // The room pointer needs no check: the hub calls this right after the first function
             // returned true, which it does only when room_of() finds a room. The go-on call is
             // posted because it touches the hub's members.
             room_of(sender.handle)->after_events([loop = &hub_.loop(), go_on = std::move(go_on)] {
                 loop->post(go_on);
             });
         }});
    // A player of a running game who logs in again joins once the game has dealt with what
    // came before, and then gets it whole before anything else.
    hub_.set_login_gate([this](const std::string& handle, std::function<void()> go_on) {
        auto* room = room_of(handle);
        // False tells the hub to admit the login at once. True promises that go_on will be called
        // later, so each path that returns true has to arrange that call.
        if (!room) return false;
        room->after_events([loop = &hub_.loop(), go_on = std::move(go_on)] { loop->post(go_on); });
        return true;
    });
    hub_.add_handler("record_game", [this](Member& sender, const Json& message) {
        take_record(sender, message);
        return true;
    });
    hub_.on_member_left([this](Member& member) {
        if (auto* room = room_of(member.handle)) {
            // Only the handle is captured, since the hub destroys the member as soon as the leave
            // listeners have run.
            room->run([handle = member.handle](GameRoom& r) { r.player_disconnected(handle); });
        }
    });
    // Registered before the greeting that gives the game back, and greetings run in the order of
    // registration, so the ratings hear of the member first.
    hub_.on_member_greeted([this](Member& member) { ratings_.member_greeted(member.handle); });
    // A player of a running game who logs in again (a cut connection, a restarted client)
    // gets the game back before anything else.
    hub_.on_member_greeted([this](Member& member) {
        auto* room = room_of(member.handle);
        if (!room) return;
        room->welcome_back(member.handle, member.peer);
        // The new connection has to be given the room here, because install() did this only for
        // the connections that were open when the game was installed.
        if (member.peer) member.peer->route_game(room->shared_from_this());
    });
    hub_.on_member_joined([this](Member& member, bool) {
        if (auto* room = room_of(member.handle)) {
            room->run([handle = member.handle](GameRoom& r) { r.player_returned(handle); });
        }
    });
}

bool GameRooms::in_game(const Member& member) const {
    // Three separate reasons, each enough alone: a room here, a game known to run elsewhere, or a
    // pending period that has not yet run out. The last one lapses by itself, without anyone
    // having to clear it.
    return playing(member.handle) || member.game_elsewhere ||
           std::chrono::steady_clock::now() < member.game_pending_until;
}

std::shared_ptr<GameRoom> GameRooms::start_people_game(Seat black, Seat white,
                                                       MatchSettings settings, std::string kind) {
    // The kind and the keeper are set before add(), because add() starts the game and tells the
    // started listeners, which then see a complete room.
    auto room = std::make_shared<GameRoom>(hub_, next_number(), std::move(black), std::move(white),
                                           std::move(settings));
    room->kind = std::move(kind);
    room->keep_in(&keeper_);
    add(room);
    return room;
}

void GameRooms::set_first_number(int first, int count) {
    next_number_ = first;
    // The last number belongs to the block: first 1000 and count 500 give 1499. A count of zero or
    // less stores 0, which carry_on() reads as no block at all.
    last_own_number_ = count > 0 ? first + count - 1 : 0;
}

void GameRooms::add(const std::shared_ptr<GameRoom>& room) {
    install(room, [](GameRoom& r) { r.start(); });
}

// Takes each kept game by itself: one that cannot go on is logged, removed from the storage and
// skipped, and the rest are still tried.
void GameRooms::carry_on(const std::vector<RunningGame>& games) {
    for (const auto& kept : games) {
        const auto state = read_running_game_state(kept.state);
        const int number = static_cast<int>(kept.number);
        // A robot plays many games at once; a person plays one.
        const auto busy = [this](const KeptSeat& seat) {
            return !seat.is_bot && room_of(seat.handle) != nullptr;
        };
        // Games installed earlier in this same loop count as well, so of two kept games with the
        // same person only the first goes on. A number already in use is turned down because
        // install() would overwrite the running room.
        if (!state || rooms_.count(number) || busy(state->black) || busy(state->white)) {
            log()->error("Game {} kept in the storage cannot go on here; it is dropped", number);
            keeper_.forget(kept.number);
            continue;
        }
        // A number of this process's own block is not given to a new game again.
        if (number >= next_number_ && (last_own_number_ == 0 || number <= last_own_number_)) {
            next_number_ = number + 1;
        }
        const auto seat_of = [](const KeptSeat& seat) {
            return Seat{seat.handle, seat.elo, seat.rank, seat.is_bot};
        };
        std::shared_ptr<GameRoom> room;
        // A state without extra data describes a plain game that can be built right here. Anything
        // else needs the rebuilder, so set_rebuilder() has to be called before carry_on() or those
        // games are dropped.
        if (state->extra.is_null()) {
            room = std::make_shared<GameRoom>(hub_, number, seat_of(state->black),
                                              seat_of(state->white), state->settings);
        } else if (rebuilder_) {
            room = rebuilder_(number, seat_of(state->black), seat_of(state->white), *state);
        }
        if (!room) {
            log()->error(
                "Game {} kept in the storage is of a kind this server cannot build; it "
                "is dropped",
                number);
            keeper_.forget(kept.number);
            continue;
        }
        room->kind = state->kind;
        room->keep_in(&keeper_);
        install(room, [state = *state](GameRoom& r) { r.carry_on(state); });
    }
}

// Shared by new and carried-on games, which differ only in `begin`. The maps and the end callback
// are set up before the room runs anything, so that an end reported early already finds its room
// in rooms_.
void GameRooms::install(const std::shared_ptr<GameRoom>& room,
                        std::function<void(GameRoom&)> begin) {
    rooms_[room->number()] = room;
    metrics::instruments().games_running.set(static_cast<std::int64_t>(rooms_.size()));
    // These are plain pointers; the room stays alive through rooms_, and ended() clears both
    // entries when it takes the room out. A robot's entry is overwritten by each newer game and
    // shows the latest one.
    by_player_[room->black().handle] = room.get();
    by_player_[room->white().handle] = room.get();
    room->on_end([this](GameRoom& ended_room) { ended(ended_room); });
    ratings_.game_started(*room);
    room->run(std::move(begin));
    // The players' moves go straight to the game from now on.
    for (const auto* seat : {&room->black(), &room->white()}) {
        if (auto* player = hub_.member(seat->handle); player && player->peer) {
            player->peer->route_game(room);
        }
    }
    // The listeners run from a copy, so one that registers another listener does not disturb the
    // loop.
    const auto listeners = started_listeners_;
    for (const auto& listener : listeners) listener(*room);
}

void GameRooms::hand_over_all(std::function<void()> done) {
    auto remaining = std::make_shared<std::size_t>(rooms_.size());
    auto shared_done = std::make_shared<std::function<void()>>(std::move(done));
    // Without rooms no post would ever count down to zero, so `done` is called directly.
    if (rooms_.empty()) return (*shared_done)();
    for (const auto& [number, room] : rooms_) {
        if (room->kept()) {
            room->run([](GameRoom& r) { r.hand_over(); });
        } else {
            room->run([](GameRoom& r) { r.abort_without_result(); });
        }
        room->after_events([loop = &hub_.loop(), remaining, shared_done] {
            loop->post([remaining, shared_done] {
                // The counter needs no lock, since it is only decremented on the hub's loop. With
                // three rooms it goes from 3 to 2, 1 and 0, and the post that reaches 0 calls
                // `done`.
                if (--*remaining == 0) (*shared_done)();
            });
        });
    }
}

void GameRooms::abort_all(std::function<void()> done) {
    auto remaining = std::make_shared<std::size_t>(0);
    auto shared_done = std::make_shared<std::function<void()>>(std::move(done));
    std::vector<std::shared_ptr<GameRoom>> rooms;
    // The shared pointers are copied first, so the loop below depends neither on rooms_ staying
    // unchanged nor on it keeping the rooms alive.
    for (const auto& [number, room] : rooms_) rooms.push_back(room);
    *remaining = rooms.size();
    if (rooms.empty()) return (*shared_done)();
    for (const auto& room : rooms) {
        room->run([](GameRoom& r) { r.abort_without_result(); });
        // The end reaches the hub by a post of its own; this one comes after it.
        room->after_events([loop = &hub_.loop(), remaining, shared_done] {
            loop->post([remaining, shared_done] {
                if (--*remaining == 0) (*shared_done)();
            });
        });
    }
}

// The pointer is good while the room is in rooms_. Code that may run later should take a shared
// pointer from the room, as the greeting in the constructor does.
GameRoom* GameRooms::room_of(const std::string& handle) const {
    auto found = by_player_.find(handle);
    return found == by_player_.end() ? nullptr : found->second;
}

GameRoom* GameRooms::room(int number) const {
    auto found = rooms_.find(number);
    return found == rooms_.end() ? nullptr : found->second.get();
}

std::vector<GameRoom*> GameRooms::running() const {
    std::vector<GameRoom*> all;
    for (const auto& [number, room] : rooms_) all.push_back(room.get());
    return all;
}

std::shared_ptr<GameRoom> GameRooms::last_finished(const std::string& handle) const {
    auto found = finished_.find(handle);
    if (found == finished_.end()) return nullptr;
    if (std::chrono::steady_clock::now() - found->second.at > kRecordWindow) return nullptr;
    return found->second.room;
}

void GameRooms::on_game_started(RoomListener listener) {
    started_listeners_.push_back(std::move(listener));
}

void GameRooms::on_game_ended(RoomListener listener) {
    ended_listeners_.push_back(std::move(listener));
}

void GameRooms::on_result(ResultListener listener) {
    result_listeners_.push_back(std::move(listener));
}

void GameRooms::settled(GameRoom& room, std::optional<double> black_score) {
    // The game is over for good: it must not come back as running. The server's own record
    // takes its running state away with it.
    if (room.kept() && !room.record_ends_kept_state) keeper_.forget(room.number());
    ratings_.game_decided(room, black_score);
    const auto listeners = result_listeners_;
    for (const auto& listener : listeners) listener(room, black_score);
}

bool GameRooms::route(Member& sender, const char* what, std::function<void(GameRoom&)> event) {
    auto* room = room_of(sender.handle);
    if (!room) {
        // The refusal counts as a strike against the sender. The result is still true, because the
        // message has been dealt with and the hub should try no further handler.
        hub_.refuse(sender, std::string(what) + " outside a game");
        return true;
    }
    // Raised before the event is handed over, so the sender's next message of another type already
    // finds it and waits for this one.
    sender.game_events_pending = true;
    room->run(std::move(event));
    return true;
}

void GameRooms::abandon(Member& player) {
    auto* room = room_of(player.handle);
    if (!room) return;
    player.game_events_pending = true;
    room->run([from = player.handle](GameRoom& r) { r.handle_abandon(from); });
}

void GameRooms::ended(GameRoom& room) {
    auto found = rooms_.find(room.number());
    // A room that is no longer in the map has had its end handled. Returning here keeps a game
    // from being settled or rated twice.
    if (found == rooms_.end()) return;
    // Holds the room alive once it is erased from rooms_, for the rest of this function and for
    // finished_.
    auto kept = found->second;
    rooms_.erase(found);
    metrics::instruments().games_running.set(static_cast<std::int64_t>(rooms_.size()));
    const auto now = std::chrono::steady_clock::now();
    for (const auto* seat : {&room.black(), &room.white()}) {
        // The entry goes only if it still points to this room. If a robot plays games 5 and 6, its
        // entry shows 6, so the end of 5 must neither remove it nor cut the connection's route to
        // 6.
        if (auto player = by_player_.find(seat->handle);
            player != by_player_.end() && player->second == &room) {
            by_player_.erase(player);
            if (auto* member = hub_.member(seat->handle); member && member->peer) {
                member->peer->route_game(nullptr);
            }
        }
        finished_[seat->handle] = Finished{kept, now};
    }
    // Nobody sends the record of a game won by disconnection: the winner's client ends it
    // without counting, the loser's is gone. The server keeps its own.
    if (room.ending() == GameEnding::Disconnection) keep_server_record(kept);
    if (room.ending() == GameEnding::Passes) {
        // The result listeners may hear of such a game only after the ended listeners below have
        // run; for the other endings they are called first.
        count(kept);
    } else if (room.ending() == GameEnding::Aborted) {
        log()->info("Game {} ended without a result; it is not rated", room.number());
        settled(room, std::nullopt);
    } else {
        decided(room);
    }
    const auto listeners = ended_listeners_;
    for (const auto& listener : listeners) listener(room);
}

void GameRooms::decided(GameRoom& room) {
    const auto winner = room.game().winner;
    if (!winner) {
        log()->error("Game {} ended without a winner; it is not rated", room.number());
        return settled(room, std::nullopt);
    }
    // The score is always Black's: 1.0 if Black won and 0.0 if White did. A resignation, time-out
    // or disconnection has no draw.
    settled(room, *winner == BLACK ? 1.0 : 0.0);
}

void GameRooms::count(const std::shared_ptr<GameRoom>& room) {
    const int number = room->number();
    // The entry is made before the request, so counted() finds it whenever the answer comes,
    // including the direct call below when there is no counter or it turns the request down.
    counting_[number] = Counting{room, {}};
    if (!counter_ || !counter_->request(number, _moves_to_katago(room->game().move_history),
                                        room->settings().komi)) {
        counted(number, std::nullopt);
    }
}

void GameRooms::counted(int number, std::optional<CountResult> count) {
    auto found = counting_.find(number);
    if (found == counting_.end()) return;
    auto waited = std::move(found->second);
    // Erased before anything is settled, so a second answer for the same number finds nothing. The
    // entry was moved out first and keeps the room and the waiting records alive until the
    // function returns.
    counting_.erase(found);
    auto& room = *waited.room;
    if (!count) {
        // Without a count the server has no result of its own: the game is not rated, and
        // the first record that is the game is kept with the result its player gives.
        log()->warn(
            "Game {} could not be counted by the referee: not rated, its record as the "
            "players send it",
            number);
        settled(room, std::nullopt);
        for (auto& [sender, record] : waited.records) {
            // The first record in the list sets this flag, so with records from both players only
            // the earlier one is stored and the later one is logged.
            if (room.record_kept) {
                log()->info("Record of game {} from {} not taken: one is kept already", number,
                            sender);
                continue;
            }
            room.record_kept = true;
            record.recorded_at = static_cast<std::int64_t>(std::time(nullptr));
            store_record(waited.room, std::move(record));
        }
        return;
    }
    const std::string result = counted_result_text(*count);
    log()->info("Game {} counted by the referee: {}", number, result);
    // Set before the record is built and before the waiting records are compared, since
    // compare_with_count() reads the result from the room.
    room.set_counted_result(result);
    // A drawn game has no record, on the server as on the clients.
    if (count->winner != WINNER_DRAW) keep_server_record(waited.room);
    const double black_score = count->winner == WINNER_BLACK   ? 1.0
                               : count->winner == WINNER_WHITE ? 0.0
                                                               : 0.5;
    settled(room, black_score);
    for (const auto& [sender, record] : waited.records) {
        compare_with_count(room, sender, record.result);
    }
}

// Only logs. A differing record is neither stored nor held against its sender, and the game's
// result and rating stay as they are.
void GameRooms::compare_with_count(const GameRoom& room, const std::string& sender,
                                   const std::string& result) {
    if (result == room.decided_result()) {
        log()->info("Record of game {} from {} matches the referee's count", room.number(), sender);
        return;
    }
    log()->warn(
        "Record of game {} from {} does not match the referee's count: it says {}, the "
        "count {}; the count stands",
        room.number(), sender, result, room.decided_result());
}

void GameRooms::keep_server_record(const std::shared_ptr<GameRoom>& room) {
    // Set before the write is finished, so that a player's record arriving meanwhile is not stored
    // as well. A failed write takes it back on the hub's loop.
    room->record_kept = true;
    if (!room->kept()) return store_record(room, server_record(*room));
    room->record_ends_kept_state = true;
    const int number = room->number();
    // For a kept game the record is stored and the running state removed in one request to the
    // keeper, so settled() does not ask for the removal separately.
    keeper_.record_and_forget(number, server_record(*room), [this, room, number](bool stored) {
        hub_.loop().post([room, number, stored] {
            if (stored) {
                log()->info("Record of game {} stored", number);
            } else {
                log()->error("Record of game {} could not be stored", number);
                room->record_kept = false;
            }
        });
    });
}

void GameRooms::store_record(const std::shared_ptr<GameRoom>& room, NewGameRecord record) {
    const int number = room->number();
    // The database write blocks: it runs on the worker pool and reports back to the strand.
    hub_.services().run_blocking([this, room, number, record = std::move(record)] {
        const auto stored = hub_.services().storage.add_record(record);
        // Both conditions count as a failure to the caller: an error in the storage and an answer
        // that the record was not added. The captured room stays alive until this has run.
        hub_.loop().post([room, number, ok = !stored.failed && stored.value] {
            if (ok) {
                log()->info("Record of game {} stored", number);
            } else {
                log()->error("Record of game {} could not be stored", number);
                // The other player's record may still make it.
                room->record_kept = false;
            }
        });
    });
}

// Judges a record by the sender's last finished game, so it needs the game's end to have reached
// the hub; the message gate sees to that when a resignation comes just before it.
void GameRooms::take_record(Member& sender, const Json& message) {
    // The sender is told, so that a record not kept here is kept on its own machine.
    const auto refuse = [&](const std::string& why) {
        hub_.send(sender, cloud::record_refused(why));
        hub_.refuse(sender, why);
    };
    const auto sent = cloud::read_record_game(message);
    if (!sent) return refuse("unreadable record_game");
    auto room = last_finished(sender.handle);
    if (!room) return refuse("record_game without a finished game");
    if (room->ending() == GameEnding::Disconnection) {
        // Not a refusal: the sender gets no strike and is not told to keep the record itself.
        log()->info("Record of game {} from {} not taken: the server keeps its own", room->number(),
                    sender.handle);
        return;
    }
    const bool counted = room->ending() == GameEnding::Passes;
    // While the count is still running, the room may not have a result yet; the last field tells
    // the check that this game is decided by counting.
    FinishedGameFacts facts{room->black().handle,   room->white().handle,
                            room->settings().komi,  room->game().move_history,
                            room->decided_result(), counted};
    auto verdict = check_record(*sent, sender.handle, facts);
    if (!verdict.record) {
        return refuse("record of game " + std::to_string(room->number()) +
                      " refused: " + verdict.problem);
    }
    verdict.record->kind = room->kind;
    if (auto waiting = counting_.find(room->number()); waiting != counting_.end()) {
        log()->info("Record of game {} from {} waits for the referee's count", room->number(),
                    sender.handle);
        auto& records = waiting->second.records;
        auto own = std::find_if(records.begin(), records.end(),
                                [&](const auto& held) { return held.first == sender.handle; });
        // A sender has one place in the list. Sending again replaces the record but keeps the
        // place, which matters because without a count the first in the list is the one stored.
        if (own != records.end()) {
            own->second = std::move(*verdict.record);
        } else {
            records.emplace_back(sender.handle, std::move(*verdict.record));
        }
        return;
    }
    // The count is in and the server has dealt with the record itself, so the player's copy is
    // only compared. An uncounted game has no result here and goes on to be stored below.
    if (counted && !room->decided_result().empty()) {
        return compare_with_count(*room, sender.handle, verdict.record->result);
    }
    if (room->record_kept) {
        log()->info("Record of game {} from {} matches the one already kept", room->number(),
                    sender.handle);
        return;
    }
    room->record_kept = true;
    // The time comes from the server's clock and not from what the client sent.
    verdict.record->recorded_at = static_cast<std::int64_t>(std::time(nullptr));
    store_record(room, std::move(*verdict.record));
}

}  // namespace jorvo::server::realtime
