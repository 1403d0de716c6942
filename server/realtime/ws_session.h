#pragma once
// One WebSocket connection of a client: accepts the upgrade, checks the address's handle and
// token off the I/O threads, then reads frames (size-limited, flood-limited, JSON objects only)
// into the hub and writes the hub's frames from a bounded queue, all on its own strand.

#include <memory>

#include "realtime/hub.h"

namespace jorvo::server {
struct UpgradeRequest;
}

namespace jorvo::server::realtime {

struct WsLimits {
    std::size_t max_frame_bytes = 64 * 1024;
    std::size_t max_queued_bytes = 4 * 1024 * 1024;  // a client that stops reading is dropped
    double messages_per_second = 30;
    double message_burst = 120;
    int bad_frames_before_closing = 20;
    int idle_timeout_s = 60;  // with keep-alive pings at half of it
};

// Starts the session on the request's strand; it keeps itself alive while it runs. `owner`
// keeps the hub alive for as long as the session may call it.
void start_ws_session(UpgradeRequest&& request, std::shared_ptr<Hub> hub, WsLimits limits = {});

}  // namespace jorvo::server::realtime
