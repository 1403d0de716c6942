/*
 * Ties a running tournament's bracket to live play. Client requests, settled games and a timer all
 * end in reread(), which collects the tournament members on the hub's strand, looks each one up on
 * a worker thread and posts the results back to apply(). Only apply() changes a member's drawn
 * opponent, and the presence filter and offer rules set in the constructor follow that field.
 * told_ holds back repeated messages, read_applied_ late reads. Worker steps carry copied handles,
 * never members.
 */
#include "realtime/tournament_play.h"

#include <utility>
#include <vector>

#include "logs/server_log.h"

namespace jorvo::server::realtime {

namespace cloud = jorvo::net::cloud;

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

}  // namespace

TournamentPlay::TournamentPlay(RealtimeCore& core)
    : core_(core), hub_(core.hub), reread_timer_(core.loop) {
    hub_.add_handler("set_tournament", [this](Member& member, const Json&) {
        set_tournament(member);
        return true;
    });
    hub_.add_handler("tournament_decline", [this](Member& member, const Json&) {
        decline(member);
        return true;
    });
    // In tournament mode a member sees only the drawn opponent.
    hub_.set_presence_filter([](const Member& viewer, const std::string& handle) {
        return !viewer.tournament || is_drawn_opponent(viewer, handle);
    });
    core_.offers.set_pairing_rules(
        {[](const Member& offerer) -> std::optional<std::string> {
             // No value leaves the offer open to everyone; a value limits it to that one handle.
             if (!offerer.tournament) return std::nullopt;
             // Nobody while the next opponent is not drawn yet.
             return offerer.tournament_opponent.value_or(std::string());
         },
         [](const Member& member, const std::string& offerer) {
             return !member.tournament || is_drawn_opponent(member, offerer);
         },
         [](const Member& offerer, const Member& accepter) {
             // One side's view is enough, so the game counts even when only one of the two is in
             // tournament mode. game_settled looks for this word in the room's kind.
             const bool drawn =
                 (offerer.tournament && is_drawn_opponent(offerer, accepter.handle)) ||
                 (accepter.tournament && is_drawn_opponent(accepter, offerer.handle));
             return std::string(drawn ? "tournament" : "normal");
         }});
    core_.rooms.on_result([this](GameRoom& room, std::optional<double> black_score) {
        game_settled(room, black_score);
    });
    hub_.on_member_left([this](Member& member) {
        // Both maps are keyed by handle, not by connection, so a later connection must not inherit
        // these entries. reads_started_ runs on, so its next read still counts as newer.
        told_.erase(member.handle);
        read_applied_.erase(member.handle);
    });
}

bool TournamentPlay::is_drawn_opponent(const Member& member, const std::string& other) {
    // Without a drawn opponent this is false for every handle, so a waiting tournament member
    // matches nobody.
    return member.tournament_opponent && *member.tournament_opponent == other;
}

void TournamentPlay::set_tournament(Member& member) {
    // A guest's own process keeps its mode.
    if (member.guest) return;
    member.tournament = true;
    // Told afresh: a client that sends it again (after a reconnection) hears its place again.
    told_.erase(member.handle);
    // The mode is set before the list is built because the presence filter depends on it.
    hub_.send(member, cloud::online_list(hub_.online_users(&member)));
    reread();
    keep_rereading();
}

void TournamentPlay::decline(Member& member) {
    // Copied because the worker runs later, when the member may be gone.
    const std::string handle = member.handle;
    log()->info("{} declines the tournament game", handle);
    // A declined tournament game is lost.
    hub_.services().run_blocking([this, handle] {
        auto& tournaments = hub_.services().tournaments;
        auto status = tournaments.participant_status(handle);
        if (!status || !status->participant) {
            log()->warn("Tournament decline of {}: no undecided tournament game", handle);
            return;
        }
        auto step = tournaments.record_loss(status->tournament_id, handle, "");
        log()->info("Tournament decline of {}: {}", handle, step.text);
        // A loss can decide the tournament, so the champion goes along to the read that tells the
        // players.
        hub_.loop().post([this, champion = step.champion] { reread(champion); });
    });
}

void TournamentPlay::game_settled(GameRoom& room, std::optional<double> black_score) {
    if (room.kind != "tournament") return;
    const std::string black = room.black().handle;
    const std::string white = room.white().handle;
    // The score is Black's: 1.0 is a win for Black, 0.0 for White. With 0.5 or no value nothing is
    // written to the bracket.
    if (!black_score || *black_score == 0.5) {
        log()->info("Tournament game {} of {} and {} has no winner: the pair plays again",
                    room.number(), black, white);
        return;
    }
    const bool black_won = *black_score > 0.5;
    hub_.services().run_blocking([this, black, white, black_won, number = room.number()] {
        auto step = hub_.services().tournaments.record_game(black, white, black_won);
        log()->info("Tournament game {} recorded in the bracket: {}", number, step.text);
        hub_.loop().post([this, champion = step.champion] { reread(champion); });
    });
}

void TournamentPlay::reread(const std::string& champion) {
    std::vector<std::string> handles;
    for (auto* member : hub_.members()) {
        if (member->tournament && !member->guest) handles.push_back(member->handle);
    }
    if (handles.empty()) return;
    // Numbered on the hub's strand before the work is handed over, so the numbers follow the order
    // of starting, not of finishing.
    const std::uint64_t read = ++reads_started_;
    hub_.services().run_blocking([this, read, handles = std::move(handles), champion] {
        std::vector<std::pair<std::string, std::optional<ParticipantStatus>>> found;
        for (const auto& handle : handles) {
            found.emplace_back(handle, hub_.services().tournaments.participant_status(handle));
        }
        hub_.loop().post([this, read, found = std::move(found), champion] {
            for (const auto& [handle, status] : found) apply(read, handle, status, champion);
        });
    });
}

void TournamentPlay::apply(std::uint64_t read, const std::string& handle,
                           const std::optional<ParticipantStatus>& status,
                           const std::string& champion) {
    // The member may have left, or its tournament ended, while the storage was read.
    Member* member = hub_.member(handle);
    // An empty status means the read gave nothing; the member keeps its place, unlike with a
    // status that says it no longer takes part.
    if (!member || !member->tournament || !status) return;
    auto& applied = read_applied_[handle];
    // If read 5 was applied first, read 4 stops here. A new entry starts at 0 and the first read
    // is 1, so a first result passes.
    if (read <= applied) return;
    applied = read;

    cloud::TournamentStatus now;
    now.participant = status->participant;
    std::optional<std::string> opponent;
    if (status->participant) {
        now.round = status->round;
        now.wins_left = status->wins_left;
        now.scheduled_at = status->scheduled_at;
        now.opponent = status->opponent;
        // An empty handle becomes no value, so that "not drawn yet" has one form for the
        // comparison below and for is_drawn_opponent.
        if (!status->opponent.empty()) opponent = status->opponent;
    } else {
        now.champion = handle == champion;
    }
    const bool opponent_changed = member->tournament_opponent != opponent;
    member->tournament_opponent = opponent;
    if (!status->participant) {
        // Over for this player: an ordinary member from now on.
        log()->info("The tournament is over for {}{}", handle,
                    now.champion ? ", who takes the title" : "");
        // Cleared before the list and the open offers are sent below, so that both are chosen by
        // the rules for ordinary members.
        member->tournament = false;
        // Its standing request was for the drawn opponent: it must not turn into an offer to
        // everyone.
        core_.offers.withdraw(handle, "the tournament is over for its player");
    }
    auto told = told_.find(handle);
    // The timer reads the same place again and again; only a changed one is worth a message.
    if (told == told_.end() || told->second != now) {
        told_[handle] = now;
        hub_.send(*member, cloud::tournament_status(now));
    }
    if (opponent_changed || !member->tournament) {
        hub_.send(*member, cloud::online_list(hub_.online_users(member)));
        // An offer the new opponent (or, out of the tournament, anyone) has open already.
        core_.offers.send_open_offers(*member);
    }
    if (!member->tournament) {
        // Last, since `applied` refers into this map and told_ was written above.
        told_.erase(handle);
        read_applied_.erase(handle);
    }
}

void TournamentPlay::keep_rereading() {
    // One timer serves all members: a second set_tournament must not start another chain. The
    // chain ends once no tournament member is left, and the next set_tournament starts it again.
    if (reread_timer_.pending()) return;
    reread_timer_.start(kRereadEvery, [this] {
        reread();
        for (auto* member : hub_.members()) {
            if (member->tournament && !member->guest) return keep_rereading();
        }
    });
}

// The handlers hold a plain `this`, so the result must be kept for as long as the hub or the rooms
// can call them.
std::shared_ptr<void> install_tournaments(RealtimeCore& core) {
    return std::make_shared<TournamentPlay>(core);
}

}  // namespace jorvo::server::realtime
