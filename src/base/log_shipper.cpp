/*
 * Buffers formatted log lines in memory and posts them as JSON batches from a detached thread.
 * ServerLogSink formats a record and appends it; the thread wakes after each interval and calls
 * send_once, which takes lines from the front and puts them back if the post fails. Nothing is
 * sent until configure has set a destination, but lines collect before that. All state sits behind
 * one mutex, which is released during the network call.
 */
#include "base/log_shipper.h"

#include <condition_variable>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "base/http_transport.h"
#include "base/log_format.h"

namespace jorvo::logging {

namespace {

constexpr double SEND_TIMEOUT_S = 5.0;

struct Destination {
    std::string address;
    std::string handle;
    std::string version;
};

}  // namespace

// Owned jointly by the LogShipper and its thread, so the thread can finish a pass after the
// shipper is destroyed.
struct LogShipper::State {
    std::chrono::milliseconds interval;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> buffer;
    std::optional<Destination> destination;
    bool started = false;
    bool stopped = false;

    // The caller must hold the mutex; locking it again here would deadlock.
    void trim_locked() {
        while (buffer.size() > MAX_BUFFER) buffer.pop_front();
    }

    bool send_once() {
        std::vector<std::string> batch;
        Destination to;
        {
            std::lock_guard lock(mutex);
            if (!destination || buffer.empty()) return false;
            to = *destination;
            const std::size_t count = std::min(MAX_BATCH, buffer.size());
            batch.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                // Lines being sent leave the buffer, so buffered does not count them until a
                // failed send returns them.
                batch.push_back(std::move(buffer.front()));
                buffer.pop_front();
            }
        }
        // The network call runs without the lock: loggers keep appending meanwhile.
        bool delivered = false;
        try {
            const nlohmann::json body = {
                {"handle", to.handle}, {"version", to.version}, {"lines", batch}};
            TransportRequest request;
            request.method = "POST";
            request.url = to.address;
            request.headers = {{"Content-Type", "application/json"}};
            // Invalid UTF-8 is replaced instead of throwing. Otherwise one bad line would fail its
            // batch, return to the front and fail again on the next pass.
            request.body = body.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
            request.timeout_s = SEND_TIMEOUT_S;
            delivered = send_http(request).ok;
        } catch (...) {
            delivered = false;
        }
        if (!delivered) {
            std::lock_guard lock(mutex);
            // The batch returns to the front to keep the lines in order, and trimming then drops
            // the oldest. With 4500 lines waiting and 1000 returned, the first 500 of the batch
            // are lost.
            buffer.insert(buffer.begin(), std::make_move_iterator(batch.begin()),
                          std::make_move_iterator(batch.end()));
            trim_locked();
        }
        return delivered;
    }

    static void run(const std::shared_ptr<State>& self) {
        for (;;) {
            {
                std::unique_lock lock(self->mutex);
                // True means stopped; a timeout gives false and leads to a send. The predicate
                // also absorbs spurious wake-ups.
                if (self->wake.wait_for(lock, self->interval, [&] { return self->stopped; })) {
                    return;
                }
            }
            self->send_once();
        }
    }
};

LogShipper::LogShipper(std::chrono::milliseconds interval) : state_(std::make_shared<State>()) {
    state_->interval = interval;
}

// Only signals the thread and does not join it, so destruction does not wait for a post in
// progress.
LogShipper::~LogShipper() {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->wake.notify_all();
}

void LogShipper::append(std::string line) {
    std::lock_guard lock(state_->mutex);
    state_->buffer.push_back(std::move(line));
    state_->trim_locked();
}

void LogShipper::configure(const std::string& api_base_url, const std::string& handle,
                           const std::string& version) {
    std::string base = api_base_url;
    while (base.ends_with('/')) base.pop_back();
    bool start = false;
    {
        std::lock_guard lock(state_->mutex);
        // A later call replaces the destination for the next batch; one already being sent keeps
        // the copy it took.
        state_->destination =
            Destination{base + "/debug/log", handle.empty() ? "anon" : handle, version};
        start = !state_->started;
        state_->started = true;
    }
    if (start) {
        try {
            std::thread(State::run, state_).detach();
        } catch (...) {
            // Clearing the flag lets the next configure try to start the thread again. The lock
            // was released before the start, so it can be taken here.
            std::lock_guard lock(state_->mutex);
            state_->started = false;
        }
    }
}

bool LogShipper::send_once() {
    return state_->send_once();
}

std::size_t LogShipper::buffered() const {
    std::lock_guard lock(state_->mutex);
    return state_->buffer.size();
}

std::vector<std::string> LogShipper::buffered_lines() const {
    std::lock_guard lock(state_->mutex);
    return {state_->buffer.begin(), state_->buffer.end()};
}

LogShipper& server_log_shipper() {
    // Never destroyed: the sending thread may still run while the process exits.
    static auto* shipper = new LogShipper();
    return *shipper;
}

ServerLogSink::ServerLogSink(LogShipper& shipper) : shipper_(shipper) {
    formatter_ = std::make_unique<RecordFormatter>();
}

void ServerLogSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::string line(formatted.data(), formatted.size());
    // Each line becomes an element of a JSON array, so the formatter's line end is not wanted.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    shipper_.append(std::move(line));
}

}  // namespace jorvo::logging
