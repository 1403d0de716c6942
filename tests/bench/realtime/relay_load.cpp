/*
 * Drives pairs of clients through offers and games on one or more server processes and times how
 * moves are relayed. The client number ties everything together: it indexes accounts, players and
 * fleet connections alike. Calls go in order: log in, pair, then optionally watch, with the lane
 * driver playing the games. Each phase sends frames and then runs the io_context until counters or
 * lanes changed by on_frame satisfy it or time runs out. During play, play_next sends a move and
 * on_frame reports its arrival at the opponent back to the driver.
 */
#include "relay_load.h"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <utility>

#include "core/go_game.h"
#include "net/cloud_messages.h"

namespace jorvo::bench {

namespace cloud = jorvo::net::cloud;

namespace {

// Seconds between two requests for the game list, and between a refused join and its repetition.
constexpr double kRetryGap_s = 0.25;

}  // namespace

// What on_frame knows of one client. A client with game -1 belongs to no pair and can only watch.
struct RelayLoad::Player {
    bool logged_in = false;
    int game = -1;
    int watched = -1;            // the game a watcher follows
    int watched_no = -1;         // its number on the server
    std::size_t watch_next = 0;  // index of the next move it expects
    bool watching = false;
    bool offerer = false;
    bool started = false;
    bool black = false;
};

// One pair's game as the bench itself keeps it. The local position decides which moves are legal
// and whose turn it is, so it has to stay in step with what was sent.
struct RelayLoad::Game {
    std::size_t first = 0;  // the offering client; the accepting one follows it
    GoGame position;
    std::vector<int> order;  // the points in the order this game tries them
    std::size_t cursor = 0;
    std::size_t black_client = 0, white_client = 0;
    std::size_t mover = 0;  // who sent the move in flight
    Point sent{-1, -1};
    std::vector<BenchClock::time_point> sent_at;  // of every move, for the watchers
};

// Clients 2g and 2g+1 play game g and the rest are left to watch. Five accounts and three
// requested games give min(3, 5 / 2) = 2 games, with client 4 as a watcher; a negative request
// counts as zero.
RelayLoad::RelayLoad(boost::asio::io_context& io, std::vector<unsigned short> ports,
                     std::vector<BenchAccount> accounts, int games)
    : io_(io), ports_(std::move(ports)), accounts_(std::move(accounts)), fleet_(io) {
    players_.resize(accounts_.size());
    const auto game_count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(games, 0)), accounts_.size() / 2);
    games_.resize(game_count);
    lanes_.resize(game_count);
    // The fixed seed gives the games the same point orders on every run, so runs stay comparable,
    // while each game still gets its own shuffle.
    std::mt19937 random(7);
    for (std::size_t g = 0; g < game_count; ++g) {
        games_[g].first = 2 * g;
        games_[g].order.resize(BOARD_SIZE * BOARD_SIZE);
        std::iota(games_[g].order.begin(), games_[g].order.end(), 0);
        std::shuffle(games_[g].order.begin(), games_[g].order.end(), random);
        players_[2 * g].game = static_cast<int>(g);
        players_[2 * g].offerer = true;
        players_[2 * g + 1].game = static_cast<int>(g);
        lanes_[g].live = false;  // until both players have their colours
        // The callback keeps this object's address, so the object must stay where it was built for
        // as long as the driver uses the lanes.
        lanes_[g].send_next = [this, g] { return play_next(g); };
    }
    driver_ = std::make_unique<LaneDriver>(io_, lanes_, fleet_.frames_received());
}

// Defined here because Player and Game are incomplete in the header, and destroying the vectors
// needs their full definitions.
RelayLoad::~RelayLoad() = default;

// Needs at least one port, which log_in_all checks before calling. With two processes, game 0 has
// its offerer on process 0 and its accepter on 1, and game 1 the reverse, so its moves cross
// between processes too.
unsigned short RelayLoad::port_of(std::size_t client) const {
    const auto processes = ports_.size();
    if (client < 2 * games_.size()) {
        const auto g = client / 2;
        const auto accepter = client % 2;
        return ports_[(g + accepter) % processes];
    }
    // Watcher k follows game k mod games.
    const auto k = client - 2 * games_.size();
    const auto g = games_.empty() ? 0 : k % games_.size();
    // The k / 2 shifts every second pair of watchers on by one process. With four games and two
    // processes, watcher 0 lands on process 0 with game 0's offerer, while watcher 2 gets (2 + 1)
    // % 2 = 1, away from game 2's offerer on 0.
    return ports_[(g + k / 2) % processes];
}

bool RelayLoad::log_in_all(double limit_s, std::string& error) {
    if (ports_.empty()) {
        error = "no server to connect to";
        return false;
    }
    std::vector<ClientFleet::Target> targets;
    targets.reserve(accounts_.size());
    for (std::size_t client = 0; client < accounts_.size(); ++client) {
        const auto& account = accounts_[client];
        targets.push_back({port_of(client), "/ws/" + account.handle + "/" + account.token});
    }
    // The limit applies to opening the connections and again to the logins, so the whole call may
    // take about twice as long.
    if (!fleet_.open_all(
            targets,
            [this](std::size_t client, std::string_view text, BenchClock::time_point at) {
                on_frame(client, text, at);
            },
            limit_s, error)) {
        return false;
    }
    if (!run_until(
            io_, [&] { return logged_in_ == accounts_.size(); }, limit_s)) {
        error = std::to_string(logged_in_) + " of " + std::to_string(accounts_.size()) +
                " connections got \"login_ok\"";
        return false;
    }
    return true;
}

// A timeout is no failure here: the games that did start are counted and the others keep lanes
// that are not live.
int RelayLoad::pair_games(double limit_s) {
    MatchSettings conditions;
    conditions.main_time = 4 * 3600;  // nobody runs out of time during the run
    for (const auto& game : games_) {
        fleet_.send(game.first,
                    cloud::serialize(cloud::match_offer_broadcast("1級", 1500, conditions)));
    }
    auto started = [&] {
        return static_cast<int>(std::count_if(lanes_.begin(), lanes_.end(),
                                              [](const Lane& lane) { return lane.live; }));
    };
    run_until(
        io_, [&] { return started() == static_cast<int>(games_.size()); }, limit_s);
    return started();
}

// Plays the next legal point for the side to move and returns false when a full round of the order
// finds none. The cursor carries on from the last call, so a point refused now is tried again only
// after the others.
bool RelayLoad::play_next(std::size_t g) {
    auto& game = games_[g];
    const std::size_t points = game.order.size();
    for (std::size_t tried = 0; tried < points; ++tried) {
        const int point = game.order[game.cursor];
        game.cursor = (game.cursor + 1) % points;
        const int x = point % BOARD_SIZE;
        const int y = point / BOARD_SIZE;
        // Read before the stone is placed, because placing it passes the turn to the other side.
        const int mover_colour = game.position.current_player;
        if (!game.position.place_stone(x, y).ok) continue;
        game.mover = mover_colour == BLACK ? game.black_client : game.white_client;
        game.sent = {x, y};
        // Stamped before serializing and sending, so both count towards the latency. One entry per
        // move keeps the index equal to the move's number in the game, which watchers rely on.
        game.sent_at.push_back(BenchClock::now());
        fleet_.send(game.mover, cloud::serialize(cloud::move(x, y)));
        return true;
    }
    return false;  // the board has no legal point left; the game stops here without passing
}

int RelayLoad::watch_games(double limit_s) {
    const std::size_t first_watcher = 2 * games_.size();
    if (first_watcher >= players_.size() || games_.empty()) return 0;
    // Processes that act as one service learn of each other's games a moment after they
    // start: the list is asked again until it holds every started game.
    const auto deadline = BenchClock::now() + std::chrono::duration_cast<BenchClock::duration>(
                                                  std::chrono::duration<double>(limit_s));
    auto all_listed = [&] {
        for (std::size_t g = 0; g < games_.size(); ++g) {
            if (lanes_[g].live &&
                !number_of_game_.contains(accounts_[games_[g].black_client].handle))
                return false;
        }
        return true;
    };
    auto seconds_left = [&] {
        return std::chrono::duration<double>(deadline - BenchClock::now()).count();
    };
    while (true) {
        // Taken before the request, so that the wait below ends on a list that arrives afterwards.
        const auto lists = game_lists_;
        fleet_.send(first_watcher, cloud::serialize(cloud::list_games()));
        if (!run_until(
                io_, [&] { return game_lists_ > lists; }, seconds_left()))
            break;
        // With no more than one retry gap left, the loop stops and the watchers join whichever
        // games are known by then.
        if (all_listed() || seconds_left() <= kRetryGap_s) break;
        // A condition that never holds makes this a pause during which the io_context still
        // handles frames.
        run_until(
            io_, [] { return false; }, kRetryGap_s);
    }
    joining_watchers_ = true;
    std::size_t expected = 0;
    for (std::size_t client = first_watcher; client < players_.size(); ++client) {
        const auto g = (client - first_watcher) % games_.size();
        if (!lanes_[g].live) continue;
        auto found = number_of_game_.find(accounts_[games_[g].black_client].handle);
        // A game missing from the list gets no join and is not expected, so the wait below does
        // not hang on it.
        if (found == number_of_game_.end()) continue;
        players_[client].watched = static_cast<int>(g);
        players_[client].watched_no = found->second;
        fleet_.send(client, cloud::serialize(cloud::spectate_join(found->second)));
        ++expected;
    }
    run_until(
        io_, [&] { return watchers_joined_ >= expected; }, seconds_left());
    joining_watchers_ = false;
    return static_cast<int>(watchers_joined_);
}

std::vector<double> RelayLoad::take_watch_latencies() {
    // Leaves an empty vector behind, so the next phase starts collecting afresh.
    return std::exchange(watch_latencies_us_, {});
}

// Handles each frame by its type and by what the client is doing; types not named here have no
// effect.
void RelayLoad::on_frame(std::size_t client, std::string_view text, BenchClock::time_point at) {
    auto& player = players_[client];
    const auto type = frame_type(text);
    if (type == "move" && player.watching) {
        auto& game = games_[static_cast<std::size_t>(player.watched)];
        // Advances for every move, measured or not, since skipping one would pair all later
        // arrivals with the wrong send times.
        const auto index = player.watch_next++;
        if (index < game.sent_at.size() && driver_->measuring(at)) {
            watch_latencies_us_.push_back(
                std::chrono::duration<double, std::micro>(at - game.sent_at[index]).count());
        }
        return;
    }
    if (type == "move") {
        if (player.game < 0) return;
        const auto g = static_cast<std::size_t>(player.game);
        auto& game = games_[g];
        // Only the opponent's copy completes the lane. A copy that comes back to the mover, or one
        // arriving with no move in flight, is ignored.
        if (!lanes_[g].in_flight || client == game.mover) return;
        const auto message = cloud::parse(text);
        const auto point = message ? cloud::read_board_point(*message) : std::nullopt;
        if (!point || point->x != game.sent.x || point->y != game.sent.y) ++wrong_relays_;
        // A wrong or unreadable move is counted but still completes the lane, so the game goes on.
        driver_->delivered(g, at);
        return;
    }
    if (type == "clock" || type == "online_list" || type == "online_change" ||
        type == "match_taken")
        return;
    if (type == "game_list") {
        const auto message = cloud::parse(text);
        if (!message) return;
        for (const auto& entry : cloud::read_game_list(*message)) {
            number_of_game_[entry.black] = entry.no;
        }
        // Counted even when the list is empty, because watch_games waits for a reply and not for
        // entries.
        ++game_lists_;
        return;
    }
    if (type == "spectate_state") {
        const auto message = cloud::parse(text);
        const auto state = message ? cloud::read_spectate_state(*message) : std::nullopt;
        // Comes before the refusal check, so a late reply to a client already watching neither
        // counts nor starts a timer.
        if (player.watched < 0 || player.watching) return;
        if (!state) {
            // Refused: on another process than its game, the watcher may ask before its
            // process has heard of the game. Asked again a little later.
            ++watch_refusals_;
            auto timer = std::make_shared<boost::asio::steady_timer>(
                io_, std::chrono::duration_cast<BenchClock::duration>(
                         std::chrono::duration<double>(kRetryGap_s)));
            // The handler holds the timer's shared pointer, which keeps it alive until it fires.
            // The state is checked again then, as joining may have ended meanwhile.
            timer->async_wait([this, client, timer](boost::system::error_code ec) {
                if (ec || !joining_watchers_ || players_[client].watching) return;
                fleet_.send(client,
                            cloud::serialize(cloud::spectate_join(players_[client].watched_no)));
            });
            return;
        }
        player.watching = true;
        // A state holding 12 moves means the next move frame is the thirteenth, whose send time is
        // sent_at[12].
        player.watch_next = state->moves.size();
        ++watchers_joined_;
        return;
    }
    if (type == "login_ok") {
        // A repeated message counts once; otherwise log_in_all could overshoot its exact
        // comparison and never finish.
        if (!player.logged_in) ++logged_in_;
        player.logged_in = true;
        return;
    }
    if (type == "match_offer") {
        if (player.game < 0 || player.offerer || player.started) return;
        const auto message = cloud::parse(text);
        if (!message) return;
        const auto offerer = games_[static_cast<std::size_t>(player.game)].first;
        // Offers are broadcast, so those from other pairs arrive too; accepting one would break
        // the fixed pairing.
        if (cloud::read_match_offer(*message).from != accounts_[offerer].handle) return;
        fleet_.send(client,
                    cloud::serialize(cloud::match_accept(accounts_[offerer].handle, "1級", 1500)));
        return;
    }
    if (type == "match_accepted" || type == "match_started") {
        if (player.game < 0 || player.started) return;
        const auto message = cloud::parse(text);
        if (!message) return;
        player.started = true;
        player.black = cloud::read_match_accepted(*message).you_are_black;
        const auto g = static_cast<std::size_t>(player.game);
        auto& game = games_[g];
        (player.black ? game.black_client : game.white_client) = client;
        const auto& other = players_[client == game.first ? game.first + 1 : game.first];
        // Goes live only when both players have reported opposite colours, since play_next needs
        // both client numbers. For clients 6 and 7, whichever reports second starts the lane.
        if (other.started && other.black != player.black) lanes_[g].live = true;
        return;
    }
    if (type == "timeout" || type == "game_end" || type == "resign" ||
        type == "opponent_timeout_disconnect") {
        if (player.game < 0) return;
        auto& lane = lanes_[static_cast<std::size_t>(player.game)];
        // Both players may be told of the same ending; the first report clears live, so the game
        // counts once.
        if (lane.live) ++games_ended_;
        lane.live = false;
        lane.in_flight = false;
    }
}

}  // namespace jorvo::bench
