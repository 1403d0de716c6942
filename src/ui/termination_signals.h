#pragma once
// SIGTERM (a desktop logout or shutdown, `kill`) and SIGINT (Ctrl+C in a terminal) handed to the
// UI thread as an ordinary call, so that the program ends through its own closing sequence
// rather than being cut off in the middle of whatever it was doing.

#include <functional>

namespace jorvo {

// Installs handlers for SIGTERM and SIGINT that run `on_signal` on the UI thread (once per
// signal received). Call once the application object exists; a later call replaces the
// callback. False, logged, when the handlers could not be installed.
bool listen_for_termination(std::function<void()> on_signal);
// Gives SIGTERM and SIGINT their default action back and forgets the callback.
void stop_listening_for_termination();

}  // namespace jorvo
