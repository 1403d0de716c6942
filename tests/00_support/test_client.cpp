/*
 * Turns the callbacks of a CloudClient into state that a test can wait on. Messages and
 * disconnections are recorded under one mutex and announced through one condition variable; take
 * sleeps on that variable until a fitting message is in the inbox. The connection state is not
 * announced this way, so the two connection waits poll it every 10 ms against a deadline.
 */
#include "test_client.h"

#include <thread>

#include "net/cloud_client.h"
#include "net/cloud_messages.h"

namespace jorvo::test {

TestClient::TestClient(std::string server_url, std::string handle, std::string token,
                       std::string ca_file)
    : handle_(std::move(handle)), token_(std::move(token)) {
    net::CloudTiming timing;
    // Reconnections in these tests should not wait long.
    timing.first_retry_delay = 200ms;
    timing.max_retry_delay = 1000ms;
    // Both callbacks capture this and lock the mutex, so they need the inbox, the counter and the
    // condition variable alive for as long as the client exists.
    client_ = std::make_unique<net::CloudClient>(
        std::move(server_url),
        [this](const Json& message) {
            std::lock_guard lock(mutex_);
            inbox_.push_back(message);
            changed_.notify_all();
        },
        [this] {
            std::lock_guard lock(mutex_);
            ++disconnects_;
            changed_.notify_all();
        },
        nullptr, timing, std::move(ca_file));
}

TestClient::~TestClient() {
    // The client's worker ends with it; no callback may reach this object afterwards.
    client_.reset();
}

void TestClient::connect() {
    client_->connect(handle_, token_);
}

void TestClient::disconnect() {
    client_->disconnect();
}

void TestClient::send(const Json& message) {
    client_->send(message);
}

bool TestClient::wait_connected(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!client_->connected()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool TestClient::wait_not_connected(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (client_->connected()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::optional<Json> TestClient::take(const std::string& type,
                                     const std::function<bool(const Json&)>& accept,
                                     std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<Json> found;
    // The check runs before the first sleep, after each notification and once more at the time
    // limit, so a message that is already kept returns at once and a timeout gives nullopt.
    // Messages that do not fit stay in order: taking B from A, B, C leaves A, C. The accept
    // function runs with the mutex held, so it must not call back into holds, kept, clear or
    // disconnect_count.
    changed_.wait_for(lock, limit, [&] {
        for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
            if (net::cloud::message_type(*it) == type && (!accept || accept(*it))) {
                found = std::move(*it);
                inbox_.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

bool TestClient::holds(const std::string& type) {
    std::lock_guard lock(mutex_);
    for (const auto& message : inbox_) {
        if (net::cloud::message_type(message) == type) return true;
    }
    return false;
}

std::deque<Json> TestClient::kept() {
    std::lock_guard lock(mutex_);
    return inbox_;
}

void TestClient::clear() {
    std::lock_guard lock(mutex_);
    inbox_.clear();
}

int TestClient::disconnect_count() const {
    std::lock_guard lock(mutex_);
    return disconnects_;
}

}  // namespace jorvo::test
