// Load benchmark of the game server's real-time side: many WebSocket clients on loopback, all
// logged in, hundreds of games each playing a move a second through the server's relay, then
// flat out. The same traffic against a plain WebSocket echo on the same stack is measured in
// the same run as the reference. Prints figures; asserts nothing about speed.
//
//   realtime_load_bench [--clients N] [--games N] [--seconds S] [--flat-seconds S]
//                       [--io-threads N]

#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "echo_load.h"
#include "echo_server.h"
#include "relay_load.h"
#include "server_process.h"

namespace {

using namespace jorvo::bench;

// A game's moves alternate between its two connections: 25 ms between moves keeps each
// connection at 20 messages a second, inside what the server allows a connection.
constexpr std::chrono::milliseconds kFlatOutGap(25);

struct Options {
    int clients = 1000;
    int games = 400;
    double paced_s = 30;
    double flat_s = 10;
    int io_threads = 2;  // the game server's default
};

bool read_options(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (name == "--clients") {
            options.clients = static_cast<int>(value);
        } else if (name == "--games") {
            options.games = static_cast<int>(value);
        } else if (name == "--seconds") {
            options.paced_s = value;
        } else if (name == "--flat-seconds") {
            options.flat_s = value;
        } else if (name == "--io-threads") {
            options.io_threads = static_cast<int>(value);
        } else {
            return false;
        }
    }
    if (argc % 2 == 0) return false;
    return options.clients >= 2 && options.games >= 1 && options.games * 2 <= options.clients &&
           options.paced_s > 0 && options.flat_s > 0 && options.io_threads >= 1;
}

// Each client and each echo session holds a descriptor; the server process inherits the limit.
void raise_descriptor_limit(int needed) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < static_cast<rlim_t>(needed)) {
        std::printf("warning: only %llu file descriptors allowed, about %d needed\n",
                    static_cast<unsigned long long>(limit.rlim_cur), needed);
    }
}

struct Measured {
    PhaseResult paced;
    PhaseResult flat;
    LatencySummary paced_watch;  // relay only: mover to watcher
    LatencySummary flat_watch;
};

void print_row(const char* what, const PhaseResult& relay, const PhaseResult& echo) {
    std::printf("  %s\n", what);
    std::printf("    relay  latency %s\n", describe(relay.latency).c_str());
    std::printf("    echo   latency %s\n", describe(echo.latency).c_str());
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("    ratio  median %.2f, p99 %.2f (relay / echo)\n",
                ratio(relay.latency.median_us, echo.latency.median_us),
                ratio(relay.latency.p99_us, echo.latency.p99_us));
    std::printf("    relay  %9.0f measured messages/s, %9.0f frames/s received by all clients\n",
                relay.deliveries_per_s, relay.frames_per_s);
    std::printf("    echo   %9.0f measured messages/s, %9.0f frames/s received by all clients\n",
                echo.deliveries_per_s, echo.frames_per_s);
    std::printf("    ratio  %.2f measured messages/s (relay / echo)\n",
                ratio(relay.deliveries_per_s, echo.deliveries_per_s));
    if (relay.lost + echo.lost > 0) {
        std::printf("    lost   relay %zu, echo %zu messages never arrived\n", relay.lost,
                    echo.lost);
    }
}

double seconds_since(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

bool measure_echo(const Options& options, Measured& out) {
    EchoServer server(options.io_threads);
    const auto port = server.start();
    if (port == 0) {
        std::printf("echo server: cannot listen\n");
        return false;
    }
    boost::asio::io_context io;
    EchoLoad load(io, port, options.clients, options.games);
    std::string error;
    const auto start = BenchClock::now();
    if (!load.open_all(120, error)) {
        std::printf("echo: %s\n", error.c_str());
        return false;
    }
    std::printf("echo: %d connections open in %.2f s\n", options.clients, seconds_since(start));
    out.paced = load.driver().run(Pace::OncePerSecond, 3, options.paced_s);
    out.flat = load.driver().run(Pace::FlatOut, 1, options.flat_s, kFlatOutGap);
    load.fleet().close_all();
    return true;
}

bool measure_relay(const Options& options, Measured& out) {
    jorvo::test::ServerProcess server;
    std::string error;
    auto start = BenchClock::now();
    auto accounts = provision_accounts(server.data_dir(), "load", options.clients, error);
    if (accounts.empty()) {
        std::printf("accounts: %s\n", error.c_str());
        return false;
    }
    std::printf("relay: %d accounts with tokens written in %.2f s\n", options.clients,
                seconds_since(start));
    if (!server.start({"--max-connections", std::to_string(options.clients + 256), "--io-threads",
                       std::to_string(options.io_threads)})) {
        std::printf("relay: jorvo_server does not start (see %s)\n",
                    (server.data_dir() / "server_output.txt").c_str());
        return false;
    }
    boost::asio::io_context io;
    RelayLoad load(io, server.port(), std::move(accounts), options.games);
    start = BenchClock::now();
    if (!load.log_in_all(180, error)) {
        std::printf("relay: %s\n", error.c_str());
        return false;
    }
    std::printf("relay: %d connections logged in in %.2f s\n", options.clients,
                seconds_since(start));
    start = BenchClock::now();
    const int games = load.pair_games(180);
    std::printf("relay: %d of %d games paired in %.2f s\n", games, options.games,
                seconds_since(start));
    if (games == 0) return false;
    start = BenchClock::now();
    const int watchers = load.watch_games(120);
    std::printf("relay: %d watchers joined games in %.2f s\n", watchers, seconds_since(start));
    out.paced = load.driver().run(Pace::OncePerSecond, 3, options.paced_s);
    out.paced_watch = summarize(load.take_watch_latencies());
    out.flat = load.driver().run(Pace::FlatOut, 1, options.flat_s, kFlatOutGap);
    out.flat_watch = summarize(load.take_watch_latencies());
    std::printf("relay: %zu wrong relays, %zu games ended by the server, %zu connections lost\n",
                load.wrong_relays(), load.games_ended(), load.fleet().closed_early());
    load.fleet().close_all();
    server.stop();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!read_options(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: realtime_load_bench [--clients N] [--games N] [--seconds S] "
                     "[--flat-seconds S] [--io-threads N]\n");
        return 2;
    }
    // The server's database syncs every write; in memory-backed storage the set-up is quick.
    if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm")) {
        setenv("TMPDIR", "/dev/shm", 1);
    }
    raise_descriptor_limit(2 * options.clients + 256);
    std::printf(
        "Real-time load: %d connections, %d games (%d sessions sending, the remaining connections "
        "watching), %.0f s paced, "
        "%.0f s flat out, %d server I/O threads\n",
        options.clients, options.games, options.games, options.paced_s, options.flat_s,
        options.io_threads);

    Measured echo, relay;
    if (!measure_echo(options, echo)) return 1;
    if (!measure_relay(options, relay)) return 1;

    std::printf(
        "\nResults (latency: send by one client to arrival at the receiver; relay: "
        "mover to opponent through jorvo_server; watch: mover to a watcher of the game; echo: "
        "client to itself)\n");
    print_row("paced: one move per game per second", relay.paced, echo.paced);
    std::printf("    watch  latency %s\n", describe(relay.paced_watch).c_str());
    print_row(
        "flat out: next move as soon as the previous arrived (at most one per 25 ms per "
        "game)",
        relay.flat, echo.flat);
    return 0;
}
