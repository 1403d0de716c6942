#pragma once
// A WebSocket client that sends exactly the bytes it is given, for input a well-behaved client
// never sends; blocking, with time limits.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace jorvo::test {

class RawWsClient {
  public:
    RawWsClient();
    ~RawWsClient();
    RawWsClient(const RawWsClient&) = delete;
    RawWsClient& operator=(const RawWsClient&) = delete;

    // False when the handshake fails.
    bool open(unsigned short port, const std::string& target);
    bool send_text(const std::string& text);
    bool send_binary(const std::string& bytes);
    // The next text frame; nothing when the connection closed or `limit` passed.
    std::optional<std::string> read(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Reads until the connection closes; true when it did within the limit.
    bool wait_closed(std::chrono::milliseconds limit = std::chrono::seconds(30));

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace jorvo::test
