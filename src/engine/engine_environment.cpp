/*
 * Holds one process-wide set of engine locations behind a mutex; the first read fills it with the
 * defaults, and setting one replaces it.
 */
#include "engine/engine_environment.h"

#include <mutex>
#include <optional>

#include "base/environment.h"
#include "base/paths.h"

namespace jorvo {

namespace {

std::mutex environment_mutex;
std::optional<EngineEnvironment> current_environment;

}  // namespace

EngineEnvironment default_engine_environment() {
    return EngineEnvironment{engine_install_dir(), home_dir(), APP_DATA_DIR_NAME(), API_BASE_URL()};
}

EngineEnvironment engine_environment() {
    std::lock_guard lock(environment_mutex);
    // The defaults are taken only while nothing is set, so places set before the first read stay
    // in force.
    if (!current_environment) current_environment = default_engine_environment();
    return *current_environment;
}

void set_engine_environment(EngineEnvironment environment) {
    std::lock_guard lock(environment_mutex);
    current_environment = std::move(environment);
}

}  // namespace jorvo
