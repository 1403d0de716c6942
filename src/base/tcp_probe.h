#pragma once
// Whether a host accepts TCP connections on a port, within a time limit.

#include <chrono>
#include <string>

namespace jorvo {

// Resolves `host` and tries each address until one connects; false when none does before
// `timeout` (per address) or the name does not resolve. The connection is closed at once.
bool tcp_port_answers(const std::string& host, int port, std::chrono::milliseconds timeout);

}  // namespace jorvo
