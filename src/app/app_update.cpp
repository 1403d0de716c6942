// App: the update check at start-up, the prompt, the installation and the hand-over to the
// script that replaces the installation once this process has ended.

#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/app.h"
#include "app/boot.h"
#include "app/helper_transfers.h"
#include "base/background_work.h"
#include "base/constants.h"
#include "base/environment.h"
#include "base/lang.h"
#include "base/paths.h"
#include "net/update_flow.h"
#include "net/update_marker.h"
#include "net/update_script.h"
#include "ui/dialogs/update_windows.h"
#include "ui/widgets/message_box.h"

namespace jorvo {

namespace fs = std::filesystem;

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

fs::path running_executable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? _get_install_dir() / "jorvo_go" : exe;
}

// The publisher's key goes with the program: update_public_key.txt beside the executable, or
// JORVO_UPDATE_PUBLIC_KEY for a build signed by someone else.
std::string publisher_key() {
    std::string key = env_value("JORVO_UPDATE_PUBLIC_KEY");
    if (key.empty()) {
        std::ifstream in(_get_install_dir() / "update_public_key.txt");
        std::getline(in, key);
    }
    const auto first = key.find_first_not_of(" \t\r\n");
    const auto last = key.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : key.substr(first, last - first + 1);
}

}  // namespace

std::function<void(update::UpdateSetup&)>& App::update_setup_hook() {
    static std::function<void(update::UpdateSetup&)> hook;
    return hook;
}

// Marked in the boot log: start-up timing measures to this point when a check ran.
void App::show_login_after_check() {
    show_login();
    _boot_mark("login-visible");
}

namespace {

// The version record fetched before the App exists (begin_update_check_early); the first
// fetch of the same address with the same options takes it.
struct EarlyRecord {
    std::string url;
    update::FetchOptions options;
    std::future<update::FetchResult> result;
};

std::mutex early_record_mutex;
std::shared_ptr<EarlyRecord> early_record;

bool same_options(const update::FetchOptions& a, const update::FetchOptions& b) {
    return a.headers == b.headers && a.user_agent == b.user_agent && a.timeout_s == b.timeout_s &&
           a.deadline_s == b.deadline_s && a.max_bytes == b.max_bytes && a.ca_file == b.ca_file;
}

std::optional<update::FetchResult> take_early_record(const std::string& url,
                                                     const update::FetchOptions& options) {
    std::shared_ptr<EarlyRecord> early;
    {
        std::lock_guard lock(early_record_mutex);
        early.swap(early_record);
    }
    if (!early || early->url != url || !same_options(early->options, options)) return std::nullopt;
    return early->result.get();
}

update::UpdateSetup client_update_setup() {
    update::UpdateSetup setup;
    setup.check_url = UPDATE_CHECK_URL();
    setup.public_key_hex = publisher_key();
    setup.ca_file = env_value("JORVO_UPDATE_CA_FILE");
    setup.user_agent = IS_BETA_EDITION() ? "JorvoGoTest-Updater" : "JorvoGo-Updater";
    setup.running_version = std::string(APP_VERSION);
    setup.install_dir = _get_install_dir();
    setup.executable = running_executable();
    setup.data_dir = _get_app_data_dir();
    setup.home_dir = home_dir();
    setup.environment = env_name(env_settings().env);
    std::error_code ec;
    if (const fs::path helper = fetch_helper_path(); fs::is_regular_file(helper, ec)) {
        setup.fetch_record = [helper](const std::string& url, const update::FetchOptions& options) {
            if (auto early = take_early_record(url, options)) return std::move(*early);
            return fetch_text_in_helper(helper, url, options);
        };
    }
    if (App::update_setup_hook()) App::update_setup_hook()(setup);
    return setup;
}

}  // namespace

void App::begin_update_check_early() {
    update::UpdateSetup setup = client_update_setup();
    // Not while an update is being installed: the program then ends at once.
    if (setup.check_url.empty() || setup.public_key_hex.empty() || !setup.fetch_record ||
        boot::_is_update_in_progress()) {
        return;
    }
    // Just updated: the App skips the check, and the marker is its to take.
    const auto marker = update::read_marker(setup.data_dir);
    if (const auto it = marker.find("just_updated");
        it != marker.end() && it->is_boolean() && it->get<bool>()) {
        return;
    }
    auto early = std::make_shared<EarlyRecord>();
    early->url = update::record_url(setup);
    early->options = update::record_options(setup);
    auto promise = std::make_shared<std::promise<update::FetchResult>>();
    early->result = promise->get_future();
    // The helper itself, not setup.fetch_record: that one would look for this very answer.
    const bool started = run_in_background(
        [helper = fetch_helper_path(), url = early->url, options = early->options, promise] {
            promise->set_value(fetch_text_in_helper(helper, url, options));
        });
    if (!started) return;
    std::lock_guard lock(early_record_mutex);
    early_record = std::move(early);
}

update::UpdateSetup App::update_setup() const {
    return client_update_setup();
}

update::UpdateLog& App::update_log() {
    if (!_update_log) {
        _update_log =
            std::make_shared<update::UpdateLog>(update_setup().home_dir / "jorvo_update_log.txt");
    }
    return *_update_log;
}

bool App::_should_skip_update(const std::string& target) {
    const auto decision = update::should_skip_update(update::read_marker(_get_app_data_dir()),
                                                     target, update::now_seconds());
    if (decision.skip) update_log()(decision.log_line);
    return decision.skip;
}

void App::_record_attempt(const std::string& target) {
    const fs::path data = _get_app_data_dir();
    update::write_marker(
        data, update::record_attempt(update::read_marker(data), target, update::now_seconds()));
}

bool App::_check_for_update_background() {
    const update::UpdateSetup setup = update_setup();
    auto& log = update_log();
    // Decided at once (false): the caller shows the login window as part of the construction.
    if (update::take_just_updated_marker(setup.data_dir)) {
        log("Just updated (marker), skipping check");
        return false;
    }
    if (setup.check_url.empty()) {
        log("Update check disabled for this environment");
        return false;
    }
    if (setup.public_key_hex.empty()) {
        // Without the publisher's key nothing downloaded could be trusted.
        log("Update check disabled: no publisher key");
        return false;
    }
    _update_checking = true;
    auto post = ui_poster();
    auto shared_log = _update_log;
    const bool started = run_in_background([this, setup, post, shared_log] {
        update::CheckOutcome outcome = update::run_check(setup, *shared_log);
        // Runs only while this App exists: the poster drops calls after it is gone.
        post([this, outcome] { on_update_check_decided(outcome); });
    });
    if (!started) {
        _update_checking = false;
        log("Error: no worker for the update check");
    }
    return started;
}

void App::on_update_check_decided(const update::CheckOutcome& outcome) {
    _update_checking = false;
    auto& log = update_log();
    using Next = update::CheckOutcome::Next;
    if (outcome.next == Next::Refuse) {
        // The site answered with something not signed by the publisher or unfit to install:
        // nothing is offered, and the user is told instead of being left to wonder.
        show_error(root, qs(L("update_error_title")), qs(outcome.error),
                   [this] { show_login_after_check(); });
        return;
    }
    if (outcome.next == Next::Login) {
        show_login_after_check();
        return;
    }
    if (_should_skip_update(outcome.version)) {
        log("Update skipped (too many attempts)");
        show_login_after_check();
        return;
    }
    if (_update_dialog_shown) {
        log("Update dialog already shown, skipping");
        return;
    }
    _update_dialog_shown = true;
    log("Showing update prompt (アプリが進化しました)");
    _show_update_prompt(outcome);
}

void App::_show_update_prompt(const update::CheckOutcome& offer) {
    show_update_available_prompt(
        root, std::string(APP_VERSION), offer.version, [this, offer] { _do_update(offer); },
        [this] { show_login_after_check(); }, offer.large_note);
}

void App::_do_update(const update::CheckOutcome& offer) {
    auto& log = update_log();
    log("=== _do_update called ===", true);
    const update::UpdateSetup setup = update_setup();
    update::write_lock(setup.data_dir, update::now_seconds());
    _record_attempt(offer.version);
    // Linux has no separate splash program: the progress shows in a window of this process.
    log("status -> 更新を準備しています", true);
    auto progress = std::make_shared<UpdateProgress>(show_update_progress(root));
    progress->set_status("更新を準備しています");
    log("update progress -> in-app window", true);
    log("sys.executable: " + setup.executable.string(), true);
    log("app_dir: " + setup.install_dir.string(), true);

    auto post = ui_poster();
    auto shared_log = _update_log;
    const pid_t pid = ::getpid();
    const bool started = run_in_background([this, setup, offer, post, shared_log, progress, pid] {
        update::InstallHooks hooks;
        hooks.set_status = [post, progress](const std::string& text) {
            post([progress, text] { progress->set_status(text); });
        };
        update::InstallOutcome outcome = update::run_install(setup, offer, pid, hooks, *shared_log);
        post([this, outcome, progress] {
            if (outcome.ok) {
                _launch_update(*progress, outcome.script);
            } else {
                fail_update(*progress, outcome.error);
            }
        });
    });
    if (!started) fail_update(*progress, L("upd_err_launch", "no worker for the update"));
}

void App::fail_update(const UpdateProgress& progress, const std::string& error) {
    update::remove_lock(_get_app_data_dir());
    progress.close();
    show_error(root, qs(L("update_error_title")), qs(error), [this] { show_login_after_check(); });
}

void App::_launch_update(const UpdateProgress& progress, const fs::path& script) {
    auto& log = update_log();
    log("_launch_update called", true);
    progress.close();
    log("prog closed", true);
    _save_geometry();
    log("geometry saved before update", true);
    if (_update_launcher) {
        _update_launcher(script);
        return;
    }
    std::string error;
    if (update::launch_detached(script, error) < 0) {
        log("LAUNCH ERROR: " + error, true);
        // The script would have removed its folder; without it nobody will.
        std::error_code ignored;
        fs::remove_all(script.parent_path(), ignored);
        fail_update(progress, L("upd_err_launch", error));
        return;
    }
    log("batch launched, exiting process", true);
    // The engines never outlive the client; nothing else is cleaned up, as the script is
    // already waiting for this process to end.
    _offload_cleanup();
    _persona_solo_stop();
    ::_exit(0);
}

}  // namespace jorvo
