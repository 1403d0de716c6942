/*
 * Runs closures on detached threads and keeps a count of them, so that the end of the program can
 * wait for that count to reach zero. A start raises the count, the end of the work lowers it, and
 * the drop to zero wakes whoever waits. The count sits in one shared state and is touched only
 * under its mutex.
 */
#include "base/background_work.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "base/log.h"

namespace jorvo {

namespace {

struct Running {
    std::mutex lock;
    std::condition_variable idle;
    int count = 0;
};

// Never destroyed: threads still finishing during the program's exit may reach it.
Running& running() {
    static auto* state = new Running;
    return *state;
}

void finished_one() {
    Running& state = running();
    std::lock_guard guard(state.lock);
    if (--state.count == 0) state.idle.notify_all();
}

}  // namespace

bool run_in_background(std::function<void()> work) {
    Running& state = running();
    {
        // Counted before the thread exists: counting afterwards would let a quick piece of work
        // take the count to -1, and a waiter could see zero just as work starts.
        std::lock_guard guard(state.lock);
        ++state.count;
    }
    try {
        std::thread([work = std::move(work)]() mutable {
            try {
                work();
            } catch (const std::exception& e) {
                logging::channel("background")->warn("Background work failed: {}", e.what());
            } catch (...) {
                logging::channel("background")->warn("Background work failed");
            }
            // What the work captured goes before the program may end.
            work = nullptr;
            finished_one();
        }).detach();
        return true;
    } catch (const std::exception& e) {
        // No thread will lower the count taken above, so it is given back here; otherwise later
        // waits would run to their limit.
        finished_one();
        logging::channel("background")->warn("Background work not started: {}", e.what());
        return false;
    }
}

bool wait_for_background_work(std::chrono::milliseconds limit) {
    Running& state = running();
    std::unique_lock guard(state.lock);
    return state.idle.wait_for(guard, limit, [&state] { return state.count == 0; });
}

int end_after_background_work(int exit_code, std::chrono::milliseconds limit) {
    if (wait_for_background_work(limit)) return exit_code;
    logging::channel("background")->info("Ending with background work still running");
    // _Exit need not flush open streams, so buffered output is written out first.
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

}  // namespace jorvo
