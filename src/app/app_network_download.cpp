// App: the public KataGo network the engine judges with. Until one is in the engine folder or
// the user's data folder the judge is the GNU Go one and the game screen says so; once per
// start, a little after login, the client offers to download the network, and the Settings menu
// can do it at any time. The download runs on a worker; its window follows it through
// post_to_ui.

#include <QApplication>
#include <QMainWindow>
#include <chrono>
#include <mutex>

#include "app/app.h"
#include "base/background_work.h"
#include "base/environment.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/network_settings.h"
#include "base/paths.h"
#include "engine/katago_files.h"
#include "engine/network_files.h"
#include "net/network_download.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/network_download_windows.h"
#include "ui/widgets/message_box.h"

namespace jorvo {

namespace fs = std::filesystem;

namespace {

// Long enough for the game screen to settle and a server game offered at login to start first.
constexpr int OFFER_DELAY_MS = 3000;
// While a game runs or a message box waits, the question waits too.
constexpr int OFFER_RETRY_MS = 10000;
// The window is told of progress at most this often.
constexpr auto PROGRESS_STEP = std::chrono::milliseconds(100);

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("app");
    return logger;
}

}  // namespace

std::function<void(net::NetworkDownloadRequest&)>& App::network_download_hook() {
    static std::function<void(net::NetworkDownloadRequest&)> hook;
    return hook;
}

bool App::_network_installed() const {
    return installed_network_path().has_value();
}

void App::_refresh_judge_note() {
    if (!go_board) return;
    // A watched game's win rates are the server's, not this client's judge.
    const bool simple = !_spectating && !_network_installed();
    go_board->set_judge_note(simple ? qs(L("ainet_judge_simple")) : QString());
}

void App::_schedule_network_offer() {
    // A robot account plays by itself: nobody is there to answer.
    if (_network_offer_made || _persona_bot_mode) return;
    after(OFFER_DELAY_MS, [this] { _offer_network_download(); });
}

void App::_offer_network_download() {
    if (_network_offer_made || closed_ || !current_user || _persona_bot_mode) return;
    if (_network_window || _network_installed()) {
        _network_offer_made = true;
        return;
    }
    const bool game_running = _ai_mode || _spectating || _offload.has_value() ||
                              (go_board && (go_board->net_mode || go_board->_timer_running));
    if (game_running || QApplication::activeModalWidget()) {
        after(OFFER_RETRY_MS, [this] { _offer_network_download(); });
        return;
    }
    _network_offer_made = true;
    log()->info("No KataGo network: offering the download");
    show_network_offer(
        root, [this] { _start_network_download(); }, [] {});
}

void App::_menu_network_download() {
    if (_network_window) {
        _network_window->raise();
        return;
    }
    if (const auto installed = installed_network_path()) {
        show_info(root, qs(L("ainet_offer_title")), qs(L("ainet_already", installed->string())));
        return;
    }
    _start_network_download();
}

void App::_start_network_download() {
    if (_network_window) {
        _network_window->raise();
        return;
    }
    const NetworkDownloadSettings settings = network_download_settings();
    net::NetworkDownloadRequest request;
    request.url = settings.url;
    request.sha256 = settings.sha256;
    request.max_bytes = settings.max_bytes;
    request.destination = downloaded_network_path(settings.url);
    request.license_path = network_license_path(request.destination);
    request.license_text =
        katago_network_license_text(request.destination.filename().string(), settings.url);
    request.check_content = [](const fs::path& file) {
        return has_katago_network_header(file) ? std::string() : std::string("not a network");
    };
    request.ca_file = env_value("JORVO_UPDATE_CA_FILE");
    request.user_agent = IS_BETA_EDITION() ? "JorvoGoTest-Network" : "JorvoGo-Network";
    if (network_download_hook()) network_download_hook()(request);

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    _network_cancel = cancel;
    _network_window = show_network_download_window(root, [cancel] { cancel->store(true); });
    auto post = ui_poster();
    struct Pace {
        std::mutex mutex;
        std::chrono::steady_clock::time_point last{};
    };
    auto pace = std::make_shared<Pace>();
    request.on_progress = [this, cancel, post, pace](std::uint64_t received, std::uint64_t total) {
        if (cancel->load()) return false;
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(pace->mutex);
            if (now - pace->last < PROGRESS_STEP && received != total) return true;
            pace->last = now;
        }
        post([this, received, total] {
            if (_network_window) _network_window->set_progress(received, total);
        });
        return true;
    };
    log()->info("Network download: {} -> {}", request.url, request.destination.string());
    const std::uint64_t max_bytes = request.max_bytes;
    const bool started = run_in_background([request, post, this, max_bytes] {
        const net::NetworkDownloadResult result = net::download_network(request);
        post([this, result, max_bytes] { _on_network_download_finished(result, max_bytes); });
    });
    if (!started) {
        net::NetworkDownloadResult failed;
        failed.error = "no worker for the download";
        _on_network_download_finished(failed, max_bytes);
    }
}

void App::_on_network_download_finished(const net::NetworkDownloadResult& result,
                                        std::uint64_t max_bytes) {
    using Status = net::NetworkDownloadStatus;
    using State = NetworkDownloadWindow::State;
    const State state = result.status == Status::Installed   ? State::Done
                        : result.status == Status::Cancelled ? State::Cancelled
                                                             : State::Failed;
    // The outcome's text in the language of the moment (again after a language change).
    const auto message = [status = result.status, error = result.error,
                          max_bytes]() -> std::string {
        switch (status) {
            case Status::Installed:
                return L("ainet_dl_done");
            case Status::Cancelled:
                return L("ainet_dl_cancelled");
            case Status::NotHttps:
                return L("ainet_err_not_https");
            case Status::InvalidChecksum:
                return L("ainet_err_invalid_sha");
            case Status::TooLarge:
                return L("ainet_err_too_large", max_bytes / (1024 * 1024));
            case Status::ChecksumMismatch:
                return L("ainet_err_checksum");
            case Status::Rejected:
                return L("ainet_err_not_network");
            case Status::TransferFailed:
                return L("ainet_err_transfer", error);
            case Status::DiskError:
                return L("ainet_err_disk", error);
        }
        return {};
    };
    if (_network_window) {
        if (result.ok()) _network_window->set_progress(result.bytes, result.bytes);
        _network_window->finish(state, [message] { return qs(message()); });
    } else if (state == State::Failed) {
        show_error(root, qs(L("ainet_dl_failed_title")), qs(message()));
    }
    _refresh_judge_note();
}

}  // namespace jorvo
