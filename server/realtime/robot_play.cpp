/*
 * Has robots challenge users who asked for it and starts the game when one accepts. Each such user
 * has an entry in followers_, holding the preference, the conditions and either a running timer or
 * an open challenge: arm starts the timer, challenge_due picks a robot and sends the offer, and
 * accept, decline, withdraw or the lapse timer ends it. The constructor hooks this into the hub's
 * messages, the members' coming and going and the start and end of games. An accepted challenge
 * becomes a relayed game, an offloaded game or, for a robot account with its own client, a game
 * between two members.
 */
#include "realtime/robot_play.h"

#include <algorithm>
#include <cmath>

#include "base/server_settings.h"
#include "logs/server_log.h"
#include "net/cloud_messages.h"
#include "realtime/offloaded_robot_room.h"
#include "realtime/robot_game_room.h"
#include "realtime/robot_offload.h"

namespace jorvo::server::realtime {

namespace cloud = jorvo::net::cloud;

namespace {

auto& log() {
    static auto channel = server_channel("server.robots");
    return channel;
}

constexpr auto kDefaultInterval = std::chrono::seconds(90);
// Robots whose rating is closest to the user's take turns at challenging.
constexpr std::size_t kNearestRobots = 3;

// A missing or non-text field reads as empty text instead of throwing, so a malformed message
// takes the ordinary path of an unknown target.
std::string text_field(const Json& message, const char* key) {
    auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// An unset source gives an empty object, from which the readers take their defaults.
Json settings_object(const std::function<nlohmann::json()>& source) {
    return source ? source() : Json::object();
}

}  // namespace

std::chrono::milliseconds robot_challenge_interval(const nlohmann::json& server_config) {
    if (!server_config.is_object()) return kDefaultInterval;
    auto found = server_config.find("robot_challenge_interval_sec");
    if (found == server_config.end()) return kDefaultInterval;
    auto seconds = setting_as_number(*found);
    // NaN would pass through the clamp and make the integer cast undefined, so values that are not
    // finite fall back to the default. Finite ones are bounded: 0.25 becomes 1000 ms, 2.5 becomes
    // 2500 ms and 100000 becomes 86400000 ms.
    if (!seconds || !std::isfinite(*seconds)) return kDefaultInterval;
    const double bounded = std::clamp(*seconds, 1.0, 24.0 * 3600);
    return std::chrono::milliseconds(static_cast<long long>(bounded * 1000));
}

// The engine is shared with the offloaded rooms, which receive the pointer when they are built.
// Its time limit is read once, here, while the other offload limits are read again for each game.
RobotPlay::RobotPlay(RealtimeCore& core)
    : core_(core),
      roster_(core.hub),
      engine_(std::make_shared<RobotEngine>(
          core.hub.services().engines,
          read_offload_settings(settings_object(core.hub.services().server_config))
              .server_max_time)) {
    auto& hub = core_.hub;
    for (const char* type : {"bot_ready", "bot_move", "bot_pass"}) {
        hub.add_handler(type,
                        [this, type = std::string(type)](Member& member, const Json& message) {
                            route_robot_message(member, type, message);
                            return true;
                        });
    }
    hub.add_handler("set_ai_preference", [this](Member& member, const Json& message) {
        set_preference(member, message);
        return true;
    });
    hub.add_handler("set_bot_conditions", [this](Member& member, const Json& message) {
        set_conditions(member, message);
        return true;
    });
    // A first handler that returns true has dealt with the message; false leaves it to the
    // handlers after it. accept and decline use this to pass on answers to offers between people.
    hub.add_first_handler("match_accept", [this](Member& member, const Json& message) {
        return accept(member, message);
    });
    hub.add_first_handler("match_decline", [this](Member& member, const Json& message) {
        return decline(member, message);
    });
    // Availability as the client reports it; the hub's own handler records it after this.
    hub.add_first_handler("set_busy", [this](Member& member, const Json& message) {
        auto on = message.find("on");
        if (on != message.end() && on->is_boolean()) {
            if (on->get<bool>()) {
                // Just the open challenge goes. A running timer may still fire, but challenge_due
                // then finds the user busy and waits another interval.
                withdraw(member.handle);
            } else {
                arm(member.handle);
            }
        }
        return false;
    });
    // A user who starts offering a game is no longer waiting for a robot.
    hub.add_first_handler("match_offer_broadcast", [this](Member& member, const Json&) {
        withdraw(member.handle);
        return false;
    });
    hub.add_first_handler("reset_state", [this](Member& member, const Json&) {
        // In this order, because arm does nothing while a challenge is open.
        withdraw(member.handle);
        arm(member.handle);
        return false;
    });
    core_.offers.on_cancel([this](Member& member, const std::string& reason) {
        // Other reasons for a cancelled offer leave the timer running.
        if (reason == "user") disarm(member.handle);
    });
    // A client that comes back after a lost connection does not send its preference again:
    // it is kept, and only the challenges pause while the user is away.
    hub.on_member_left([this](Member& member) {
        withdraw(member.handle);
        disarm(member.handle);
        // The challenges of a robot account that went offline lapse with it.
        for (auto& [handle, follower] : followers_) {
            // withdraw and arm look entries up without adding or removing any, which keeps this
            // loop over followers_ valid.
            if (follower.challenge && follower.challenge->account &&
                follower.challenge->robot == member.handle) {
                withdraw(handle);
                arm(handle);
            }
        }
    });
    hub.on_member_joined([this](Member& member, bool) {
        // A challenge sent to an earlier connection is unknown to this one.
        if (auto found = followers_.find(member.handle); found != followers_.end()) {
            // Dropped without a cancel message, and before arm, which would otherwise take the old
            // challenge for an open one and start no timer.
            found->second.challenge.reset();
        }
        arm(member.handle);
    });
    // Robot games outlive the server like games between people: a server started again builds
    // their rooms anew from what they kept.
    core_.rooms.set_rebuilder(
        [this](int number, Seat black, Seat white, const RunningGameState& state) {
            // The seats are copied into the first attempt, because a null result means the second
            // still needs them; only that one may move them away.
            if (auto room = rebuild_robot_room(core_.hub, number, black, white, state)) return room;
            const auto limits =
                read_offload_settings(settings_object(core_.hub.services().server_config));
            return rebuild_offloaded_robot_room(core_.hub, number, std::move(black),
                                                std::move(white), state, limits, engine_);
        });
    core_.rooms.on_game_started([this](GameRoom& room) {
        // Both seats are treated alike; for a handle without an entry in followers_ the calls do
        // nothing.
        for (const auto* seat : {&room.black(), &room.white()}) {
            withdraw(seat->handle);
            disarm(seat->handle);
        }
    });
    core_.rooms.on_game_ended([this](GameRoom& room) {
        for (const auto* seat : {&room.black(), &room.white()}) arm(seat->handle);
    });
    roster_.refresh();
}

void RobotPlay::set_preference(Member& member, const Json& message) {
    auto enabled = message.find("ai_enabled");
    if (enabled == message.end() || !enabled->is_boolean()) {
        return core_.hub.refuse(member, "set_ai_preference without a flag");
    }
    if (member.is_bot) return;  // robots are not challenged by robots
    auto& follower = followers_[member.handle];
    // The entry stays when the user switches robots off, so the conditions chosen earlier are
    // still there when they are switched on again.
    follower.ai_enabled = enabled->get<bool>();
    if (follower.ai_enabled) {
        arm(member.handle);
    } else {
        withdraw(member.handle);
        disarm(member.handle);
    }
}

void RobotPlay::set_conditions(Member& member, const Json& message) {
    auto conditions = read_bot_conditions(message);
    if (!conditions) return core_.hub.refuse(member, "set_bot_conditions with unusable values");
    // Applies from the next challenge on; one already open keeps the terms it was sent with.
    followers_[member.handle].conditions = *conditions;
}

// Starts the wait for the next challenge. It may be called at any time: without an entry, with
// robots switched off, or with a challenge or timer already there, it does nothing, so repeated
// calls never push the challenge further away.
void RobotPlay::arm(const std::string& handle) {
    auto found = followers_.find(handle);
    if (found == followers_.end() || !found->second.ai_enabled) return;
    auto& follower = found->second;
    if (follower.challenge || (follower.next_challenge && follower.next_challenge->pending())) {
        return;
    }
    if (!follower.next_challenge) follower.next_challenge = std::make_unique<HubTimer>(core_.loop);
    const auto interval =
        robot_challenge_interval(settings_object(core_.hub.services().server_config));
    // The callback holds the handle, not the Member, who may be gone when the timer fires;
    // challenge_due looks both up again.
    follower.next_challenge->start(interval, [this, handle] { challenge_due(handle); });
}

void RobotPlay::disarm(const std::string& handle) {
    auto found = followers_.find(handle);
    if (found != followers_.end() && found->second.next_challenge) {
        found->second.next_challenge->cancel();
    }
}

// Decides whether a challenge may be sent right now. The ai_enabled flag is not part of it:
// challenge_due checks that separately.
bool RobotPlay::available(const Member& member) const {
    return !member.busy && !member.is_bot && !member.tournament && !core_.rooms.in_game(member) &&
           !core_.offers.has_offer(member.handle);
}

const Robot* RobotPlay::pick_robot(const Member& member) {
    std::vector<const Robot*> candidates;
    for (const auto& robot : roster_.robots()) {
        // A robot account logged in on a client of its own plays there, not here.
        if (!core_.hub.member(robot.handle)) candidates.push_back(&robot);
    }
    if (candidates.empty()) return nullptr;
    std::sort(candidates.begin(), candidates.end(), [&](const Robot* a, const Robot* b) {
        return std::fabs(a->elo - member.elo) < std::fabs(b->elo - member.elo);
    });
    // With a user at 1000 and robots at 900, 1050, 1200 and 1600, the distances are 100, 50, 200
    // and 600: the first three are equally likely and the last is not picked. With fewer than
    // three candidates, all of them take part.
    const auto nearest = std::min(candidates.size(), kNearestRobots);
    std::uniform_int_distribution<std::size_t> pick(0, nearest - 1);
    return candidates[pick(random_)];
}

// Asked for robot accounts only. A robot of the roster may challenge several users at once, since
// each game has a client of its own to compute it.
bool RobotPlay::challenges_open_from(const std::string& robot) const {
    for (const auto& [handle, follower] : followers_) {
        if (follower.challenge && follower.challenge->robot == robot) return true;
    }
    return false;
}

// Finds the robot account nearest in rating that is connected and free. It returns a Robot by
// value, because an account need not be in the roster and then has no entry to point to.
std::optional<Robot> RobotPlay::pick_account(const Member& member) {
    const auto config = settings_object(core_.hub.services().server_config);
    std::optional<Robot> nearest;
    for (const Member* account : core_.hub.members()) {
        // One game at a time: the account's client has one board.
        if (!account->is_bot || !account->peer || account->tournament ||
            core_.rooms.in_game(*account) || challenges_open_from(account->handle)) {
            continue;
        }
        // On equal distance the first one found stays: for a user at 1500, an account at 1550 does
        // not replace one at 1450.
        if (nearest &&
            std::fabs(nearest->elo - member.elo) <= std::fabs(account->elo - member.elo)) {
            continue;
        }
        // The roster's strength takes precedence; the server configuration is asked only for an
        // account the roster does not list.
        const Robot* listed = roster_.find(account->handle);
        nearest =
            Robot{account->handle, account->elo, account->rank,
                  listed ? listed->strength : robot_account_strength(config, account->handle)};
    }
    return nearest;
}

void RobotPlay::challenge_due(const std::string& handle) {
    auto found = followers_.find(handle);
    auto* member = core_.hub.member(handle);
    if (found == followers_.end() || !member || !found->second.ai_enabled) return;
    auto& follower = found->second;
    if (!available(*member)) return arm(handle);  // not now; try again after the interval
    // A free account goes before the roster's robots. `robot` may point into this optional, so it
    // has to live until the offer is sent.
    std::optional<Robot> account = pick_account(*member);
    const Robot* robot = account ? &*account : pick_robot(*member);
    if (!robot) return arm(handle);
    // The terms are fixed here and stored with the challenge, so accept starts the game the user
    // was shown even if the settings or conditions change in between.
    const auto terms =
        challenge_terms(follower.conditions, settings_object(core_.hub.services().public_settings));
    Challenge challenge{robot->handle, terms, std::make_unique<HubTimer>(core_.loop),
                        account.has_value(), robot->strength};
    challenge.lapse->start(std::chrono::duration_cast<std::chrono::milliseconds>(
                               core_.hub.services().settings().offer_timeout),
                           [this, handle] { challenge_lapsed(handle); });
    follower.challenge = std::move(challenge);
    log()->info("{} challenges {}", robot->handle, handle);
    core_.hub.send(*member, cloud::match_offer({robot->handle, robot->rank, robot->elo, terms}));
}

// Takes an open challenge back and tells the user. It does not start the next wait; a caller that
// wants one calls arm afterwards.
void RobotPlay::withdraw(const std::string& handle) {
    auto found = followers_.find(handle);
    if (found == followers_.end() || !found->second.challenge) return;
    // Copied first, as the reset destroys the challenge that the name belongs to.
    const auto robot = found->second.challenge->robot;
    found->second.challenge.reset();
    core_.hub.send_to(handle, cloud::match_cancelled(robot));
}

void RobotPlay::challenge_lapsed(const std::string& handle) {
    withdraw(handle);
    arm(handle);
}

// True for any robot of the roster, even when its challenge is already gone, so that a late
// refusal does not reach the handler for offers between people.
bool RobotPlay::decline(Member& member, const Json& message) {
    const auto target = text_field(message, "target");
    auto found = followers_.find(member.handle);
    const bool from_account = found != followers_.end() && found->second.challenge &&
                              found->second.challenge->account &&
                              found->second.challenge->robot == target;
    if (!roster_.find(target) && !from_account) return false;
    if (found != followers_.end() && found->second.challenge &&
        found->second.challenge->robot == target) {
        // No cancel message is needed, since the refusal came from the user; the reset must
        // precede arm for a new interval to begin.
        found->second.challenge.reset();
        arm(member.handle);
    }
    return true;
}

// The answer must name the robot whose challenge is open now. A robot's name alone starts no game:
// without the matching challenge the user gets a cancellation.
bool RobotPlay::accept(Member& member, const Json& message) {
    const auto target = text_field(message, "target");
    auto found = followers_.find(member.handle);
    const bool challenged = found != followers_.end() && found->second.challenge &&
                            found->second.challenge->robot == target;
    const bool from_account = challenged && found->second.challenge->account;
    const Robot* robot = roster_.find(target);
    if (!robot && !from_account) return false;  // an offer between people
    if (core_.rooms.in_game(member)) {
        core_.hub.refuse(member, "match_accept while playing");
        return true;
    }
    if (!challenged) {
        // The challenge lapsed or was taken back: the user's lists drop it.
        core_.hub.send(member, cloud::match_cancelled(target));
        return true;
    }
    // Terms and strength are copied out before the reset destroys them. The reset comes before the
    // game starts, so that withdraw, called when a game begins, finds nothing to cancel.
    const auto terms = found->second.challenge->terms;
    const auto strength = found->second.challenge->strength;
    found->second.challenge.reset();
    if (from_account) {
        start_account_game(member, target, terms, strength);
    } else {
        // `robot` cannot be null here: without a roster entry the function went on only for an
        // account's challenge, which takes the other branch.
        start_game(member, *robot, terms);
    }
    return true;
}

void RobotPlay::start_game(Member& member, const Robot& robot, const MatchSettings& terms) {
    // The user's own open offer, if any, ends with the pairing.
    core_.offers.withdraw(member.handle, "playing a robot");
    // The rating the server holds, not the one the acceptance claims: the game is rated from it.
    Seat user{member.handle, member.elo, member.rank, false};
    Seat robot_seat{robot.handle, robot.elo, robot.rank, true};
    // A fair draw for colours. When the robot gets black it fills the first seat, robot_color is
    // BLACK, and the user is told you_are_black false.
    const bool robot_black = std::bernoulli_distribution(0.5)(random_);
    const int robot_color = robot_black ? BLACK : WHITE;
    const auto offload = read_offload_settings(settings_object(core_.hub.services().server_config));
    // Decided once per game from the speed the client reported: with the default limit of 200, a
    // client at 250 gets an offloaded game, and one at 150 or without a report a relayed game.
    const bool offloaded = offload.offloads_to(member.kata_vps);
    std::shared_ptr<GameRoom> room;
    if (offloaded) {
        room = std::make_shared<OffloadedRobotRoom>(
            core_.hub, core_.rooms.next_number(), robot_black ? robot_seat : user,
            robot_black ? user : robot_seat, terms,
            RobotGameState{robot_color, robot.strength, true}, offload, engine_);
        room->keep_in(&core_.rooms.keeper());
    } else {
        room = std::make_shared<RobotGameRoom>(core_.hub, core_.rooms.next_number(),
                                               robot_black ? robot_seat : user,
                                               robot_black ? user : robot_seat, terms,
                                               RobotGameState{robot_color, robot.strength, false});
        // The keeper is set before the room is added, because the room's start already keeps a
        // first state.
        room->keep_in(&core_.rooms.keeper());
    }
    // Sent before the room is added, so the user hears of the pairing ahead of anything the room
    // itself may send.
    core_.hub.send(member, robot_match_accepted(robot, !robot_black, offloaded));
    core_.rooms.add(room);
}

void RobotPlay::start_account_game(Member& member, const std::string& account,
                                   const MatchSettings& terms, const RobotStrength& strength) {
    Member* robot = core_.hub.member(account);
    // Checked again at acceptance, as the account may have left or begun another game since the
    // challenge. The challenge is already cleared by then, so arm can start a new interval.
    if (!robot || !robot->peer || core_.rooms.in_game(*robot)) {
        core_.hub.send(member, cloud::match_cancelled(account));
        return arm(member.handle);
    }
    core_.offers.withdraw(member.handle, "playing a robot");
    core_.offers.withdraw(account, "playing");
    Seat user{member.handle, member.elo, member.rank, false};
    Seat robot_seat{robot->handle, robot->elo, robot->rank, true};
    const bool robot_black = std::bernoulli_distribution(0.5)(random_);
    log()->info("{} plays {} through its own client", account, member.handle);
    // For the user an ordinary game: the robot's moves come from the account's client.
    core_.hub.send(member, cloud::match_accepted("match_accepted", robot_seat.handle, !robot_black,
                                                 robot_seat.rank, robot_seat.elo));
    // Both messages are built before the seats are moved into the room below, and each side is
    // told its own colour: when the robot has black, the account gets true and the user false.
    core_.hub.send(*robot, robot_account_match_started(user.handle, user.rank, user.elo,
                                                       robot_black, strength));
    // start_people_game takes the black seat first.
    if (robot_black) {
        core_.rooms.start_people_game(std::move(robot_seat), std::move(user), terms);
    } else {
        core_.rooms.start_people_game(std::move(user), std::move(robot_seat), terms);
    }
}

// Passes a robot's ready, move or pass message on to the sender's room; whether it fits the state
// of the game is left to that room.
void RobotPlay::route_robot_message(Member& member, const std::string& type, const Json& message) {
    GameRoom* game = core_.rooms.room_of(member.handle);
    if (!game) {
        // Sent while the game ended (a resignation crossing the robot's move): nothing to do.
        log()->info("{} from {} without a running game ignored", type, member.handle);
        return;
    }
    // Only an offloaded room takes the robot's moves this way; in a relayed game they arrive as
    // ordinary moves, so the message is refused there.
    auto* room = dynamic_cast<OffloadedRobotRoom*>(game);
    if (!room) return core_.hub.refuse(member, type + " outside an offloaded robot game");
    // The lambda holds copies of the handle, type and message, so it does not depend on the member
    // or the caller's message should it run after this function returns. The cast back relies on
    // the check just made.
    room->run([from = member.handle, type, message](GameRoom& r) {
        static_cast<OffloadedRobotRoom&>(r).handle_robot_message(from, type, message);
    });
}

// The handlers registered by the constructor hold a plain `this`, so the caller has to keep the
// returned pointer for as long as they may be called. Even as a pointer to void, it destroys a
// RobotPlay properly when released.
std::shared_ptr<void> install_robots(RealtimeCore& core) {
    return std::make_shared<RobotPlay>(core);
}

}  // namespace jorvo::server::realtime
