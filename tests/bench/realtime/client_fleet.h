#pragma once
// Many load clients on one event loop, with one running count of the frames they received.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "load_ws_client.h"

namespace boost::asio {
class io_context;
}

namespace jorvo::bench {

class ClientFleet {
  public:
    using OnText =
        std::function<void(std::size_t client, std::string_view text, BenchClock::time_point at)>;

    // Where one client connects: a loopback port (each client may have its own server) and
    // the path it opens there.
    struct Target {
        unsigned short port = 0;
        std::string path;
    };

    explicit ClientFleet(boost::asio::io_context& io);
    ~ClientFleet();

    // Opens one connection per target and waits until all are open; false (with the first
    // failure in `error`) when any fails or the time runs out. A connection the server turns
    // away as busy (close code 1013, try again later) opens again after a growing delay, as
    // the client does, until the fleet closes.
    bool open_all(const std::vector<Target>& targets, OnText on_text, double limit_s,
                  std::string& error);
    void send(std::size_t client, std::string text);
    // Closing handshakes; waits a little for them.
    void close_all();

    std::size_t size() const { return clients_.size(); }
    const std::uint64_t& frames_received() const { return frames_received_; }
    std::size_t closed_early() const { return closed_early_; }
    // Connections turned away as busy and opened again.
    std::size_t busy_retries() const { return busy_retries_; }

  private:
    void start_client(std::size_t index, int attempt);

    boost::asio::io_context& io_;
    OnText on_text_;
    std::vector<Target> targets_;    // by client
    std::vector<bool> opened_once_;  // by client
    std::vector<std::unique_ptr<LoadWsClient>> clients_;
    std::uint64_t frames_received_ = 0;
    std::size_t opened_ = 0;
    std::size_t failed_ = 0;
    std::size_t closed_ = 0;
    std::size_t closed_early_ = 0;
    std::size_t busy_retries_ = 0;
    std::string first_error_;
    bool closing_ = false;
};

// `type` of a frame written as compact JSON, found without parsing the whole frame where it
// can be (presence lists are large); empty when there is none.
std::string frame_type(std::string_view text);

}  // namespace jorvo::bench
