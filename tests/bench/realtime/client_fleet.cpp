/*
 * Runs many WebSocket clients on one event loop and turns their callbacks into shared counters and
 * one text callback keyed by client index. open_all starts the clients and runs the loop until
 * every target has opened or failed; close_all does the same for the closing handshakes. In
 * between, the handlers set up in start_client count frames and replace clients turned away as
 * busy. The index is a client's identity, so a replacement takes over its predecessor's slot.
 */
#include "client_fleet.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "lane_driver.h"
#include "net/cloud_messages.h"

namespace jorvo::bench {

ClientFleet::ClientFleet(boost::asio::io_context& io) : io_(io) {}

ClientFleet::~ClientFleet() = default;

namespace {

// The server's close code for "busy, come back later".
constexpr int kTryAgainLater = 1013;

}  // namespace

bool ClientFleet::open_all(const std::vector<Target>& targets, OnText on_text, double limit_s,
                           std::string& error) {
    opened_ = 0;
    failed_ = 0;
    first_error_.clear();
    on_text_ = std::move(on_text);
    // Clients of an earlier call keep their indices; new ones are numbered after them.
    const std::size_t first = clients_.size();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        clients_.push_back(std::make_unique<LoadWsClient>(io_));
        targets_.push_back(targets[i]);
        opened_once_.push_back(false);
        start_client(first + i, 0);
    }
    const bool done = run_until(
        io_, [&] { return opened_ + failed_ == targets.size(); }, limit_s);
    error = first_error_;
    if (!done && error.empty()) error = "connections still opening after the time limit";
    return done && failed_ == 0;
}

void ClientFleet::start_client(std::size_t index, int attempt) {
    clients_[index]->start(
        targets_[index].port, targets_[index].path,
        [this, index](bool ok, const std::string& failure) {
            if (ok) {
                // A busy client reconnects and reports success again, so only its first opening
                // counts; otherwise opened_ + failed_ could overshoot the number of targets.
                if (!opened_once_[index]) ++opened_;
                opened_once_[index] = true;
            } else if (failed_++ == 0) {
                first_error_ = failure;
            }
        },
        [this, index](std::string_view text, BenchClock::time_point at) {
            ++frames_received_;
            on_text_(index, text, at);
        },
        [this, index, attempt](const std::string&, int code) {
            if (code == kTryAgainLater && !closing_) {
                // 50 ms doubling to 2 s, spread so that the retries do not come back together.
                ++busy_retries_;
                // Attempt 0 has base 50 and waits 25 to 74 ms: client 3 gets 25 + 23757 % 50 = 32
                // ms. From attempt 6 on, 3200 is cut to 2000. Capping the shift also keeps it from
                // overflowing.
                const auto base = std::min(2000, 50 << std::min(attempt, 6));
                const auto delay = std::chrono::milliseconds(base / 2 + (index * 7919) % base);
                auto timer = std::make_shared<boost::asio::steady_timer>(io_, delay);
                // The handler holds the timer itself, since destroying a timer cancels its wait.
                timer->async_wait([this, index, attempt, timer](boost::system::error_code ec) {
                    if (ec || closing_) return;
                    clients_[index] = std::make_unique<LoadWsClient>(io_);
                    start_client(index, attempt + 1);
                });
                return;
            }
            ++closed_;
            if (!closing_) ++closed_early_;
        });
}

void ClientFleet::send(std::size_t client, std::string text) {
    if (client < clients_.size()) clients_[client]->send(std::move(text));
}

void ClientFleet::close_all() {
    // Set before any close, so that the closes that follow are not counted as early and pending
    // retries give up.
    closing_ = true;
    std::size_t expected = 0;
    for (auto& client : clients_) {
        // Asked before close(), which makes open() false at once.
        if (client->open()) ++expected;
        client->close();
    }
    const auto target = closed_ + expected;
    run_until(
        io_, [&] { return closed_ >= target; }, 10);
}

// In {"type":"move","x":3} the key is found at 1, the value begins at 9 and "move" is returned. A
// space after the colon would not match.
std::string frame_type(std::string_view text) {
    static constexpr std::string_view key = "\"type\":\"";
    const auto at = text.find(key);
    if (at == std::string_view::npos) return {};
    // Nested objects (a game list's entries, a state's moves) have types of their own; only
    // then is the whole frame read.
    if (text.find(key, at + key.size()) != std::string_view::npos) {
        const auto message = net::cloud::parse(text);
        return message ? net::cloud::message_type(*message) : std::string();
    }
    const auto begin = at + key.size();
    const auto end = text.find('"', begin);
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(begin, end - begin));
}

}  // namespace jorvo::bench
