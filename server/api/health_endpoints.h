#pragma once
// What an operator's monitoring reads: "/healthz" (the process serves requests), "/readyz"
// (it can do its work: the storage and, when it has one, Redis answer) and "/metrics" (the
// process registry in the Prometheus text format).

#include <functional>
#include <optional>

#include "http/router.h"
#include "metrics/metrics.h"

namespace jorvo::server {

struct HealthChecks {
    // Whether the storage answers now; may block for a while (runs on a worker).
    std::function<bool()> storage_answers;
    // Nothing when the process uses no Redis; otherwise whether it answers now.
    std::function<std::optional<bool>()> redis_answers;
    metrics::Registry& registry;
};

void add_health_endpoints(Router& router, HealthChecks checks);

}  // namespace jorvo::server
