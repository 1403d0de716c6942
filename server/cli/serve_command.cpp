#include <fmt/ranges.h>

#include <cstdio>

#include "api/endpoints.h"
#include "api/health_endpoints.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/server_context.h"
#include "cluster/redis_limits.h"
#include "http/http_server.h"
#include "http/work_lane.h"
#include "logs/server_log.h"
#include "metrics/server_instruments.h"
#include "realtime/realtime_server.h"

namespace jorvo::server {

const char* const kServeUsage =
    "usage: jorvo_server serve --data DIR [--port N] [--listen ADDR] [--port-file FILE]\n"
    "                          [--workers N] [--io-threads N] [--request-timeout SECONDS]\n"
    "                          [--max-connections N] [--max-connections-per-address N]\n"
    "                          [--max-queued-requests N] [--engines N] [--count-engines N]\n"
    "                          [--max-queued-engine-requests N]\n"
    "                          [--engine-requests-per-address N] [--engine-dir DIR]\n"
    "                          [--tls-cert FILE --tls-key FILE] [--database URI]\n"
    "                          [--redis URL] [--trusted-proxies LIST]\n"
    "                          [--log-level debug|info|warn|error] [--log-format text|json]\n"
    "  Serves the HTTP API and the WebSocket on ADDR:N (127.0.0.1:8000 by default; port 0 picks\n"
    "  a free port, written to FILE). SIGTERM or SIGINT stops it cleanly.\n"
    "  --workers N                      threads for API requests (4)\n"
    "  --max-queued-requests N          API requests waiting for them (past it: 503 busy),\n"
    "                                   and WebSocket logins waiting for their check (256)\n"
    "  --max-connections N              open connections in all (1024)\n"
    "  --max-connections-per-address N  open connections from one address (64)\n"
    "  --engines N                      referee engines, each with its own thread (2)\n"
    "  --count-engines N                engines of the server's own counts of games ended by\n"
    "                                   two passes, shared with nothing else (1)\n"
    "  --max-queued-engine-requests N   engine requests waiting; past it: 503 busy (16)\n"
    "  --engine-requests-per-address N  engine requests of one address at once; past it:\n"
    "                                   429 (4)\n"
    "  --engine-dir DIR                 the engine's folder (katago beside the server)\n"
    "  --tls-cert FILE, --tls-key FILE  serve HTTPS and WSS with this PEM certificate chain\n"
    "                                   and key instead of HTTP and WS\n"
    "  --database URI                   keep accounts, records and tournaments in PostgreSQL\n"
    "                                   (postgresql://USER@HOST:PORT/NAME) instead of DIR's\n"
    "                                   SQLite file; \"database\" in server_config.json does the\n"
    "                                   same\n"
    "  --redis URL                      serve as one of several processes sharing this Redis\n"
    "                                   (redis://HOST:PORT/DB, rediss:// for TLS) and the same\n"
    "                                   PostgreSQL;\n"
    "                                   \"redis\" in server_config.json does the same; all of\n"
    "                                   them share \"cluster_secret\" (16 characters or more) in\n"
    "                                   server_config.json, which seals what they say\n"
    "  --trusted-proxies LIST           load balancers (addresses or networks, comma-separated)\n"
    "                                   whose connections begin with a PROXY protocol header\n"
    "                                   (v1 or v2) naming the client; every limit per address\n"
    "                                   applies to that client; \"trusted_proxies\" (a list) in\n"
    "                                   server_config.json does the same\n"
    "  --log-format json                every record also as a JSON line on standard output\n"
    "                                   (the log file keeps its format)\n"
    "  Monitoring: GET /healthz (the process answers), GET /readyz (503 while the storage or\n"
    "  Redis does not answer) and GET /metrics (Prometheus text format).\n";

namespace {

// The counterpart of admin_usage_error for this sub-command; it too gives status 2.
int usage_error(const std::string& problem) {
    std::fprintf(stderr, "jorvo_server serve: %s\n%s", problem.c_str(), kServeUsage);
    return kExitUsage;
}

// The load balancers named on the command line, else in the configuration.
std::optional<TrustedProxies> trusted_proxies_of(const Arguments& args,
                                                 const nlohmann::json& config, std::string& error) {
    std::vector<std::string> entries;
    if (auto listed = args.option("trusted-proxies")) {
        entries = split_address_list(*listed);
    } else if (auto found = config.find("trusted_proxies"); found != config.end()) {
        if (!found->is_array()) {
            error = "trusted_proxies in server_config.json must be a list";
            return std::nullopt;
        }
        for (const auto& entry : *found) {
            if (!entry.is_string()) {
                error = "trusted_proxies in server_config.json must list texts";
                return std::nullopt;
            }
            entries.push_back(entry.get<std::string>());
        }
    }
    return TrustedProxies::parse(entries, error);
}

// The health endpoints and the figures read when the metrics page is made. The router is read
// only once the server runs, so these routes may join it after the server was made.
void add_monitoring(Router& router, HttpServer& server, realtime::RealtimeServer& realtime_side,
                    Storage& storage, WorkLane& realtime_work) {
    auto& registry = metrics::process_registry();
    metrics::instruments();  // every series shows from the start, at zero
    registry.sample("jorvo_connections_open", "Open HTTP and WebSocket connections.", "",
                    [&server] { return static_cast<double>(server.open_connections()); });
    registry.sample(
        metrics::kEngineQueue, metrics::kEngineQueueHelp, "queue=\"engine_requests\"",
        [&server] { return static_cast<double>(server.queued_requests(Lane::Engine)); });
    registry.sample("jorvo_api_queue_length", "API requests waiting for a worker.", "", [&server] {
        return static_cast<double>(server.queued_requests(Lane::General));
    });
    registry.sample("jorvo_realtime_work_queue_length",
                    "WebSocket logins and game records waiting for storage work.", "",
                    [&realtime_work] { return static_cast<double>(realtime_work.queued()); });
    if (realtime_side.redis_link_up()) {
        registry.sample(
            "jorvo_redis_link_up", "1 while Redis answered this process's last command, else 0.",
            "",
            [&realtime_side] { return realtime_side.redis_link_up().value_or(false) ? 1.0 : 0.0; });
    }
    add_health_endpoints(
        router, HealthChecks{[&storage] { return storage.reachable(); },
                             [&realtime_side] { return realtime_side.redis_answers(); }, registry});
}

}  // namespace

int run_serve(const std::vector<std::string>& words) {
    const Arguments args(words, {});
    if (!args.problem().empty()) return usage_error(args.problem());
    if (!args.positional().empty()) return usage_error("unexpected " + args.positional().front());
    if (auto unknown = args.first_unknown({"data",
                                           "port",
                                           "listen",
                                           "port-file",
                                           "workers",
                                           "io-threads",
                                           "request-timeout",
                                           "max-connections",
                                           "log-level",
                                           "log-format",
                                           "max-connections-per-address",
                                           "max-queued-requests",
                                           "engines",
                                           "count-engines",
                                           "max-queued-engine-requests",
                                           "engine-requests-per-address",
                                           "engine-dir",
                                           "tls-cert",
                                           "tls-key",
                                           "database",
                                           "redis",
                                           "trusted-proxies"});
        !unknown.empty()) {
        return usage_error("unknown option --" + unknown);
    }
    auto data = args.option("data");
    if (!data || data->empty()) return usage_error("--data is required");

    ServerOptions options;
    bool bad = false;
    if (auto port = args.integer("port", bad)) {
        if (*port < 0 || *port > 65535) bad = true;
        options.port = static_cast<unsigned short>(*port);
    }
    options.listen_address = args.option("listen").value_or(options.listen_address);
    options.port_file = args.option("port-file").value_or("");
    if (auto n = args.integer("workers", bad)) options.worker_threads = static_cast<int>(*n);
    if (auto n = args.integer("io-threads", bad)) options.io_threads = static_cast<int>(*n);
    if (auto n = args.integer("max-connections", bad)) {
        options.max_connections = static_cast<int>(*n);
    }
    if (auto n = args.integer("max-connections-per-address", bad)) {
        options.max_connections_per_address = static_cast<int>(*n);
    }
    // Every task passes through its queue, so a queue must hold at least one.
    if (auto n = args.integer("max-queued-requests", bad)) {
        if (*n < 1) bad = true;
        options.max_queued_requests = static_cast<std::size_t>(*n);
    }
    if (auto n = args.integer("engines", bad)) options.engine_threads = static_cast<int>(*n);
    long long count_engines = 1;
    if (auto n = args.integer("count-engines", bad)) count_engines = *n;
    if (count_engines < 1 || count_engines > 16) bad = true;
    if (auto n = args.integer("max-queued-engine-requests", bad)) {
        if (*n < 1) bad = true;
        options.max_queued_engine_requests = static_cast<std::size_t>(*n);
    }
    if (auto n = args.integer("engine-requests-per-address", bad)) {
        options.engine_requests_per_address = static_cast<int>(*n);
    }
    if (auto seconds = args.number("request-timeout", bad)) options.request_timeout_s = *seconds;
    options.tls_certificate_file = args.option("tls-cert").value_or("");
    options.tls_private_key_file = args.option("tls-key").value_or("");
    if (options.tls_certificate_file.empty() != options.tls_private_key_file.empty()) {
        return usage_error("--tls-cert and --tls-key go together");
    }
    if (bad || options.worker_threads < 1 || options.worker_threads > 256 ||
        options.io_threads < 1 || options.io_threads > 64 || options.max_connections < 1 ||
        options.max_connections_per_address < 1 || options.engine_threads < 1 ||
        options.engine_threads > 64 || options.engine_requests_per_address < 1 ||
        !(options.request_timeout_s > 0)) {
        return usage_error("bad option value");
    }
    if (auto level = args.option("log-level")) {
        auto parsed = spdlog::level::from_str(*level);
        if (parsed == spdlog::level::off && *level != "off") return usage_error("bad log level");
        set_server_log_level(parsed);
    }

    const auto log_format = args.option("log-format").value_or("text");
    if (log_format != "text" && log_format != "json") return usage_error("bad log format");
    start_server_logging(std::filesystem::path(*data) / "logs", log_format == "json");
    std::string error;
    auto context = ServerContext::open(*data, error, args.option("database").value_or(""));
    if (!context) {
        std::fprintf(stderr, "jorvo_server: %s\n", error.c_str());
        return kExitFailure;
    }
    auto proxies = trusted_proxies_of(args, context->server_config->current(), error);
    if (!proxies) return usage_error(error);
    options.trusted_proxies = std::move(*proxies);
    if (!options.trusted_proxies.empty()) {
        server_channel("server")->info(
            "Connections from {} begin with a PROXY header naming their client",
            fmt::join(options.trusted_proxies.entries(), ", "));
    }
    // Engines start on the first referee or review request, from the engine folder beside
    // the server unless another is named. Each engine thread has its engine, so a request that
    // got a thread never waits for an engine behind another.
    EnginePoolOptions engine_options;
    engine_options.max_engines = static_cast<std::size_t>(options.engine_threads);
    if (auto dir = args.option("engine-dir"); dir && !dir->empty()) {
        engine_options.env.engine_dir = *dir;
    }
    AnalysisEnginePool engines(engine_options);
    // The server's own counts decide results and ratings: they run on engines of their own, so
    // that no stranger's flood of referee requests (or anything else the referee's engines do)
    // can make a count wait.
    EnginePoolOptions count_options = engine_options;
    count_options.max_engines = static_cast<std::size_t>(count_engines);
    AnalysisEnginePool count_pool(count_options);
    Router router;
    ApiServices services{*context->storage,         *context->accounts,    *context->tournaments,
                         *context->public_settings, *context->client_logs, engines};
    register_endpoints(router, services);

    HttpServer server(router, options);
    if (!server.open(error)) {
        std::fprintf(stderr, "jorvo_server: %s\n", error.c_str());
        return kExitFailure;
    }
    auto* raw_context = context.get();
    // The WebSocket side's storage work (token checks, records) has threads of its own, so that
    // a flood of API requests does not hold up logins to the game or the records of games.
    WorkLane realtime_work("realtime", 2, options.max_queued_requests);
    realtime::RealtimeServer realtime_side(
        server.io_context(),
        realtime::RealtimeServices{
            *context->accounts, *context->storage, *context->tournaments,
            [raw_context] {
                return realtime::read_realtime_settings(raw_context->public_settings->current(),
                                                        raw_context->server_config->current());
            },
            [&realtime_work](std::function<void()> work) { realtime_work.post(std::move(work)); },
            &engines, [raw_context] { return raw_context->server_config->current(); },
            [raw_context] { return raw_context->public_settings->current(); },
            [&realtime_work](std::function<void()> work) {
                return realtime_work.try_post(std::move(work));
            },
            &count_pool});
    server.set_websocket_door(realtime_side.door());
    std::string redis_url = args.option("redis").value_or("");
    if (redis_url.empty()) {
        const auto config = context->server_config->current();
        if (auto found = config.find("redis"); found != config.end() && found->is_string()) {
            redis_url = found->get<std::string>();
        }
    }
    if (!redis_url.empty()) {
        const auto config = context->server_config->current();
        const auto secret = config.find("cluster_secret");
        const std::string cluster_secret = secret != config.end() && secret->is_string()
                                               ? secret->get<std::string>()
                                               : std::string();
        if (!realtime_side.join_service(redis_url, cluster_secret, error)) {
            std::fprintf(stderr, "jorvo_server: %s\n", error.c_str());
            return kExitFailure;
        }
        // Every process of the service counts the same strangers: N processes must not allow
        // N times what one allows.
        auto shared_limits = cluster::RedisLimits::connect(redis_url, error);
        if (!shared_limits) {
            std::fprintf(stderr, "jorvo_server: %s\n", error.c_str());
            return kExitFailure;
        }
        context->throttle->share_with(shared_limits);
        context->accounts->share_limits(shared_limits);
        context->client_logs->share_limits(shared_limits);
    }
    realtime_side.carry_on_kept_games();
    server.on_stopping([&realtime_side] { realtime_side.stop_games(); });
    // The server drains its workers before run() returns, so no request calls this later.
    context->accounts->on_rating_changed([&realtime_side](const std::string& handle, double elo) {
        realtime_side.rating_changed(handle, elo);
    });
    context->accounts->on_logins_revoked(
        [&realtime_side](const std::string& handle) { realtime_side.logins_revoked(handle); });
    add_monitoring(router, server, realtime_side, *context->storage, realtime_work);
    std::printf("jorvo_server listening on %s:%u%s, data in %s\n", options.listen_address.c_str(),
                static_cast<unsigned>(server.port()),
                options.tls_certificate_file.empty() ? "" : " (TLS)", data->c_str());
    std::fflush(stdout);
    server.run();
    // What the WebSocket side started finishes before the services it uses go away.
    realtime_work.drain();
    metrics::process_registry().forget_samples();
    return kExitOk;
}

}  // namespace jorvo::server
