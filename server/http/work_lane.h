#pragma once
// A fixed set of threads taking tasks from one queue with a limit. Work that may be turned away
// (a request that can be answered "busy") is offered with try_post; work that must not be lost
// (a finished game's record) is posted past the limit.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jorvo::server {

class WorkLane {
  public:
    // `max_queued` counts tasks waiting for a thread, not those running.
    WorkLane(std::string name, std::size_t threads, std::size_t max_queued);
    ~WorkLane();
    WorkLane(const WorkLane&) = delete;
    WorkLane& operator=(const WorkLane&) = delete;

    // False, and the task dropped, when the queue is full or the lane is stopping.
    bool try_post(std::function<void()> task);
    // Queued whatever the queue holds; dropped only once the lane is stopping.
    void post(std::function<void()> task);

    // Lets queued and running tasks finish, then ends the threads. Idempotent.
    void drain();

    const std::string& name() const { return name_; }
    std::size_t queued() const;
    std::size_t max_queued() const { return max_queued_; }

  private:
    bool enqueue(std::function<void()> task, bool bounded);
    void work();

    const std::string name_;
    const std::size_t max_queued_;
    std::mutex drain_mutex_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace jorvo::server
