#pragma once
// A headless player on the real server: the client's own CloudClient connection, with an inbox
// that keeps every message until a test takes it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace jorvo::net {
class CloudClient;
}

namespace jorvo::test {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Generous: a loaded two-core machine may be slow, but nothing here should take this long.
inline constexpr auto kWait = 30s;

class TestClient {
  public:
    // `server_url` is the WebSocket address ("ws://127.0.0.1:PORT", or "wss://…" checked
    // against `ca_file`).
    TestClient(std::string server_url, std::string handle, std::string token,
               std::string ca_file = {});
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    void connect();
    void disconnect();
    void send(const Json& message);
    bool wait_connected(std::chrono::milliseconds limit = kWait);
    // Waits until the client is no longer connected (its login refused or its connection lost).
    bool wait_not_connected(std::chrono::milliseconds limit = kWait);

    // Takes the first kept message of the type (and matching `accept`), waiting for it.
    std::optional<Json> take(const std::string& type,
                             const std::function<bool(const Json&)>& accept = nullptr,
                             std::chrono::milliseconds limit = kWait);
    // Whether a message of the type is kept now (not waiting).
    bool holds(const std::string& type);
    // Everything kept now, oldest first (not waiting, nothing taken).
    std::deque<Json> kept();
    // Drops everything kept so far.
    void clear();
    int disconnect_count() const;

    const std::string& handle() const { return handle_; }

  private:
    std::string handle_;
    std::string token_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Json> inbox_;
    int disconnects_ = 0;
    std::unique_ptr<net::CloudClient> client_;
};

}  // namespace jorvo::test
