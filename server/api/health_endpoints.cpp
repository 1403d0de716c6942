/*
 * Registers three GET routes: a liveness answer, a readiness check and a metrics dump. Liveness is
 * a fixed reply that calls no dependency, so it stays ok while the storage is down. Readiness runs
 * the supplied checks on each request, turns them into status 200 or 503, and logs through the
 * channel below when the result differs from the previous one.
 */
#include "api/health_endpoints.h"

#include "logs/server_log.h"

namespace jorvo::server {

namespace {

auto& log() {
    static auto channel = server_channel("server.health");
    return channel;
}

}  // namespace

void add_health_endpoints(Router& router, HealthChecks checks) {
    router.add("GET", "/healthz", [](const ApiRequest&) {
        return ApiResponse::json({{"status", "ok"}});
    });

    router.add("GET", "/readyz", [checks](const ApiRequest&) {
        const bool storage = checks.storage_answers();
        const auto redis = checks.redis_answers();
        // No Redis counts as ready: an empty answer becomes true here, while a Redis that answers
        // false makes the whole result false.
        const bool ready = storage && redis.value_or(true);
        nlohmann::json body = {{"ready", ready}, {"storage", storage}};
        if (redis) body["redis"] = *redis;
        // Only the change is worth a line: a balancer asks every few seconds.
        static std::atomic<int> last_ready{-1};
        // The exchange stores the new state and returns the old one in a single step, so of
        // several workers seeing the same change only one logs it. The start value -1 equals
        // neither state, so the first request logs too.
        if (last_ready.exchange(ready ? 1 : 0) != (ready ? 1 : 0)) {
            if (ready) {
                log()->info("Ready: the storage{} answers", redis ? " and Redis" : "");
            } else {
                log()->warn("Not ready: storage {}, Redis {}", storage ? "answers" : "unreachable",
                            !redis   ? "not used"
                            : *redis ? "answers"
                                     : "unreachable");
            }
        }
        return ApiResponse::json(body, ready ? 200 : 503);
    });

    // The handler keeps a reference, so the registry must outlive the router.
    auto& registry = checks.registry;
    router.add("GET", "/metrics", [&registry](const ApiRequest&) {
        ApiResponse response;
        response.content_type = "text/plain; version=0.0.4; charset=utf-8";
        response.body = registry.render();
        return response;
    });
}

}  // namespace jorvo::server
