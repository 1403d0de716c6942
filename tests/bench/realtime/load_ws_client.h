#pragma once
// One WebSocket client of the load benchmark. Thousands of them share one event loop, so each
// is a chain of asynchronous operations rather than a thread: connect, handshake, a read loop
// that hands every text frame to a callback with its arrival time, and a write queue.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace jorvo::bench {

using BenchClock = std::chrono::steady_clock;

class LoadWsClient {
  public:
    using OnOpen = std::function<void(bool ok, const std::string& failure)>;
    using OnText = std::function<void(std::string_view text, BenchClock::time_point at)>;
    // `code` is the close code the server sent with its closing frame, 0 without one.
    using OnClosed = std::function<void(const std::string& why, int code)>;

    explicit LoadWsClient(boost::asio::io_context& io);
    ~LoadWsClient();
    LoadWsClient(const LoadWsClient&) = delete;
    LoadWsClient& operator=(const LoadWsClient&) = delete;

    // Connects to 127.0.0.1:`port` and opens `target` (e.g. "/ws/handle/token"). Callbacks run
    // on the event loop's thread.
    void start(unsigned short port, const std::string& target, OnOpen on_open, OnText on_text,
               OnClosed on_closed);
    // Queues one text frame; frames leave in call order. Ignored before the opening or after
    // a close.
    void send(std::string text);
    // Closing handshake; the read loop then ends.
    void close();
    bool open() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace jorvo::bench
