#include "realtime/game_ratings.h"

#include <algorithm>
#include <ctime>

#include "core/ratings.h"
#include "logs/server_log.h"
#include "realtime/game_room.h"
#include "realtime/hub.h"

namespace jorvo::server::realtime {

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

// Long enough for any login read before a write to have joined the hub after it.
constexpr auto kGivenKept = std::chrono::minutes(1);

// White's score is computed as 1.0 - black_score, so the ends are matched with a margin: 0.9995 is
// a win, 0.0005 a loss, 0.5 a draw.
RatingOutcome outcome_of(double score) {
    if (score >= 0.999) return RatingOutcome::Win;
    if (score <= 0.001) return RatingOutcome::Loss;
    return RatingOutcome::Draw;
}

RatedSeat rated_seat(const GameRoom& room, int color) {
    const Seat& seat = room.seat(color);
    return {seat.handle, seat.elo, room.rated()};
}

}  // namespace

// Returns zero, one or two changes, Black's first. Both calls read the starting ratings, so the
// first result cannot influence the second.
std::vector<GameRating> rate_game(const RatedSeat& black, const RatedSeat& white,
                                  double black_score, bool won_by_absence) {
    std::vector<GameRating> changes;
    const auto rate = [&](const RatedSeat& own, const RatedSeat& opponent, double score) {
        if (!own.rated || own.elo <= 0 || opponent.elo <= 0) return;
        // With black_score 0 and Black absent, Black's 0 passes this test and White's 1 is
        // dropped.
        if (won_by_absence && score > 0.001) return;
        GameRating change;
        change.handle_name = own.handle;
        change.opponent = opponent.handle;
        change.old_elo = own.elo;
        change.new_elo = calculate_elo_update(own.elo, opponent.elo, score);
        change.outcome = outcome_of(score);
        changes.push_back(std::move(change));
    };
    rate(black, white, black_score);
    rate(white, black, 1.0 - black_score);
    return changes;
}

GameRatings::GameRatings(Hub& hub) : hub_(hub) {}

void GameRatings::game_started(const GameRoom& room) {
    // A report after a game that changes no rating has nothing to wait for.
    if (!room.rated()) return;
    auto& ledger = hub_.services().accounts.rating_ledger();
    ledger.open(room.black().handle);
    ledger.open(room.white().handle);
}

void GameRatings::game_decided(const GameRoom& room, std::optional<double> black_score) {
    if (!room.rated()) {
        log()->info("Game {} is not rated: the server cannot vouch for its robot's play",
                    room.number());
        return;
    }
    Batch batch;
    batch.handles = {room.black().handle, room.white().handle};
    if (black_score) {
        batch.changes = rate_game(rated_seat(room, BLACK), rated_seat(room, WHITE), *black_score,
                                  room.ending() == GameEnding::Disconnection);
    }
    const auto now = std::chrono::steady_clock::now();
    const auto stamp = static_cast<std::int64_t>(std::time(nullptr));
    forget_old_ratings();
    for (auto& change : batch.changes) {
        change.rated_at = stamp;
        log()->info("Game {}: {} rated {} -> {} ({})", room.number(), change.handle_name,
                    change.old_elo, change.new_elo, to_text(change.outcome));
        given_[change.handle_name] = Given{change.new_elo, now};
        // The next pairing and the online list use the new rating at once.
        hub_.rating_changed(change.handle_name, change.new_elo);
    }
    queue_.push_back(std::move(batch));
    write_next();
}

void GameRatings::member_greeted(const std::string& handle) {
    auto found = given_.find(handle);
    if (found == given_.end()) return;
    if (std::chrono::steady_clock::now() - found->second.at > kGivenKept) {
        given_.erase(found);
        return;
    }
    const Member* member = hub_.member(handle);
    // A member read from storage before the write still carries the old Elo; an equal one needs no
    // announcement.
    if (member && member->elo != found->second.elo) hub_.rating_changed(handle, found->second.elo);
}

void GameRatings::forget_old_ratings() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = given_.begin(); it != given_.end();) {
        it = now - it->second.at > kGivenKept ? given_.erase(it) : std::next(it);
    }
}

void GameRatings::write_next() {
    if (writing_ || queue_.empty()) return;
    writing_ = true;
    auto batch = std::move(queue_.front());
    queue_.pop_front();
    auto& services = hub_.services();
    // One game's write at a time, in order: a player's next game is written after the last.
    services.run_blocking([this, &services, batch = std::move(batch)] {
        std::vector<GameRating> stored;
        if (!batch.changes.empty()) {
            auto written = services.storage.apply_game_ratings(batch.changes);
            if (written) {
                stored = std::move(*written);
            } else {
                log()->error("The ratings of {} and {} could not be stored", batch.handles[0],
                             batch.handles[1]);
            }
        }
        for (const auto& handle : batch.handles) services.accounts.rating_ledger().settle(handle);
        hub_.loop().post([this, given = std::move(batch.changes), stored = std::move(stored)] {
            // The storage moved the stored rating by the game's change; where that rating was
            // not the one the game started from (another game of the player was rated on
            // another process meanwhile), the members follow what is stored.
            for (const auto& kept : stored) {
                const auto told = std::find_if(given.begin(), given.end(), [&](const auto& c) {
                    return c.handle_name == kept.handle_name;
                });
                if (told == given.end() || told->new_elo == kept.new_elo) continue;
                log()->info("{} is rated {} as stored (not {}): another game was rated meanwhile",
                            kept.handle_name, kept.new_elo, told->new_elo);
                given_[kept.handle_name] = Given{kept.new_elo, std::chrono::steady_clock::now()};
                hub_.rating_changed(kept.handle_name, kept.new_elo);
            }
            // Only now that the storage holds it: the rating a client shows is the one its next
            // login will read.
            for (const auto& kept : stored) {
                net::cloud::StoredRating told;
                told.elo = kept.new_elo;
                told.old_elo = kept.old_elo;
                told.outcome = std::string(to_text(kept.outcome));
                told.opponent = kept.opponent;
                if (!hub_.send_to(kept.handle_name, net::cloud::rating_update(told))) {
                    log()->info("{} left before hearing the stored rating {}", kept.handle_name,
                                kept.new_elo);
                }
            }
            writing_ = false;
            write_next();
        });
    });
}

}  // namespace jorvo::server::realtime
