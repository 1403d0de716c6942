/*
 * Runs many WebSocket clients on one io_context and counts how they open, receive and close.
 * Opening and closing start the work on every client and then drive the context until the
 * callbacks have raised the counters far enough or time runs out. The callbacks hold a pointer to
 * the fleet, so it must outlive them. A separate helper reads a frame's type, mostly without
 * parsing the JSON.
 */
#include "client_fleet.h"

#include <boost/asio/io_context.hpp>

#include "lane_driver.h"
#include "net/cloud_messages.h"

namespace jorvo::bench {

ClientFleet::ClientFleet(boost::asio::io_context& io) : io_(io) {}

ClientFleet::~ClientFleet() = default;

// Can be called again: the opening counters restart, but earlier clients stay and numbering
// continues, so after 100 clients the next has index 100. That index is what on_text receives and
// send expects.
bool ClientFleet::open_all(const std::vector<Target>& targets, OnText on_text, double limit_s,
                           std::string& error) {
    opened_ = 0;
    failed_ = 0;
    first_error_.clear();
    const std::size_t first = clients_.size();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::size_t index = first + i;
        clients_.push_back(std::make_unique<LoadWsClient>(io_));
        clients_.back()->start(
            targets[i].port, targets[i].path,
            [this](bool ok, const std::string& failure) {
                if (ok) {
                    ++opened_;
                } else if (failed_++ == 0) {
                    first_error_ = failure;
                }
            },
            [this, index, on_text](std::string_view text, BenchClock::time_point at) {
                ++frames_received_;
                on_text(index, text, at);
            },
            [this](const std::string&) {
                ++closed_;
                if (!closing_) ++closed_early_;
            });
    }
    // Failures count as settled too: with 998 opened and 2 failed out of 1000 the wait ends, yet
    // the result is false.
    const bool done = run_until(
        io_, [&] { return opened_ + failed_ == targets.size(); }, limit_s);
    error = first_error_;
    if (!done && error.empty()) error = "connections still opening after the time limit";
    return done && failed_ == 0;
}

void ClientFleet::send(std::size_t client, std::string text) {
    // An index beyond the last client is ignored.
    if (client < clients_.size()) clients_[client]->send(std::move(text));
}

void ClientFleet::close_all() {
    closing_ = true;
    std::size_t expected = 0;
    for (auto& client : clients_) {
        // Asked before close, so that only connections still open are waited for. With 3 closed
        // earlier and 97 open, the target is 100; the wait ends after 10 seconds regardless.
        if (client->open()) ++expected;
        client->close();
    }
    const auto target = closed_ + expected;
    run_until(
        io_, [&] { return closed_ >= target; }, 10);
}

std::string frame_type(std::string_view text) {
    static constexpr std::string_view key = "\"type\":\"";
    const auto at = text.find(key);
    // The key is matched without spaces, so a frame written as "type": "move" gives an empty
    // string.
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
