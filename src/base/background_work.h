#pragma once
// Short pieces of work on threads of their own (a server request, playing a sound) that the
// program does not wait for while it runs and that must not keep it alive at its end either.
// What they must not do is run on while the program's objects are torn down: the end of the
// program waits a little for them, and ends the process outright if some are still running.

#include <chrono>
#include <functional>

namespace jorvo {

// Starts `work` on a new thread. When no thread can be started the work is dropped and false
// is returned.
bool run_in_background(std::function<void()> work);

// Waits up to `limit` for every piece of work started so far; true when none is running.
// Work must never wait for the thread that calls this.
bool wait_for_background_work(std::chrono::milliseconds limit);

// The last call of a program's main: returns `exit_code` once no work is running; when some
// is still running after `limit` (a request to an unreachable server), ends the process with
// `exit_code` at once, without the destructors of static objects that the work still uses.
int end_after_background_work(int exit_code, std::chrono::milliseconds limit);

}  // namespace jorvo
