#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>

#include "api/endpoints.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/server_context.h"
#include "http/http_server.h"
#include "logs/server_log.h"
#include "realtime/realtime_server.h"

namespace jorvo::server {

const char* const kServeUsage =
    "usage: jorvo_server serve --data DIR [--port N] [--listen ADDR] [--port-file FILE]\n"
    "                          [--workers N] [--io-threads N] [--request-timeout SECONDS]\n"
    "                          [--max-connections N] [--log-level debug|info|warn|error]\n"
    "  Serves the HTTP API on ADDR:N (127.0.0.1:8000 by default; port 0 picks a free port,\n"
    "  written to FILE). SIGTERM or SIGINT stops it cleanly.\n";

namespace {

int usage_error(const std::string& problem) {
    std::fprintf(stderr, "jorvo_server serve: %s\n%s", problem.c_str(), kServeUsage);
    return kExitUsage;
}

}  // namespace

int run_serve(const std::vector<std::string>& words) {
    const Arguments args(words, {});
    if (!args.problem().empty()) return usage_error(args.problem());
    if (!args.positional().empty()) return usage_error("unexpected " + args.positional().front());
    if (auto unknown =
            args.first_unknown({"data", "port", "listen", "port-file", "workers", "io-threads",
                                "request-timeout", "max-connections", "log-level"});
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
    if (auto seconds = args.number("request-timeout", bad)) options.request_timeout_s = *seconds;
    if (bad || options.worker_threads < 1 || options.worker_threads > 256 ||
        options.io_threads < 1 || options.io_threads > 64 || options.max_connections < 1 ||
        !(options.request_timeout_s > 0)) {
        return usage_error("bad option value");
    }
    if (auto level = args.option("log-level")) {
        auto parsed = spdlog::level::from_str(*level);
        if (parsed == spdlog::level::off && *level != "off") return usage_error("bad log level");
        set_server_log_level(parsed);
    }

    start_server_logging(std::filesystem::path(*data) / "logs");
    std::string error;
    auto context = ServerContext::open(*data, error);
    if (!context) {
        std::fprintf(stderr, "jorvo_server: %s\n", error.c_str());
        return kExitFailure;
    }
    // Engines start on the first referee or review request, from the engine folder beside
    // the server.
    AnalysisEnginePool engines(EnginePoolOptions{});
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
    auto& workers = server.workers();
    realtime::RealtimeServer realtime_side(
        server.io_context(),
        realtime::RealtimeServices{
            *context->accounts, *context->storage, *context->tournaments,
            [raw_context] {
                return realtime::read_realtime_settings(raw_context->public_settings->current(),
                                                        raw_context->server_config->current());
            },
            [&workers](std::function<void()> work) { boost::asio::post(workers, std::move(work)); },
            &engines, [raw_context] { return raw_context->server_config->current(); },
            [raw_context] { return raw_context->public_settings->current(); }});
    server.set_websocket_door(realtime_side.door());
    // The server drains its workers before run() returns, so no request calls this later.
    context->accounts->on_rating_changed([&realtime_side](const std::string& handle, double elo) {
        realtime_side.rating_changed(handle, elo);
    });
    context->accounts->on_logins_revoked(
        [&realtime_side](const std::string& handle) { realtime_side.logins_revoked(handle); });
    std::printf("jorvo_server listening on %s:%u, data in %s\n", options.listen_address.c_str(),
                static_cast<unsigned>(server.port()), data->c_str());
    std::fflush(stdout);
    server.run();
    return kExitOk;
}

}  // namespace jorvo::server
