#include "net/update_flow.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "base/lang.h"
#include "net/update_archive.h"
#include "net/update_fetch.h"
#include "net/update_script.h"

namespace jorvo::update {

namespace fs = std::filesystem;

namespace {

std::string with_cache_buster(const std::string& url) {
    const auto seconds = static_cast<long long>(now_seconds());
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "cb=" + std::to_string(seconds);
}

FetchOptions options_for(const UpdateSetup& setup, double timeout_s) {
    FetchOptions options;
    options.user_agent = setup.user_agent;
    options.ca_file = setup.ca_file;
    options.timeout_s = timeout_s;
    return options;
}

// Downloads `url` to `file` and checks it against `sha256`; empty when both went well.
std::string fetch_checked(const UpdateSetup& setup, const std::string& url,
                          const std::string& sha256, const fs::path& file, double timeout_s,
                          std::uint64_t& bytes) {
    const auto got = download_file(url, file, options_for(setup, timeout_s));
    if (!got.ok) return "ダウンロードに失敗しました: " + got.error;
    bytes = got.bytes;
    if (sha256_file_hex(file) != sha256) {
        std::error_code ignored;
        fs::remove(file, ignored);
        return "ダウンロードしたファイルのチェックサムが一致しません: " + file.filename().string();
    }
    return {};
}

}  // namespace

CheckOutcome run_check(const UpdateSetup& setup, UpdateLog& log) {
    CheckOutcome outcome;
    log("=== Update check started ===");
    log("APP_VERSION: " + setup.running_version);
    log("URL: " + setup.check_url);
    const std::string url = with_cache_buster(setup.check_url);
    log("Fetching: " + url);
    FetchOptions options = options_for(setup, setup.record_timeout_s);
    options.headers = {{"Cache-Control", "no-cache, no-store"}, {"Pragma", "no-cache"}};
    const auto answer = fetch_text(url, options);
    if (!answer.ok) {
        log("Error: " + answer.error);
        return outcome;
    }
    const auto opened = open_signed_record(answer.body, setup.public_key_hex);
    if (!opened.record) {
        log("Error: " + opened.error);
        outcome.next = CheckOutcome::Next::Refuse;
        outcome.error = opened.error;
        return outcome;
    }
    const VersionRecord& record = *opened.record;
    outcome.version = record.version;
    outcome.archive_url = record.download_url;
    outcome.archive_sha256 = record.download_sha256;
    if (!record.delta_url.empty() && !record.delta_from.empty() &&
        record.delta_from == setup.running_version) {
        outcome.archive_url = record.delta_url;
        outcome.archive_sha256 = record.delta_sha256;
        log("Using delta update (base=" + record.delta_from + ")");
    }
    if (!record.katago_version.empty()) {
        const std::string installed = installed_engine_version(setup.install_dir, setup.data_dir);
        if (installed.empty()) {
            std::error_code ignored;
            fs::create_directories(setup.data_dir, ignored);
            write_private_file(setup.data_dir / ENGINE_VERSION_FILE, record.katago_version, 0644);
            log("katago_version baseline: " + record.katago_version);
        } else if (installed != record.katago_version && !record.katago_url.empty()) {
            outcome.katago_url = record.katago_url;
            outcome.katago_sha256 = record.katago_sha256;
            outcome.large_note = L("upd_large_note");
            log("katago_version changed: " + installed + " -> " + record.katago_version +
                " (large update)");
        }
    }
    const bool newer = _is_newer(record.version, setup.running_version);
    log("Remote version: " + record.version);
    log(std::string("Is newer: ") + (newer ? "True" : "False"));
    if (!record.version.empty() && !outcome.archive_url.empty() && newer) {
        outcome.next = CheckOutcome::Next::Prompt;
        return outcome;
    }
    delete_marker(setup.data_dir);
    log("No update needed");
    return outcome;
}

InstallOutcome run_install(const UpdateSetup& setup, const CheckOutcome& offer, pid_t client_pid,
                           const InstallHooks& hooks, UpdateLog& log) {
    InstallOutcome outcome;
    fs::path temp;
    const auto status = [&](const std::string& text, bool pause) {
        if (hooks.set_status) hooks.set_status(text);
        log("status -> " + text, true);
        if (pause && hooks.pause_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(hooks.pause_ms));
        }
    };
    const auto fail = [&](const std::string& error) {
        log("WORKER ERROR: " + error, true);
        std::error_code ignored;
        if (!temp.empty()) fs::remove_all(temp, ignored);
        outcome.error = error;
        return outcome;
    };
    // Asking for nothing that cannot be finished: a folder the user cannot write stops the
    // update before any download.
    if (std::string problem = install_folder_problem(setup.install_dir); !problem.empty()) {
        return fail(problem);
    }
    temp = make_private_temp_dir();
    if (temp.empty()) return fail("一時フォルダを作成できません");
    const fs::path archive = temp / "update.zip";
    log("Downloading to: " + archive.string(), true);
    std::uint64_t bytes = 0;
    if (std::string error = fetch_checked(setup, offer.archive_url, offer.archive_sha256, archive,
                                          setup.archive_timeout_s, bytes);
        !error.empty()) {
        return fail(error);
    }
    log("Downloaded: " + std::to_string(bytes) + " bytes", true);

    status("解凍中", true);
    const fs::path extracted = temp / "extracted";
    const auto unpacked = extract_archive(archive, extracted);
    if (!unpacked.ok) return fail(unpacked.error);
    log("ZIP entries: " + std::to_string(unpacked.entries), true);
    log("Extracted OK", true);
    const std::string exe_name = setup.executable.filename().string();
    const auto source = choose_source_folder(extracted, exe_name);
    log(source.log_line, true);
    std::error_code ec;
    if (!fs::is_regular_file(source.folder / exe_name, ec)) {
        return fail("コピー元に " + exe_name + " が見つかりません: " + source.folder.string());
    }
    log("Source exe OK: " + (source.folder / exe_name).string(), true);
    status("インストール中", true);

    fs::path engine_source;
    if (!offer.katago_url.empty()) {
        // The engine is optional: without it the application still updates, and the next check
        // offers the engine again.
        status("AI基盤をダウンロード中", false);
        log("Downloading katago: " + offer.katago_url, true);
        std::uint64_t engine_bytes = 0;
        std::string error =
            fetch_checked(setup, offer.katago_url, offer.katago_sha256, temp / "katago.zip",
                          setup.engine_timeout_s, engine_bytes);
        if (error.empty()) {
            log("katago.zip: " + std::to_string(engine_bytes) + " bytes", true);
            status("AI基盤を展開中", false);
            const auto engine = extract_archive(temp / "katago.zip", temp / "katago_extracted");
            if (!engine.ok) {
                error = engine.error;
            } else if (fs::is_directory(temp / "katago_extracted" / "katago", ec)) {
                engine_source = temp / "katago_extracted" / "katago";
                log("katago extract OK: " + engine_source.string(), true);
            } else {
                log("katago.zip has no katago/ dir; skip katago swap", true);
            }
        }
        if (!error.empty()) log("katago download/extract failed: " + error, true);
    }

    status("更新を適用しています", true);
    ScriptPlan plan;
    plan.source = source.folder;
    plan.install_dir = setup.install_dir;
    plan.executable = setup.executable;
    plan.engine_source = engine_source;
    plan.log_file = setup.home_dir / "jorvo_update_batch.log";
    plan.lock_file = setup.data_dir / LOCK_FILE;
    plan.client_pid = client_pid;
    const fs::path script = temp / "jorvo_update.sh";
    if (!write_private_file(script, update_script_text(plan), 0700)) {
        return fail("更新スクリプトを書き込めません: " + script.string());
    }
    log("Batch: " + script.string(), true);
    write_marker(setup.data_dir, {{"just_updated", true}, {"version", offer.version}});
    outcome.ok = true;
    outcome.script = script;
    return outcome;
}

}  // namespace jorvo::update
