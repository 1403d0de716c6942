/*
 * Runs tasks, taken in order of arrival, on threads that the constructor starts and drain() joins.
 * mutex_ guards the queue and the stopping flag but is not held while a task runs, so a task may
 * post further ones. A task must not call drain() on its own lane, because its thread would then
 * try to join itself.
 */
#include "http/work_lane.h"

#include <algorithm>
#include <exception>

#include "logs/server_log.h"

namespace jorvo::server {

namespace {

auto& log() {
    static auto channel = server_channel("server");
    return channel;
}

}  // namespace

WorkLane::WorkLane(std::string name, std::size_t threads, std::size_t max_queued)
    : name_(std::move(name)), max_queued_(max_queued) {
    const std::size_t count = std::max<std::size_t>(threads, 1);
    threads_.reserve(count);
    // The threads use the mutex, queue and flag at once, so threads_ must stay declared after
    // them.
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

WorkLane::~WorkLane() {
    drain();
}

bool WorkLane::try_post(std::function<void()> task) {
    return enqueue(std::move(task), true);
}

void WorkLane::post(std::function<void()> task) {
    enqueue(std::move(task), false);
}

bool WorkLane::enqueue(std::function<void()> task, bool bounded) {
    {
        std::lock_guard lock(mutex_);
        // A task queued after the last thread has left would never run, so it is refused under the
        // same lock that sets the flag.
        if (stopping_) return false;
        if (bounded && queue_.size() >= max_queued_) return false;
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
    return true;
}

std::size_t WorkLane::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void WorkLane::drain() {
    // Lets a second caller wait until the first has joined everything, after which it finds
    // nothing joinable. mutex_ cannot serve for this, since the workers need it to empty the
    // queue.
    std::lock_guard joining(drain_mutex_);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void WorkLane::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping still runs what was queued before: those callers wait for an answer.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // An exception leaving a thread's function would end the whole process.
        try {
            task();
        } catch (const std::exception& e) {
            log()->error("Task of the {} lane failed: {}", name_, e.what());
        } catch (...) {
            log()->error("Task of the {} lane failed", name_);
        }
    }
}

}  // namespace jorvo::server
