// Load benchmark of the game server's real-time side: many WebSocket clients on loopback, all
// logged in, hundreds of games each playing a move a second through the server's relay, then
// flat out. The same traffic against a plain WebSocket echo on the same stack is measured in
// the same run as the reference. With --two-processes the same games are also played across
// two server processes that share PostgreSQL and Redis, each game's players on different
// processes. Prints figures; asserts nothing about speed.
//
//   realtime_load_bench [--clients N] [--games N] [--seconds S] [--flat-seconds S]
//                       [--io-threads N] [--two-processes] [--skip-one-process]

#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "echo_load.h"
#include "echo_server.h"
#include "process_cpu.h"
#include "relay_load.h"
#include "server_process.h"
#include "shared_service.h"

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
    bool two_processes = false;
    bool one_process = true;  // off: only the echo and the two-process run
};

bool read_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--two-processes") {
            options.two_processes = true;
            continue;
        }
        if (name == "--skip-one-process") {
            options.one_process = false;
            continue;
        }
        if (i + 1 >= argc) return false;
        const double value = std::atof(argv[++i]);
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
    return options.clients >= 2 && options.games >= 1 && options.games * 2 <= options.clients &&
           options.paced_s > 0 && options.flat_s > 0 && options.io_threads >= 1 &&
           (options.one_process || options.two_processes);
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
    // Relay only: processor time of the jorvo_server processes over the phase, in cores.
    double paced_server_cores = 0;
    double flat_server_cores = 0;
};

// One column of the results: what was measured and how it is labelled.
struct Column {
    const char* label;
    const Measured* measured;
};

double ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

// The relay columns first, the echo last; ratios are each relay's to the echo.
void print_row(const char* what, PhaseResult Measured::*phase,
               LatencySummary Measured::*watch_phase, double Measured::*server_cores,
               const std::vector<Column>& relays, const Column& echo) {
    const auto& reference = echo.measured->*phase;
    std::printf("  %s\n", what);
    for (const auto& column : relays) {
        std::printf("    %-6s latency %s\n", column.label,
                    describe((column.measured->*phase).latency).c_str());
    }
    std::printf("    %-6s latency %s\n", echo.label, describe(reference.latency).c_str());
    for (const auto& column : relays) {
        const auto& relay = column.measured->*phase;
        std::printf("    ratio  median %.2f, p99 %.2f (%s / %s)\n",
                    ratio(relay.latency.median_us, reference.latency.median_us),
                    ratio(relay.latency.p99_us, reference.latency.p99_us), column.label,
                    echo.label);
    }
    for (const auto& column : relays) {
        const auto& relay = column.measured->*phase;
        std::printf("    %-6s %9.0f measured messages/s, %9.0f frames/s received by all clients\n",
                    column.label, relay.deliveries_per_s, relay.frames_per_s);
    }
    std::printf("    %-6s %9.0f measured messages/s, %9.0f frames/s received by all clients\n",
                echo.label, reference.deliveries_per_s, reference.frames_per_s);
    for (const auto& column : relays) {
        const double cores = column.measured->*server_cores;
        const double rate = (column.measured->*phase).deliveries_per_s;
        std::printf("    %-6s server CPU %.2f cores, %.0f us per measured message\n", column.label,
                    cores, rate > 0 ? cores * 1e6 / rate : 0.0);
    }
    for (const auto& column : relays) {
        std::printf("    ratio  %.2f measured messages/s (%s / %s)\n",
                    ratio((column.measured->*phase).deliveries_per_s, reference.deliveries_per_s),
                    column.label, echo.label);
    }
    for (const auto& column : relays) {
        const auto lost = (column.measured->*phase).lost;
        if (lost + reference.lost > 0) {
            std::printf("    lost   %s %zu, %s %zu messages never arrived\n", column.label, lost,
                        echo.label, reference.lost);
        }
    }
    for (const auto& column : relays) {
        const std::string which = relays.size() > 1 ? std::string(" (") + column.label + ")" : "";
        std::printf("    watch  latency %s%s\n", describe(column.measured->*watch_phase).c_str(),
                    which.c_str());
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

// The relay measured through the servers listening on `ports`, whose database holds
// `accounts`; `label` starts the progress lines.
bool measure_relay_on(const Options& options, const char* label, std::vector<unsigned short> ports,
                      const std::vector<pid_t>& servers, std::vector<BenchAccount> accounts,
                      Measured& out) {
    boost::asio::io_context io;
    RelayLoad load(io, std::move(ports), std::move(accounts), options.games);
    std::string error;
    auto start = BenchClock::now();
    if (!load.log_in_all(180, error)) {
        std::printf("%s: %s\n", label, error.c_str());
        return false;
    }
    std::printf(
        "%s: %d connections logged in in %.2f s (%zu logins turned away as busy and "
        "tried again)\n",
        label, options.clients, seconds_since(start), load.fleet().busy_retries());
    start = BenchClock::now();
    const int games = load.pair_games(180);
    std::printf("%s: %d of %d games paired in %.2f s\n", label, games, options.games,
                seconds_since(start));
    if (games == 0) return false;
    start = BenchClock::now();
    const int watchers = load.watch_games(120);
    std::printf("%s: %d watchers joined games in %.2f s (%zu joins refused and asked again)\n",
                label, watchers, seconds_since(start), load.watch_refusals());
    // The servers' processor time over a whole phase, warm-up included, in cores.
    double cpu_before = cpu_seconds(servers);
    start = BenchClock::now();
    out.paced = load.driver().run(Pace::OncePerSecond, 3, options.paced_s);
    out.paced_server_cores = (cpu_seconds(servers) - cpu_before) / seconds_since(start);
    out.paced_watch = summarize(load.take_watch_latencies());
    cpu_before = cpu_seconds(servers);
    start = BenchClock::now();
    out.flat = load.driver().run(Pace::FlatOut, 1, options.flat_s, kFlatOutGap);
    out.flat_server_cores = (cpu_seconds(servers) - cpu_before) / seconds_since(start);
    out.flat_watch = summarize(load.take_watch_latencies());
    std::printf("%s: %zu wrong relays, %zu games ended by the server, %zu connections lost\n",
                label, load.wrong_relays(), load.games_ended(), load.fleet().closed_early());
    load.fleet().close_all();
    return true;
}

// Every client connects from 127.0.0.1: the limit per address is set for the run to admit them
// all (the header says so).
std::string per_address_limit(const Options& options) {
    return std::to_string(options.clients + 256);
}

std::vector<std::string> serve_args(const Options& options) {
    return {"--max-connections",
            std::to_string(options.clients + 256),
            "--max-connections-per-address",
            per_address_limit(options),
            "--io-threads",
            std::to_string(options.io_threads)};
}

bool measure_relay(const Options& options, Measured& out) {
    jorvo::test::ServerProcess server;
    std::string error;
    const auto start = BenchClock::now();
    auto accounts = provision_accounts(server.data_dir(), "load", options.clients, error);
    if (accounts.empty()) {
        std::printf("accounts: %s\n", error.c_str());
        return false;
    }
    std::printf("relay: %d accounts with tokens written in %.2f s\n", options.clients,
                seconds_since(start));
    if (!server.start(serve_args(options))) {
        std::printf("relay: jorvo_server does not start (see %s)\n",
                    (server.data_dir() / "server_output.txt").c_str());
        return false;
    }
    const bool measured = measure_relay_on(options, "relay", {server.port()}, {server.pid()},
                                           std::move(accounts), out);
    server.stop();
    return measured;
}

// The same games with each game's two players on different processes of a two-process
// service (PostgreSQL and Redis).
bool measure_relay_two_processes(const Options& options, Measured& out) {
    SharedService service(2);
    std::string error;
    auto start = BenchClock::now();
    if (!service.prepare(error)) {
        std::printf("relay2: %s\n", error.c_str());
        return false;
    }
    std::printf("relay2: PostgreSQL and Redis ready in %.2f s\n", seconds_since(start));
    start = BenchClock::now();
    auto accounts = provision_accounts_in(service.database_uri(), "load", options.clients, error);
    if (accounts.empty()) {
        std::printf("relay2 accounts: %s\n", error.c_str());
        return false;
    }
    std::printf("relay2: %d accounts with tokens written to PostgreSQL in %.2f s\n",
                options.clients, seconds_since(start));
    if (!service.start(serve_args(options), error)) {
        std::printf("relay2: %s\n", error.c_str());
        return false;
    }
    const auto counted = service.pids();
    std::printf("relay2: server CPU counted over %zu processes (%s)\n", counted.size(),
                counted.size() > 2 ? "both servers and Redis" : "both servers; Redis not found");
    const bool measured =
        measure_relay_on(options, "relay2", service.ports(), counted, std::move(accounts), out);
    service.stop();
    return measured;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!read_options(argc, argv, options)) {
        std::fprintf(
            stderr,
            "usage: realtime_load_bench [--clients N] [--games N] [--seconds S] "
            "[--flat-seconds S] [--io-threads N] [--two-processes] [--skip-one-process]\n");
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
    std::printf(
        "Admission: every client connects from 127.0.0.1, so the servers run with "
        "--max-connections-per-address %s, a limit set for this run; a login the server turns "
        "away as busy is tried again after a growing delay, as the client does\n",
        per_address_limit(options).c_str());

    Measured echo, relay, relay2;
    if (!measure_echo(options, echo)) return 1;
    if (options.one_process && !measure_relay(options, relay)) return 1;
    // Without the two-process figures the others still stand; the run then fails at the end.
    const bool two_measured = options.two_processes && measure_relay_two_processes(options, relay2);

    std::printf(
        "\nResults (latency: send by one client to arrival at the receiver; relay: "
        "mover to opponent through jorvo_server; watch: mover to a watcher of the game; echo: "
        "client to itself; server CPU: processor time of the jorvo_server processes, and of "
        "Redis where it is used, over the whole phase)\n");
    std::vector<Column> relays;
    if (options.one_process) relays.push_back({"relay", &relay});
    if (two_measured) {
        std::printf(
            "(relay: one process with SQLite; relay2: two processes sharing PostgreSQL and "
            "Redis, each game's players on different processes)\n");
        relays.push_back({"relay2", &relay2});
    }
    const Column reference{"echo", &echo};
    print_row("paced: one move per game per second", &Measured::paced, &Measured::paced_watch,
              &Measured::paced_server_cores, relays, reference);
    print_row(
        "flat out: next move as soon as the previous arrived (at most one per 25 ms per "
        "game)",
        &Measured::flat, &Measured::flat_watch, &Measured::flat_server_cores, relays, reference);
    return options.two_processes && !two_measured ? 1 : 0;
}
