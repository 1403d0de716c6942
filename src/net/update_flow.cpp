/*
 * Decides whether an update is offered and prepares its installation. run_check fetches the signed
 * record, compares it with the running version and returns a CheckOutcome; run_install takes that
 * outcome, downloads and unpacks its archives in a private temporary folder and writes the script
 * that applies them. Trouble with the application archive ends run_install, while trouble with the
 * engine archive is only logged. The data folder links the steps through the marker, the lock path
 * and the engine version file.
 */
#include "net/update_flow.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "base/lang.h"
#include "net/update_archive.h"
#include "net/update_fetch.h"
#include "net/update_script.h"

namespace jorvo::update {

namespace fs = std::filesystem;

namespace {

// Joins with "&" when the address already has a query: "check?a=1" becomes
// "check?a=1&cb=1700000000". The value changes once a second, so caches see a new address.
std::string with_cache_buster(const std::string& url) {
    const auto seconds = static_cast<long long>(now_seconds());
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "cb=" + std::to_string(seconds);
}

FetchOptions options_for(const UpdateSetup& setup, double timeout_s, double deadline_s) {
    FetchOptions options;
    options.user_agent = setup.user_agent;
    options.ca_file = setup.ca_file;
    options.timeout_s = timeout_s;
    options.deadline_s = deadline_s;
    return options;
}

// What the user is told when a download fails, in the user's language.
std::string download_failure_text(const FetchResult& got) {
    // Only a disk problem shows its technical detail to the user. Refused addresses, HTTP error
    // statuses and connection trouble share the network text.
    switch (got.failure) {
        case FetchFailure::Timeout:
            return L("upd_err_timeout");
        case FetchFailure::TooLarge:
            return L("upd_err_too_large");
        case FetchFailure::Disk:
            return L("upd_err_disk", got.error);
        default:
            return L("upd_err_network");
    }
}

std::string record_problem_text(const OpenedRecord& opened) {
    switch (opened.problem) {
        case RecordProblem::NotSigned:
            return L("upd_rec_not_signed");
        case RecordProblem::BadSignature:
            return L("upd_rec_bad_signature");
        case RecordProblem::OtherEnvironment:
            return L("upd_rec_other_env");
        case RecordProblem::Expired:
            return L("upd_rec_expired");
        default:
            return L("upd_rec_invalid");
    }
}

struct Failure {
    std::string text;    // for the user
    std::string detail;  // for the log
};

// Downloads the archive to `file`, never more than the record announced, and checks it against
// its checksum; nullopt when both went well.
std::optional<Failure> fetch_checked(const UpdateSetup& setup, const ArchiveRef& archive,
                                     const fs::path& file, double timeout_s, double deadline_s,
                                     std::uint64_t& bytes) {
    FetchOptions options = options_for(setup, timeout_s, deadline_s);
    options.max_bytes = std::min(archive.size, MAX_ARCHIVE_BYTES);
    const auto got = download_file(archive.url, file, options);
    if (!got.ok) return Failure{download_failure_text(got), got.error};
    bytes = got.bytes;
    // The sum is taken from the file on disk, so it covers what was actually written. The texts
    // are compared exactly, so both must use the same letter case.
    if (sha256_file_hex(file) != archive.sha256) {
        std::error_code ignored;
        fs::remove(file, ignored);
        return Failure{L("upd_err_checksum", file.filename().string()),
                       "checksum mismatch: " + file.filename().string()};
    }
    return std::nullopt;
}

}  // namespace

std::string record_url(const UpdateSetup& setup) {
    return with_cache_buster(setup.check_url);
}

FetchOptions record_options(const UpdateSetup& setup) {
    // The same value serves as stall time-out and as deadline, so the check never waits longer for
    // a slow site than for a silent one.
    FetchOptions options = options_for(setup, setup.record_timeout_s, setup.record_timeout_s);
    options.headers = {{"Cache-Control", "no-cache, no-store"}, {"Pragma", "no-cache"}};
    return options;
}

// The outcome starts as Login, so a failed fetch returns without a message to the user. A record
// that fails to open leads to Refuse instead. Both returns come before the marker is touched.
CheckOutcome run_check(const UpdateSetup& setup, UpdateLog& log) {
    CheckOutcome outcome;
    log("=== Update check started ===");
    log("APP_VERSION: " + setup.running_version);
    log("URL: " + setup.check_url);
    const std::string url = record_url(setup);
    log("Fetching: " + url);
    const FetchOptions options = record_options(setup);
    // A fetch_record hook replaces fetch_text entirely; its answer goes through the same signature
    // check as one fetched here.
    const auto answer =
        setup.fetch_record ? setup.fetch_record(url, options) : fetch_text(url, options);
    if (!answer.ok) {
        log("Error: " + answer.error);
        return outcome;
    }
    const auto opened =
        open_signed_record(answer.body, setup.public_key_hex, setup.environment, now_seconds());
    if (!opened.record) {
        log("Error: " + opened.error);
        outcome.next = CheckOutcome::Next::Refuse;
        outcome.error = record_problem_text(opened);
        return outcome;
    }
    const VersionRecord& record = *opened.record;
    outcome.version = record.version;
    outcome.archive = record.download;
    // A delta fits only the version it was made from: a client at 1.2.0 offered a delta from 1.1.0
    // keeps the full archive.
    if (!record.delta.url.empty() && !record.delta_from.empty() &&
        record.delta_from == setup.running_version) {
        outcome.archive = record.delta;
        log("Using delta update (base=" + record.delta_from + ")");
    }
    if (!record.katago_version.empty()) {
        const std::string installed = installed_engine_version(setup.install_dir, setup.data_dir);
        // With no engine version on file there is nothing to compare, so the record's version is
        // noted as the baseline and no engine is offered. A later record with a different version
        // then counts as a change.
        if (installed.empty()) {
            std::error_code ignored;
            fs::create_directories(setup.data_dir, ignored);
            write_private_file(setup.data_dir / ENGINE_VERSION_FILE, record.katago_version, 0644);
            log("katago_version baseline: " + record.katago_version);
        } else if (installed != record.katago_version && !record.katago.url.empty()) {
            outcome.katago = record.katago;
            outcome.large_note = L("upd_large_note");
            log("katago_version changed: " + installed + " -> " + record.katago_version +
                " (large update)");
        }
    }
    const bool newer = _is_newer(record.version, setup.running_version);
    log("Remote version: " + record.version);
    log(std::string("Is newer: ") + (newer ? "True" : "False"));
    // The application version decides alone: an engine change without a newer application does not
    // lead to a prompt.
    if (!record.version.empty() && !outcome.archive.url.empty() && newer) {
        outcome.next = CheckOutcome::Next::Prompt;
        return outcome;
    }
    // Reached only when there is nothing to offer. The prompt path returns earlier and so keeps
    // the marker with its attempt count.
    delete_marker(setup.data_dir);
    log("No update needed");
    return outcome;
}

// Steps run from cheap to costly, and the marker comes last. The two lambdas work on the local
// outcome and temp by reference; fail returns a copy of the outcome, so each error path can return
// its result directly.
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
    const auto fail = [&](const std::string& text, const std::string& detail) {
        log("WORKER ERROR: " + text + (detail.empty() ? "" : " (" + detail + ")"), true);
        // Nothing of a failed attempt stays behind: the folder may hold hundreds of megabytes.
        std::error_code ignored;
        // temp is still empty when the folder check or the creation of the temporary folder fails,
        // and then there is nothing to remove.
        if (!temp.empty()) fs::remove_all(temp, ignored);
        outcome.error = text;
        outcome.detail = detail;
        return outcome;
    };
    // Asking for nothing that cannot be finished: a folder the user cannot write stops the
    // update before any download.
    if (std::string problem = install_folder_problem(setup.install_dir); !problem.empty()) {
        return fail(L("upd_err_folder", setup.install_dir.string()), problem);
    }
    temp = make_private_temp_dir(setup.temp_parent);
    if (temp.empty()) return fail(L("upd_err_temp"), "mkdtemp failed");
    const fs::path archive = temp / "update.zip";
    log("Downloading to: " + archive.string(), true);
    std::uint64_t bytes = 0;
    if (auto failure = fetch_checked(setup, offer.archive, archive, setup.archive_timeout_s,
                                     setup.archive_deadline_s, bytes)) {
        return fail(failure->text, failure->detail);
    }
    log("Downloaded: " + std::to_string(bytes) + " bytes", true);

    status("解凍中", true);
    // A folder of its own keeps update.zip and the engine files out of the listing that
    // choose_source_folder examines.
    const fs::path extracted = temp / "extracted";
    // No limits are passed, so the defaults apply: 100000 entries and 16 GiB unpacked.
    const auto unpacked = extract_archive(archive, extracted);
    if (!unpacked.ok) return fail(L("upd_err_unpack"), unpacked.error);
    log("ZIP entries: " + std::to_string(unpacked.entries), true);
    log("Extracted OK", true);
    const std::string exe_name = setup.executable.filename().string();
    const auto source = choose_source_folder(extracted, exe_name);
    log(source.log_line, true);
    std::error_code ec;
    // choose_source_folder falls back to the extracted folder without looking for the executable
    // there, so this test is what proves that the chosen folder holds it. The name comes from the
    // running client, so an archive with a renamed executable is refused.
    if (!fs::is_regular_file(source.folder / exe_name, ec)) {
        return fail(L("upd_err_no_exe", exe_name, source.folder.string()), {});
    }
    log("Source exe OK: " + (source.folder / exe_name).string(), true);
    status("インストール中", true);

    // Stays empty unless the engine was downloaded, verified and unpacked with the expected folder
    // inside.
    fs::path engine_source;
    if (!offer.katago.url.empty()) {
        // The engine is optional: without it the application still updates, and the next check
        // offers the engine again.
        status("AI基盤をダウンロード中", false);
        log("Downloading katago: " + offer.katago.url, true);
        std::uint64_t engine_bytes = 0;
        // Engine errors are collected here instead of going through fail, which would delete the
        // temporary folder together with the unpacked application.
        std::string error;
        if (auto failure =
                fetch_checked(setup, offer.katago, temp / "katago.zip", setup.engine_timeout_s,
                              setup.engine_deadline_s, engine_bytes)) {
            error = failure->detail;
        } else {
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
    // The script lies inside this folder and reads its sources from there, so the folder has to
    // survive a successful return.
    plan.work_dir = temp;
    const fs::path script = temp / "jorvo_update.sh";
    if (!write_private_file(script, update_script_text(plan), 0700)) {
        return fail(L("upd_err_script", script.string()), {});
    }
    log("Batch: " + script.string(), true);
    // Written only once the script exists, so a run that fails earlier does not announce an update
    // that never took place.
    write_marker(setup.data_dir, {{"just_updated", true}, {"version", offer.version}});
    outcome.ok = true;
    outcome.script = script;
    return outcome;
}

}  // namespace jorvo::update
