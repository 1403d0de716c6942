#include "base/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace jorvo::logging {

std::shared_ptr<spdlog::logger> channel(const std::string& name) {
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = spdlog::stderr_color_mt(name);
    logger->set_level(spdlog::level::warn);
    return logger;
}

}  // namespace jorvo::logging
