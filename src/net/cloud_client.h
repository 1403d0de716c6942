#pragma once
// The one live WebSocket connection to the game server, over TLS for a wss address. Runs its
// own worker thread and event loop, logs in by the address it connects to, keeps the connection
// alive with pings, reconnects with a growing delay after a loss, and hands every received message,
// loss and renewed login to the owner's callbacks on the worker thread. Knows nothing about what
// the messages mean.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace jorvo::net {

// The waits of the connection; tests may shorten them.
struct CloudTiming {
    std::chrono::milliseconds ping_interval{20000};
    std::chrono::milliseconds pong_timeout{10000};
    std::chrono::milliseconds login_timeout{10000};  // connect, handshake and "login_ok"
    std::chrono::milliseconds close_timeout{5000};
    std::chrono::milliseconds first_retry_delay{2000};
    std::chrono::milliseconds max_retry_delay{30000};
};

// A close frame the server sent: its code (1000 is a normal close) and its reason text.
struct CloudClose {
    int code = 0;
    std::string reason;
    bool operator==(const CloudClose&) const = default;
};

class CloudClient {
  public:
    using MessageCallback = std::function<void(const nlohmann::json&)>;
    using EventCallback = std::function<void()>;
    // The server's first message when it refused the login (for example
    // {"type": "login_failed", "reason": "replaced"} once the account logged in elsewhere).
    using RefusedCallback = std::function<void(const nlohmann::json& answer)>;

    using Timing = CloudTiming;

    // `server_url` is "ws://host:port" or, over TLS, "wss://host:port", without a trailing
    // slash. A wss server's certificate must name the host and chain up to `ca_file` (empty:
    // the configured SERVER_CA_FILE, or the system's trust store when none is configured); one
    // that does not counts as a failed attempt. Nothing connects yet.
    CloudClient(std::string server_url, MessageCallback on_message_cb,
                EventCallback on_disconnect_cb = {}, EventCallback on_reconnect_cb = {},
                Timing timing = {}, std::string ca_file = {});
    // Stops the worker without waiting for the closing handshake. Callable from one of the
    // client's own callbacks, on the worker; the worker then ends by itself.
    ~CloudClient();
    CloudClient(const CloudClient&) = delete;
    CloudClient& operator=(const CloudClient&) = delete;

    // Called on the worker, once, when the server refuses the login; the worker then ends and
    // tries no more. Set before `connect`.
    void set_on_refused(RefusedCallback on_refused_cb);
    // Starts the worker unless it already runs. Non-blocking.
    void connect(const std::string& handle, const std::string& token);
    // Closes the connection and ends the worker. Non-blocking.
    void disconnect();
    // Hands the message to the worker when connected; otherwise drops it. Messages of successive
    // calls leave in call order. Callable from any thread.
    void send(const nlohmann::json& message);
    bool connected() const;
    // The last close frame the server sent, if any. Any thread.
    std::optional<CloudClose> last_close() const;
    // The wait before the next attempt; in the loss callback, the wait that follows that loss.
    std::chrono::milliseconds retry_delay() const;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace jorvo::net
