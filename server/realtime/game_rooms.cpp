#include "realtime/game_rooms.h"

#include <ctime>

#include "logs/server_log.h"
#include "net/cloud_messages.h"
#include "realtime/record_check.h"
#include "realtime/server_record.h"

namespace jorvo::server::realtime {

namespace cloud = jorvo::net::cloud;

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

constexpr auto kRecordWindow = std::chrono::hours(1);

}  // namespace

GameRooms::GameRooms(Hub& hub) : hub_(hub) {
    hub_.add_handler("move", [this](Member& sender, const Json& message) {
        return route(sender, "move", [&](GameRoom& room) { room.handle_move(sender, message); });
    });
    hub_.add_handler("pass", [this](Member& sender, const Json& message) {
        return route(sender, "pass", [&](GameRoom& room) { room.handle_pass(sender, message); });
    });
    hub_.add_handler("resign", [this](Member& sender, const Json& message) {
        return route(sender, "resign",
                     [&](GameRoom& room) { room.handle_resign(sender, message); });
    });
    hub_.add_handler("clock", [this](Member& sender, const Json& message) {
        return route(sender, "clock", [&](GameRoom& room) { room.handle_clock(sender, message); });
    });
    // Sent at every Reset; during a running game it means the player left it.
    hub_.add_handler("game_end", [this](Member& sender, const Json&) {
        if (auto* room = room_of(sender.handle)) room->handle_abandon(sender);
        return true;
    });
    hub_.add_handler("record_game", [this](Member& sender, const Json& message) {
        take_record(sender, message);
        return true;
    });
    hub_.on_member_left([this](Member& member) {
        if (auto* room = room_of(member.handle)) room->player_disconnected(member.handle);
    });
    // A player of a running game who logs in again (a cut connection, a restarted client)
    // gets the game back before anything else.
    hub_.on_member_greeted([this](Member& member) {
        auto* room = room_of(member.handle);
        if (!room) return;
        if (auto resume = room->resume_for(member.handle)) {
            log()->info("Game {}: its state goes to {}, who logged in again", room->number(),
                        member.handle);
            hub_.send(member, *resume);
        }
    });
    hub_.on_member_joined([this](Member& member, bool) {
        if (auto* room = room_of(member.handle)) room->player_returned(member.handle);
    });
}

std::shared_ptr<GameRoom> GameRooms::start_people_game(Seat black, Seat white,
                                                       MatchSettings settings) {
    auto room = std::make_shared<GameRoom>(hub_, next_number(), std::move(black), std::move(white),
                                           std::move(settings));
    add(room);
    return room;
}

void GameRooms::add(const std::shared_ptr<GameRoom>& room) {
    rooms_[room->number()] = room;
    by_player_[room->black().handle] = room.get();
    by_player_[room->white().handle] = room.get();
    room->on_end([this](GameRoom& ended_room) { ended(ended_room); });
    room->start();
    const auto listeners = started_listeners_;
    for (const auto& listener : listeners) listener(*room);
}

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

bool GameRooms::route(Member& sender, const char* what,
                      const std::function<void(GameRoom&)>& action) {
    auto* room = room_of(sender.handle);
    if (!room) {
        hub_.refuse(sender, std::string(what) + " outside a game");
        return true;
    }
    action(*room);
    return true;
}

void GameRooms::ended(GameRoom& room) {
    auto found = rooms_.find(room.number());
    if (found == rooms_.end()) return;
    auto kept = found->second;
    rooms_.erase(found);
    const auto now = std::chrono::steady_clock::now();
    for (const auto* seat : {&room.black(), &room.white()}) {
        if (auto player = by_player_.find(seat->handle);
            player != by_player_.end() && player->second == &room) {
            by_player_.erase(player);
        }
        finished_[seat->handle] = Finished{kept, now};
    }
    // Nobody sends the record of a game won by disconnection: the winner's client ends it
    // without counting, the loser's is gone. The server keeps its own.
    if (room.ending() == GameEnding::Disconnection) keep_server_record(kept);
    const auto listeners = ended_listeners_;
    for (const auto& listener : listeners) listener(room);
}

void GameRooms::keep_server_record(const std::shared_ptr<GameRoom>& room) {
    room->record_kept = true;
    store_record(room, server_record(*room));
}

void GameRooms::store_record(const std::shared_ptr<GameRoom>& room, NewGameRecord record) {
    const int number = room->number();
    // The database write blocks: it runs on the worker pool and reports back to the strand.
    hub_.services().run_blocking([this, room, number, record = std::move(record)] {
        const auto stored = hub_.services().storage.add_record(record);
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

void GameRooms::take_record(Member& sender, const Json& message) {
    const auto sent = cloud::read_record_game(message);
    if (!sent) return hub_.refuse(sender, "unreadable record_game");
    auto room = last_finished(sender.handle);
    if (!room) return hub_.refuse(sender, "record_game without a finished game");
    if (room->ending() == GameEnding::Disconnection) {
        log()->info("Record of game {} from {} not taken: the server keeps its own", room->number(),
                    sender.handle);
        return;
    }
    FinishedGameFacts facts{room->black().handle, room->white().handle, room->settings().komi,
                            room->game().move_history, room->decided_result()};
    auto verdict = check_record(*sent, sender.handle, facts);
    if (!verdict.record) {
        return hub_.refuse(sender, "record of game " + std::to_string(room->number()) +
                                       " refused: " + verdict.problem);
    }
    if (room->record_kept) {
        log()->info("Record of game {} from {} matches the one already kept", room->number(),
                    sender.handle);
        return;
    }
    room->record_kept = true;
    verdict.record->recorded_at = static_cast<std::int64_t>(std::time(nullptr));
    store_record(room, std::move(*verdict.record));
}

}  // namespace jorvo::server::realtime
