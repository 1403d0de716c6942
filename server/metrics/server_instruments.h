#pragma once
// The server's own measurements in the process registry, named once here so that the places
// that report them stay one line each.

#include "metrics/metrics.h"

namespace jorvo::server::metrics {

struct ServerInstruments {
    Gauge& members_online;
    Gauge& games_running;
    Counter& messages_relayed;
    Histogram& relay_latency;
    Counter& logins_accepted;
    Counter& logins_refused;
    Counter& logins_failed;  // the storage could not answer
    Histogram& storage_latency;
    Gauge& counts_waiting;  // games ended by passes waiting for the referee's count
};

ServerInstruments& instruments();

// The family of the engines' queue lengths, which other queues join by their label.
extern const char* const kEngineQueue;
extern const char* const kEngineQueueHelp;

}  // namespace jorvo::server::metrics
