// App: the engine's speed for the game server, which decides by it where robot moves are
// computed. Every connection reports it; it is measured once per engine executable (a first
// benchmark of a real engine takes minutes) on a background thread and kept in the data folder.

#include "app/app.h"
#include "base/background_work.h"
#include "base/log.h"
#include "base/paths.h"
#include "engine/engine_environment.h"
#include "engine/katago_files.h"
#include "net/cloud_messages.h"

namespace jorvo {

namespace cloud = net::cloud;

namespace {

auto log() {
    return logging::channel("app.capability");
}

constexpr int kCapabilityRetryMs = 1000;
constexpr int kCapabilityRetries = 30;

}  // namespace

std::filesystem::path App::_kata_cap_path() {
    return _get_app_data_dir() / KATA_CAPABILITY_FILE;
}

std::optional<double> App::_run_kata_benchmark(const BenchmarkStop& stop) {
    return run_engine_benchmark(engine_environment().engine_dir, KATA_BENCHMARK_LIMIT, stop);
}

std::optional<double> App::_get_kata_vps(const BenchmarkStop& stop) {
    const auto exe = katago_paths(engine_environment().engine_dir).exe;
    return engine_speed(_kata_cap_path(), exe, [&stop] { return _run_kata_benchmark(stop); });
}

void App::_report_kata_capability() {
    // A reconnection during a first benchmark (minutes of tuning) must not start a second one:
    // the running one reports to whatever connection there is when it ends.
    if (_kata_speed_measuring) {
        log()->info("The engine's speed is being measured already");
        return;
    }
    _kata_speed_measuring = true;
    auto back = ui_poster();
    BenchmarkStop stop = _kata_benchmark_stop;
    // Only the poster reaches this App, and it drops the call once the App is gone.
    const bool started = run_in_background([back, stop, this] {
        const auto vps = _get_kata_vps(stop);
        back([this, vps] {
            _kata_speed_measuring = false;
            if (!vps || !(*vps > 0)) {
                log()->info("No engine speed to report");
                return;
            }
            _send_kata_capability(*vps, kCapabilityRetries);
        });
    });
    if (!started) _kata_speed_measuring = false;
}

void App::_send_kata_capability(double kata_vps, int tries_left) {
    if (cloud_connected()) {
        send_cloud_message(cloud::client_capability(kata_vps));
        log()->info("Engine speed reported: {} visits/s", kata_vps);
        return;
    }
    if (tries_left <= 0) {
        log()->info("Engine speed not reported: no connection");
        return;
    }
    after(kCapabilityRetryMs,
          [this, kata_vps, tries_left] { _send_kata_capability(kata_vps, tries_left - 1); });
}

}  // namespace jorvo
