/*
 * Sends log lines to standard error and to an optional file opened for appending, with one mutex
 * keeping lines from different threads whole. configure settles the destinations and the time
 * stamps that write and warn then use.
 */
#include "adapter_log.h"

#include <chrono>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>

namespace jorvo::go_engine {

void AdapterLog::configure(const EngineConfig& config, bool stderr_by_default) {
    std::lock_guard lock(mutex_);
    to_stderr_ = config.bool_or("logToStderr", stderr_by_default);
    time_stamps_ = config.bool_or("logTimeStamp", true);
    if (config.contains("logFile") && config.contains("logDir")) {
        throw ConfigAbort("Cannot specify both logFile and logDir in config");
    }
    if (config.contains("logFile")) {
        file_path_ = config.get_string("logFile");
    } else if (config.contains("logDir")) {
        std::filesystem::path dir = config.get_string("logDir");
        // Taking an error code keeps a failure to create the folder from throwing; if the file
        // then can't be opened, its stream tests false and later lines skip it.
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::ostringstream name;
        // The random suffix tells apart runs started within the same second.
        name << std::put_time(&local, "%Y%m%d-%H%M%S") << "-" << std::hex << std::random_device{}()
             << ".log";
        file_path_ = dir / name.str();
    }
    if (!file_path_.empty()) file_.open(file_path_, std::ios::app);
}

// Takes no lock itself: write and warn call it while holding the mutex, which can't be locked
// twice by one thread.
std::string AdapterLog::stamp(const std::string& message) const {
    if (!time_stamps_) return message;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream line;
    line << std::put_time(&local, "%Y-%m-%d %H:%M:%S%z") << ": " << message;
    return line.str();
}

void AdapterLog::write(const std::string& message) {
    std::lock_guard lock(mutex_);
    std::string line = stamp(message);
    if (to_stderr_) std::cerr << line << std::endl;
    if (file_) file_ << line << std::endl;
}

void AdapterLog::warn(const std::string& message) {
    std::lock_guard lock(mutex_);
    // Goes out without a time stamp; only the copy in the file gets one.
    std::cerr << message << std::endl;
    if (file_) file_ << stamp(message) << std::endl;
}

}  // namespace jorvo::go_engine
