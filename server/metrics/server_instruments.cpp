/*
 * Registers the server's measurements on the first call of instruments() and hands out the same
 * set of references from then on. The metrics themselves live in the process registry.
 */
#include "metrics/server_instruments.h"

namespace jorvo::server::metrics {

namespace {

// Shared by the three login counters, so that they fall into one family and differ only in their
// `result` label.
constexpr const char* kLogins = "jorvo_logins_total";
constexpr const char* kLoginsHelp = "Password logins by their outcome.";

}  // namespace

// A const pointer at namespace scope is private to its file by default; the extern declaration in
// the included header is what lets other files link to this one.
const char* const kEngineQueue = "jorvo_engine_queue_length";
const char* const kEngineQueueHelp =
    "Work waiting for an engine: referee and review requests, the server's counts.";

ServerInstruments& instruments() {
    auto& r = process_registry();
    // Filled by position, in the order of the struct's members: two counters swapped here would
    // still compile and report under each other's name.
    static ServerInstruments made{
        r.gauge("jorvo_members_online", "Users logged in over a WebSocket on this process."),
        r.gauge("jorvo_games_running", "Games this process runs."),
        r.counter("jorvo_messages_relayed_total",
                  "Game messages of a player passed on to the opponent."),
        r.histogram("jorvo_relay_latency_seconds",
                    "From a game message read off its connection to its relay handed to the "
                    "opponent's connection."),
        r.counter(kLogins, kLoginsHelp, "result=\"accepted\""),
        r.counter(kLogins, kLoginsHelp, "result=\"refused\""),
        r.counter(kLogins, kLoginsHelp, "result=\"failed\""),
        r.histogram("jorvo_storage_call_seconds",
                    "Duration of each storage call, waiting for a connection included."),
        r.gauge(kEngineQueue, kEngineQueueHelp, "queue=\"counts\""),
    };
    return made;
}

}  // namespace jorvo::server::metrics
