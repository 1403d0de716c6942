/*
 * Routes records from named loggers through one shared distributing sink to a file, the server,
 * standard error and extra destinations. Loggers keep pointing at that one sink, so setup can swap
 * what lies behind it without touching loggers already handed out. Level filtering happens twice,
 * first in the logger and then in each destination. The server's address and handle come
 * separately, through configure.
 */
#include "base/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "base/log_format.h"
#include "base/log_shipper.h"
#include "base/paths.h"
#include "base/rotating_log_file.h"

namespace jorvo::logging {

namespace {

// Every channel writes into one distributing sink, so that sinks installed later reach the
// channels created before them.
struct Registry {
    // Guards the channel map only; the distributing sink has its own lock.
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> channels;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks =
        std::make_shared<spdlog::sinks::dist_sink_mt>();
};

Registry& registry() {
    // Never destroyed: detached threads may log while the process exits.
    static auto* instance = new Registry();
    return *instance;
}

// Standard error in the record format, for processes run from a terminal.
class StderrEcho final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    StderrEcho() { formatter_ = std::make_unique<RecordFormatter>(); }

  protected:
    // The base class calls this with its mutex held, so records from different threads do not
    // share the formatter at the same time.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        std::fwrite(formatted.data(), 1, formatted.size(), stderr);
    }
    void flush_() override { std::fflush(stderr); }
    // Pattern and formatter changes are ignored, which keeps the echo in the record format.
    void set_pattern_(const std::string&) override {}
    void set_formatter_(std::unique_ptr<spdlog::formatter>) override {}
};

}  // namespace

std::shared_ptr<spdlog::logger> channel(const std::string& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.channels[name];
    if (!slot) {
        slot = std::make_shared<spdlog::logger>(name, r.sinks);
        // spdlog loggers start at info, which would drop debug records before the file sink saw
        // them.
        slot->set_level(spdlog::level::debug);
    }
    return slot;
}

LogSetup client_log_setup() {
    LogSetup settings;
    settings.folder = _get_app_data_dir();
    return settings;
}

// Does not hold the registry mutex, because channel("root") locks it and a std::mutex cannot be
// locked twice by one thread.
bool setup(const LogSetup& settings) {
    Registry& r = registry();
    std::error_code ec;
    std::filesystem::create_directories(settings.folder, ec);
    if (ec || !std::filesystem::is_directory(settings.folder, ec)) {
        r.sinks->set_sinks({});
        return false;
    }
    // The list is completed first and installed in one call, so loggers never see a half-built
    // set.
    std::vector<spdlog::sink_ptr> sinks;
    auto file = std::make_shared<RotatingLogFile>(settings.folder / settings.file_name,
                                                  settings.max_file_bytes, settings.backup_count);
    file->set_level(spdlog::level::debug);
    sinks.push_back(std::move(file));
    if (settings.ship_to_server) {
        try {
            auto server = std::make_shared<ServerLogSink>(server_log_shipper());
            server->set_level(spdlog::level::info);
            sinks.push_back(std::move(server));
        } catch (...) {
            // The file alone still records everything.
        }
    }
    if (settings.echo_to_stderr) {
        auto echo = std::make_shared<StderrEcho>();
        echo->set_level(spdlog::level::warn);
        sinks.push_back(std::move(echo));
    }
    for (const auto& extra : settings.extra_sinks) sinks.push_back(extra);
    r.sinks->set_sinks(std::move(sinks));
    // Code that logs through spdlog's default logger lands in the same sinks.
    spdlog::set_default_logger(channel("root"));
    return true;
}

void configure(const std::string& api_base_url, const std::string& handle,
               const std::string& version) {
    server_log_shipper().configure(api_base_url, handle, version);
}

}  // namespace jorvo::logging
