#pragma once
// Named logging channels. Every module logs on its own channel; the sinks behind them are
// process-wide and set up once.

#include <spdlog/logger.h>

#include <memory>
#include <string>

namespace jorvo::logging {

// The logger of the named channel, created on first use and attached to the shared sinks.
std::shared_ptr<spdlog::logger> channel(const std::string& name);

}  // namespace jorvo::logging
