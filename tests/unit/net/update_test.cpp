// The updater below the windows: version order, the attempt limit, and whole updates from a
// local HTTPS release site into a temporary install tree, including everything it must refuse.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/lang.h"
#include "net/update_archive.h"
#include "net/update_flow.h"
#include "net/update_marker.h"
#include "net/update_record.h"
#include "net/update_script.h"
#include "release_site.h"
#include "test_files.h"

namespace jorvo::update {
namespace {

namespace fs = std::filesystem;
using testing::read_whole_file;
using testing::ReleaseSite;
using testing::stub_client;
using testing::TempDir;
using testing::write_whole_file;

TEST(UpdateVersionTest, NewerFollowsTheNumbersNotTheText) {
    struct Case {
        const char* remote;
        const char* current;
        bool newer;
    };
    // Parts are compared as numbers: 10 is above 9, although as text "1.2.10" sorts before
    // "1.2.9". With an equal beginning the longer version is newer, and spaces around it are
    // ignored. A remote version that cannot be read is never newer, while a current version that
    // cannot be read gives way to a readable remote one.
    const Case cases[] = {
        {"1.2.10", "1.2.9", true},
        {"1.2.9", "1.2.10", false},
        {"1.2.633.1", "1.2.633", true},
        {"1.2.633", "1.2.633.1", false},
        {"1.2.633", "1.2.633", false},
        {" 2.0 ", "1.9.9", true},
        {"1.3-beta", "0.1", false},
        {"1..3", "0.1", false},
        {"", "1.0", false},
        {"1.0", "1.3-beta", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_is_newer(c.remote, c.current), c.newer) << c.remote << " vs " << c.current;
    }
}

TEST(UpdateMarkerTest, ThreeAttemptsWithinTenMinutesStopTheOffer) {
    nlohmann::json marker = nlohmann::json::object();
    const double t0 = 1'000'000;
    // record_attempt returns a new marker and leaves its argument alone, so the result must be
    // stored. After the loop the marker holds three attempts, the last at t0 + 2.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(should_skip_update(marker, "1.3", t0 + i).skip) << "attempt " << i;
        marker = record_attempt(marker, "1.3", t0 + i);
    }
    // The window is counted from the last attempt, not the first, and its end belongs to it: 600
    // seconds after t0 + 2 the offer is still held back, at 601 it is made again.
    const auto skip = should_skip_update(marker, "1.3", t0 + 2 + 600);
    EXPECT_TRUE(skip.skip);
    EXPECT_EQ(skip.log_line, "SKIP: v1.3 attempted 3 times in 600s");
    EXPECT_FALSE(should_skip_update(marker, "1.3", t0 + 2 + 601).skip);  // the window has passed
    EXPECT_FALSE(should_skip_update(marker, "1.4", t0 + 3).skip);        // another version

    // An attempt after the window starts counting again; another version starts afresh.
    EXPECT_EQ(record_attempt(marker, "1.3", t0 + 2 + 601)["attempts"], 1);
    // These calls all start from the same marker with three attempts: another version gives 1, the
    // same version inside the window gives 4.
    EXPECT_EQ(record_attempt(marker, "1.4", t0 + 3)["attempts"], 1);
    EXPECT_EQ(record_attempt(marker, "1.3", t0 + 3)["attempts"], 4);

    TempDir data;
    // A damaged marker reads as an empty object, the same as no attempts at all, so it can neither
    // block updates nor pass for a finished one.
    write_whole_file(data.path() / MARKER_FILE, "{not json");
    EXPECT_EQ(read_marker(data.path()), nlohmann::json::object());
    EXPECT_FALSE(take_just_updated_marker(data.path()));
}

// An installation of version 1.2.633 with its engine, and the newer build staged for release.
struct UpdateFixture : ::testing::Test {
    // Declared first because the paths below are built from it. Members are destroyed in reverse
    // order, so the site goes before the folder does.
    TempDir work;
    fs::path install = work.path() / "install";
    fs::path data = work.path() / "data";
    fs::path home = work.path() / "home";
    fs::path staged = work.path() / "staged";
    fs::path engine = work.path() / "engine";
    fs::path temp = work.path() / "tmp";  // the installer's folders go here
    ReleaseSite site;

    void SetUp() override {
        for (const auto& dir : {install / "katago", data, home, staged / "sounds", engine, temp}) {
            fs::create_directories(dir);
        }
        // The stubs differ in their text, which lets a test tell from the content alone which
        // client is in place.
        write_executable(install / "jorvo_go", stub_client("old"));
        write_whole_file(install / "katago" / "katago_version.txt", "1.0\n");
        write_whole_file(install / "katago" / "katago", "old engine");
        // No release contains this file. It must survive, which shows that an update copies over
        // the folder and does not replace it.
        write_whole_file(install / "keep.txt", "user file");
        // The second argument is the version this client reports when asked; the release tool
        // compares it with the version it is to stamp.
        write_executable(staged / "jorvo_go", stub_client("new 1.2.634", "1.2.634"));
        write_whole_file(staged / "sounds" / "stone.wav", "new sound");
        write_whole_file(engine / "katago", "new engine");
        write_whole_file(engine / "katago_version.txt", "2.0");
    }

    // fs::permissions replaces the whole mode here, giving 0744 whatever the umask was when the
    // file was written.
    static void write_executable(const fs::path& file, const std::string& text) {
        write_whole_file(file, text);
        fs::permissions(file,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }

    // The setup of a client that accepts what the site publishes: the site's own key and
    // certificate, and a running version one step behind the staged one. Tests change single
    // fields of the copy they get.
    UpdateSetup setup() const {
        UpdateSetup s;
        s.check_url = site.url("/version.json");
        s.public_key_hex = site.public_key();
        s.ca_file = site.ca_file();
        s.running_version = "1.2.633";
        s.install_dir = install;
        s.executable = install / "jorvo_go";
        s.data_dir = data;
        s.home_dir = home;
        // Having the installer work below this folder and not in the system's temporary one is
        // what lets leftover_folders count its folders and nobody else's.
        s.temp_parent = temp;
        return s;
    }

    // Check and, when something is offered, install, as the client does after "update".
    std::pair<CheckOutcome, InstallOutcome> attempt(const UpdateSetup& s) {
        UpdateLog log(home / "jorvo_update_log.txt");
        CheckOutcome offer = run_check(s, log);
        InstallOutcome installed;
        // Any other outcome leaves installed as it was constructed, with ok false and no script,
        // so callers can check it in either case.
        if (offer.next == CheckOutcome::Next::Prompt) {
            // The process to wait for is the test itself. That is harmless because the script is
            // only written here and not launched.
            installed = run_install(s, offer, ::getpid(), InstallHooks{{}, 0}, log);
        }
        return {offer, installed};
    }

    // The installer's folders still there.
    std::size_t leftover_folders() const {
        // Counts direct children only, so an installer folder counts as one however much it holds.
        // The distance is signed, hence the cast.
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(temp), fs::directory_iterator()));
    }

    // Every file of the installation with its content.
    std::map<std::string, std::string> install_snapshot() const {
        // Keyed by the path relative to the installation and compared by content. Empty folders
        // and file modes are not part of it, so a test that cares about modes must check them
        // itself.
        std::map<std::string, std::string> files;
        for (const auto& item : fs::recursive_directory_iterator(install)) {
            if (item.is_regular_file()) {
                files[fs::relative(item.path(), install).string()] = read_whole_file(item.path());
            }
        }
        return files;
    }
};

// The hand-over: the script waits for the client, replaces the files, starts the new client,
// and the next start finds the marker and skips its check once.
TEST_F(UpdateFixture, SignedReleaseIsInstalledByTheScriptAndTheClientRestarts) {
    site.publish(staged, "1.2.634", engine, "2.0");
    std::vector<std::string> statuses;
    UpdateLog log(home / "jorvo_update_log.txt");
    const auto offer = run_check(setup(), log);
    ASSERT_EQ(offer.next, CheckOutcome::Next::Prompt) << read_whole_file(log.file());
    EXPECT_EQ(offer.version, "1.2.634");
    EXPECT_FALSE(offer.large_note.empty());  // the engine changes from 1.0 to 2.0
    const auto request = site.requested_paths();
    ASSERT_FALSE(request.empty());

    // The client that the script waits for: a process that ends when the test says so.
    const pid_t client = ::fork();
    // The child does nothing but wait for a signal. It leaves with _exit, so that it never runs
    // the exit handlers or destructors of the test process it was copied from.
    if (client == 0) {
        ::pause();
        ::_exit(0);
    }
    const auto installed = run_install(
        setup(), offer, client,
        InstallHooks{[&](const std::string& text) { statuses.push_back(text); }, 0}, log);
    ASSERT_TRUE(installed.ok) << installed.error;
    // In order: unpacking, installing, downloading the AI engine, unpacking it, applying the
    // update. The comparison is exact, so it fixes both the sequence and the Japanese wording, and
    // the engine is seen to be fetched only after the client's archive has been unpacked.
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"解凍中", "インストール中", "AI基盤をダウンロード中",
                                        "AI基盤を展開中", "更新を適用しています"}));
    struct stat info {};
    ASSERT_EQ(::stat(installed.script.c_str(), &info), 0);
    // The mask leaves only the permission bits and removes the file type. Script and folder belong
    // to the owner alone, as the script later runs with the user's rights and must not be changed
    // by another account in between.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(installed.script.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(install_snapshot().at("jorvo_go"), stub_client("old"));  // nothing touched yet

    // Stands for the lock of the running client, which the script has to remove so that the new
    // client can start.
    write_whole_file(data / LOCK_FILE, "1");
    std::string error;
    // The order of the next steps matters. The script starts while the client still lives, so that
    // it really has to wait; then the client is ended and also reaped, because an ended child that
    // nobody has waited for keeps its process number and would still look alive.
    const pid_t script = launch_detached(installed.script, error);
    ASSERT_GT(script, 0) << error;
    ::kill(client, SIGTERM);
    ::waitpid(client, nullptr, 0);
    int status = 0;
    // Detached or not, the script is a direct child of the test, so its exit status can be
    // collected. From here on its work is complete, except for what the new client does by itself.
    ASSERT_EQ(::waitpid(script, &status, 0), script);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The log lies in the home folder, outside the installer's folder, and so outlives the
    // script's clean-up.
    const std::string batch_log = read_whole_file(home / "jorvo_update_batch.log");
    // The downloads and unpacked trees went with the script.
    EXPECT_FALSE(fs::exists(installed.script.parent_path()));
    EXPECT_EQ(leftover_folders(), 0u);
    // Each line is looked for by itself. Their order in the log is not checked.
    for (const char* line :
         {"=== Update batch start ===", "copy KATAGO done (exit=0)", "copy OK (exit=0)",
          "Verified: exe exists", "App restarted", "removed ", "=== Update batch end ==="}) {
        EXPECT_NE(batch_log.find(line), std::string::npos) << line << "\n" << batch_log;
    }
    const auto files = install_snapshot();
    EXPECT_EQ(files.at("jorvo_go"), stub_client("new 1.2.634", "1.2.634"));
    EXPECT_EQ(files.at("sounds/stone.wav"), "new sound");
    EXPECT_EQ(files.at("katago/katago"), "new engine");
    EXPECT_EQ(files.at("keep.txt"), "user file");
    EXPECT_EQ(::access((install / "jorvo_go").c_str(), X_OK), 0);
    // The staged engine was written without the executable bit being set, unlike the client, so it
    // must gain the bit during the update.
    EXPECT_EQ(::access((install / "katago" / "katago").c_str(), X_OK), 0);
    EXPECT_FALSE(fs::exists(data / LOCK_FILE));

    // The new client was started detached; it leaves its mark as it runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The script may end before the client it started has written its file, so the test looks
    // every 20 milliseconds and gives up after 30 seconds. The steady clock keeps this limit even
    // if the system time is changed.
    while (!fs::exists(install / "started.txt") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(read_whole_file(install / "started.txt"), "new 1.2.634\n");

    // Taking the marker also deletes it. The first start after an update therefore skips its
    // check, and the one after that checks as usual.
    EXPECT_TRUE(take_just_updated_marker(data));
    EXPECT_FALSE(take_just_updated_marker(data));  // once only
    EXPECT_FALSE(fs::exists(data / MARKER_FILE));
}

TEST_F(UpdateFixture, EngineBaselineIsRecordedWhenNoneIsInstalled) {
    // The engine itself stays; only the file that names its version goes. With nothing to compare,
    // no engine download is offered, and the release's engine version is noted in the data folder
    // as the starting point for later comparisons.
    fs::remove(install / "katago" / "katago_version.txt");
    site.publish(staged, "1.2.634", engine, "2.0");
    const auto [offer, installed] = attempt(setup());
    ASSERT_EQ(offer.next, CheckOutcome::Next::Prompt);
    EXPECT_TRUE(offer.katago.url.empty());
    EXPECT_TRUE(offer.large_note.empty());
    EXPECT_EQ(read_whole_file(data / ENGINE_VERSION_FILE), "2.0");
}

TEST_F(UpdateFixture, NothingNewerLeadsToLoginAndClearsTheMarker) {
    write_executable(staged / "jorvo_go", stub_client("same", "1.2.633"));
    site.publish(staged, "1.2.633");
    // A marker left by earlier attempts at the version that is now running. It has served its
    // purpose, so the check must remove it and not count it against a later release.
    write_marker(data, {{"version", "1.2.633"}, {"attempts", 2}, {"last_ts", 1}});
    const auto [offer, installed] = attempt(setup());
    EXPECT_EQ(offer.next, CheckOutcome::Next::Login);
    EXPECT_FALSE(fs::exists(data / MARKER_FILE));
}

TEST_F(UpdateFixture, DeltaArchiveOnlyFromItsBaseVersion) {
    for (const std::string base : {"1.2.633", "1.2.600"}) {
        SCOPED_TRACE(base);
        // Only the check runs in this test, so the archives named here need not exist on the site.
        // The two checksums are made of different letters to show which one was picked.
        site.put("/version.json", site.sign({{"version", "1.2.634"},
                                             {"download_url", site.url("/full.zip")},
                                             {"download_sha256", std::string(64, 'a')},
                                             {"delta_from", base},
                                             {"delta_url", site.url("/delta.zip")},
                                             {"delta_sha256", std::string(64, 'b')}}));
        UpdateLog log(home / "jorvo_update_log.txt");
        const auto offer = run_check(setup(), log);
        ASSERT_EQ(offer.next, CheckOutcome::Next::Prompt);
        // A delta fits only the version it was made from. The client runs 1.2.633, so a delta from
        // 1.2.600 is passed over for the full archive. Address and checksum must change together,
        // or the download would be compared with the wrong sum.
        const bool delta = base == "1.2.633";
        EXPECT_EQ(offer.archive.url, site.url(delta ? "/delta.zip" : "/full.zip"));
        EXPECT_EQ(offer.archive.sha256, std::string(64, delta ? 'b' : 'a'));
    }
}

TEST(UpdateSourceTest, InnerFolderOnlyWhenItHoldsTheExecutable) {
    TempDir dir;
    // Builds a small tree of one-letter files below its own root. The parent folder is made for
    // each file, so the lists need not name folders.
    const auto tree = [&](const std::string& name, const std::vector<std::string>& files) {
        const fs::path root = dir.path() / name;
        for (const auto& file : files) {
            fs::create_directories((root / file).parent_path());
            write_whole_file(root / file, "x");
        }
        return root;
    };
    // In the first tree jorvo_go is a folder that holds a program of the same name; in the second
    // it is the program itself, so the name alone must not be taken for a folder to descend into.
    // The third has a single folder without the program.
    const fs::path inner =
        tree("inner", {"jorvo_go/jorvo_go", "jorvo_go/sounds/a.wav", "notes.txt"});
    const fs::path flat = tree("flat", {"jorvo_go", "sounds/a.wav"});
    const fs::path no_exe = tree("no_exe", {"app/other"});
    EXPECT_EQ(choose_source_folder(inner, "jorvo_go").folder, inner / "jorvo_go");
    EXPECT_EQ(choose_source_folder(flat, "jorvo_go").folder, flat);
    // Without the executable the outer folder is kept and the reason goes to the log line; this
    // step reports no error of its own.
    EXPECT_EQ(choose_source_folder(no_exe, "jorvo_go").folder, no_exe);
    EXPECT_EQ(choose_source_folder(no_exe, "jorvo_go").log_line,
              "Inner dir has no exe, keeping: " + no_exe.string());
}

// An archive may unpack to no more entries and bytes than allowed, whatever it says of itself.
TEST(UpdateArchiveTest, UnpackingStopsAtItsLimits) {
    TempDir dir;
    const fs::path zip = dir.path() / "a.zip";
    // Two entries of 600 bytes, 1200 in all, so that each limit can be set right at its edge.
    ASSERT_EQ(release::write_zip(zip, {{"a/one", std::string(600, 'x'), 0644},
                                       {"a/two", std::string(600, 'y'), 0644}}),
              "");
    // The limits are the number of entries and then the total of unpacked bytes. Both may be
    // reached exactly: two entries with 1200 bytes still pass.
    EXPECT_TRUE(extract_archive(zip, dir.path() / "whole", {2, 1200}).ok);
    // The byte limit is far above what is needed (1 MiB), so only the number of entries can be the
    // cause.
    const auto too_many = extract_archive(zip, dir.path() / "many", {1, 1u << 20});
    EXPECT_FALSE(too_many.ok);
    EXPECT_NE(too_many.error.find("entries"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "many" / "a"));  // refused before writing
    // One byte short of the total. Each entry alone would fit, so the sizes must be added up
    // across entries.
    const auto too_big = extract_archive(zip, dir.path() / "big", {2, 1199});
    EXPECT_FALSE(too_big.ok);
    EXPECT_NE(too_big.error.find("more than allowed"), std::string::npos);
}

// Each way a release can fail its checks: the update stops with an error in the user's language
// (or, for a site that cannot be trusted at all, quietly at the check), the installation is
// exactly as before and the installer's folder is gone.
TEST_F(UpdateFixture, RefusedReleasesInstallNothing) {
    // A well-formed certificate for the right host name, but not the one the site uses. The
    // connection therefore fails for want of trust and not because the name differs.
    const fs::path other_ca = work.path() / "other_ca.pem";
    write_whole_file(other_ca, testing::make_self_signed_identity("localhost").certificate_pem);
    const std::string good_archive = "/releases/jorvo_go_1.2.634.zip";
    // Cut to whole seconds, so that the times put into the records are integers.
    const auto now = static_cast<long long>(now_seconds());

    // Re-signs the published record with `fields` changed (null removes a field).
    const auto resign = [&](const nlohmann::json& fields) {
        // The published file is JSON whose "record" field is itself JSON held as a string. It is
        // parsed twice to reach the fields, and the changed record must be signed again, since the
        // old signature no longer fits the new text.
        nlohmann::json record = nlohmann::json::parse(
            nlohmann::json::parse(site.file("/version.json"))["record"].get<std::string>());
        for (const auto& [key, value] : fields.items()) record[key] = value;
        site.put("/version.json", site.sign(record));
    };
    // Replaces the published archive by `entries` under a correctly signed record.
    const auto serve_archive = [&](const std::vector<release::ZipEntry>& entries) {
        const fs::path zip = work.path() / "crafted.zip";
        // A failed ASSERT leaves only this lambda, not the test. The case then goes on with the
        // archive published before and fails at its own checks.
        ASSERT_EQ(release::write_zip(zip, entries), "");
        site.put(good_archive, read_whole_file(zip));
        // Checksum and size are made to fit the crafted archive. It passes both comparisons, so
        // what stops it must be its content.
        resign({{"download_sha256", release::file_sha256(zip)},
                {"download_size", fs::file_size(zip)}});
    };
    // The content differs from the installed client's, so a stray copy would show in the snapshot.
    const auto exe = [](const std::string& name) {
        return release::ZipEntry{name, stub_client("evil"), 0755};
    };

    struct Case {
        const char* name;
        // Runs after the release is published and before the check. It may change the client's
        // setup, the site, or both.
        std::function<void(UpdateSetup&)> arrange;
        CheckOutcome::Next check;  // where the update stops
        std::string error;         // part of what the user is told (Refuse, or a stopped install)
        const char* detail = "";   // part of the cause the log gets
    };
    const Case cases[] = {
        {"certificate that fails verification",
         [&](UpdateSetup& s) { s.ca_file = other_ca.string(); }, CheckOutcome::Next::Login, ""},
        {"plain http record address",
         [&](UpdateSetup& s) {
             s.check_url = "http://localhost:" +
                           site.url("").substr(std::string("https://localhost:").size()) +
                           "/version.json";
         },
         CheckOutcome::Next::Login, ""},
        // A site that sends a byte now and then is never slow enough to be given up for
        // stalling: only the deadline ends it (without one each would take over a minute).
        {"record trickled past the check's deadline",
         [&](UpdateSetup& s) {
             // With 100 milliseconds between sends, only about ten fit into this one second.
             s.record_timeout_s = 1;
             site.trickle("/version.json", site.file("/version.json"),
                          std::chrono::milliseconds(100));
         },
         CheckOutcome::Next::Login, ""},
        {"archive trickled past the download's deadline",
         [&](UpdateSetup& s) {
             // The record is served at normal speed, so the check still offers the update and the
             // time runs out during the download.
             s.archive_deadline_s = 1;
             site.trickle(good_archive, site.file(good_archive), std::chrono::milliseconds(100));
         },
         CheckOutcome::Next::Prompt, L("upd_err_timeout"), "timed out"},
        {"archive larger than its record says",
         [&](UpdateSetup&) {
             // The archive is intact and one byte longer than the signed size. The client must
             // hold to the record and not to what the site sends.
             resign({{"download_size", site.file(good_archive).size() - 1}});
         },
         CheckOutcome::Next::Prompt, L("upd_err_too_large"), "larger than"},
        {"record naming an archive above any allowed size",
         [&](UpdateSetup&) {
             // One byte above the client's own limit. A valid signature does not lift it, and the
             // refusal comes at the check, before anything is downloaded.
             resign({{"download_size", MAX_ARCHIVE_BYTES + 1}});
         },
         CheckOutcome::Next::Refuse, L("upd_rec_invalid")},
        {"record naming no archive size",
         [&](UpdateSetup&) {
             resign({{"download_size", nullptr}});
         },
         CheckOutcome::Next::Refuse, L("upd_rec_invalid")},
        {"expired record served again",
         [&](UpdateSetup&) {
             // Signed with the right key but over for one second. Without this check a site could
             // go on serving an old release that was once valid.
             resign({{"issued_at", now - 7200}, {"expires_at", now - 1}});
         },
         CheckOutcome::Next::Refuse, L("upd_rec_expired")},
        {"record without an expiry",
         [&](UpdateSetup&) {
             resign({{"expires_at", nullptr}});
         },
         CheckOutcome::Next::Refuse, L("upd_rec_invalid")},
        {"staging record at the production address",
         [&](UpdateSetup&) {
             // The signature is good here too, so the refusal rests on the edition alone: setup()
             // leaves the client at its default, which is not staging.
             resign({{"environment", "staging"}});
         },
         CheckOutcome::Next::Refuse, L("upd_rec_other_env")},
        {"record naming no environment",
         [&](UpdateSetup&) {
             resign({{"environment", nullptr}});
         },
         CheckOutcome::Next::Refuse, L("upd_rec_other_env")},
        {"archive redirected to plain http",
         [&](UpdateSetup&) {
             // The record names an https address and passes the check. The change of scheme
             // appears only during the download, so redirects must be held to the same rule as the
             // first address.
             site.redirect(good_archive, "http://localhost:1/jorvo_go_1.2.634.zip");
         },
         CheckOutcome::Next::Prompt, L("upd_err_network")},
        {"record naming a plain http archive",
         [&](UpdateSetup&) {
             resign({{"download_url", "http://localhost/a.zip"}});
         },
         CheckOutcome::Next::Refuse, L("upd_rec_invalid")},
        {"bad checksum",
         [&](UpdateSetup&) {
             // The signed sum does not fit the archive the site serves, so the update is offered,
             // the download completes and the comparison stops it.
             resign({{"download_sha256", std::string(64, '0')}});
         },
         CheckOutcome::Next::Prompt, L("upd_err_checksum", "update.zip"), "checksum"},
        {"bad signature",
         [&](UpdateSetup&) {
             // The signature is valid in itself, but made with a key that does not match the
             // public key the client holds.
             const auto stranger = release::make_key_pair();
             site.put("/version.json",
                      release::sign_record({{"version", "1.2.634"},
                                            {"download_url", site.url(good_archive)},
                                            {"download_sha256", std::string(64, '0')}},
                                           stranger.secret_hex));
         },
         CheckOutcome::Next::Refuse, L("upd_rec_bad_signature")},
        {"unsigned record",
         [&](UpdateSetup&) {
             site.put("/version.json", R"({"version": "1.2.634", "download_url": "x"})");
         },
         CheckOutcome::Next::Refuse, L("upd_rec_not_signed")},
        {"archive escaping its folder",
         [&](UpdateSetup&) {
             // The name goes into jorvo_go, back to the unpacking folder and then one level above
             // it. A good executable comes first, so the archive is refused for this single entry.
             serve_archive({exe("jorvo_go/jorvo_go"), {"jorvo_go/../../escaped.txt", "x", 0644}});
         },
         CheckOutcome::Next::Prompt, L("upd_err_unpack"), "outside its folder"},
        {"symbolic link entry",
         [&](UpdateSetup&) {
             // The last field marks the entry as a link, and its content is the target. The target
             // lies outside the folder, so a later copy that followed the link would pick up a
             // file that is not part of the release.
             serve_archive(
                 {exe("jorvo_go/jorvo_go"), {"jorvo_go/link", "/etc/passwd", 0777, true}});
         },
         CheckOutcome::Next::Prompt, L("upd_err_unpack"), "symbolic link"},
        {"missing executable",
         [&](UpdateSetup&) { serve_archive({exe("jorvo_go/other_program")}); },
         CheckOutcome::Next::Prompt, L("upd_err_no_exe", "jorvo_go", "")},
        // Tests may run as root, who can write to any folder; a folder below a plain file cannot
        // be written by anyone.
        {"install folder not writable",
         [&](UpdateSetup& s) {
             write_whole_file(work.path() / "plain_file", "");
             s.install_dir = work.path() / "plain_file" / "install";
         },
         CheckOutcome::Next::Prompt, L("upd_err_folder", "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Publishing anew puts back the record and the archive that the case before has changed.
        // The installation is not rebuilt between cases, which works because each one must leave
        // it untouched.
        site.publish(staged, "1.2.634");
        const auto before = install_snapshot();
        UpdateSetup s = setup();
        c.arrange(s);
        // The site's log grows over all cases. This mark lets the check at the end of the loop
        // count the requests of the present case only.
        const std::size_t requests_before = site.requested_paths().size();
        const auto started = std::chrono::steady_clock::now();
        UpdateLog log(home / "jorvo_update_log.txt");
        const CheckOutcome offer = run_check(s, log);
        InstallOutcome installed;
        if (offer.next == CheckOutcome::Next::Prompt) {
            installed = run_install(s, offer, ::getpid(), InstallHooks{{}, 0}, log);
        }
        // Well above the one-second deadlines of the trickled cases, and well below the minute and
        // more that they would take without a deadline.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_EQ(offer.next, c.check);
        EXPECT_FALSE(installed.ok);
        EXPECT_TRUE(installed.script.empty());
        // A refusal at the check has its message in the offer, a stopped installation in the
        // install outcome.
        const std::string& told =
            offer.next == CheckOutcome::Next::Refuse ? offer.error : installed.error;
        EXPECT_NE(told.find(c.error), std::string::npos) << told;
        EXPECT_NE(installed.detail.find(c.detail), std::string::npos) << installed.detail;
        EXPECT_EQ(install_snapshot(), before);
        EXPECT_EQ(leftover_folders(), 0u);
        // The place the climbing entry would reach if it were unpacked two levels below the work
        // folder.
        EXPECT_FALSE(fs::exists(work.path() / "escaped.txt"));
        // This mark makes the next start skip its check, so a refused update must not set it, or
        // the following start would miss a good release.
        EXPECT_FALSE(read_marker(data).contains("just_updated"));
        // Only the case with the folder that cannot be written changes install_dir, so this picks
        // it out without comparing names.
        if (s.install_dir != install) {
            // Stopped before downloading anything: only the record was fetched.
            const auto paths = site.requested_paths();
            EXPECT_EQ(std::count(paths.begin() + static_cast<long>(requests_before), paths.end(),
                                 good_archive),
                      0);
        }
    }
}

// Records are read as the release tool writes them, for the client's own edition, whatever the
// letter case of their checksums.
TEST_F(UpdateFixture, StagingRecordWithUpperCaseChecksumInstallsOnStaging) {
    site.publish(staged, "1.2.634");
    const std::string archive = "/releases/jorvo_go_1.2.634.zip";
    // Written to a file because the checksum function reads from a path.
    write_whole_file(work.path() / "archive.zip", site.file(archive));
    std::string checksum = release::file_sha256(work.path() / "archive.zip");
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char may hold.
    std::transform(checksum.begin(), checksum.end(), checksum.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    site.put("/version.json", site.sign({{"version", "1.2.634"},
                                         {"environment", "staging"},
                                         {"download_url", site.url(archive)},
                                         {"download_sha256", checksum},
                                         {"download_size", site.file(archive).size()}}));
    UpdateSetup s = setup();
    // Record and client must name the same edition, so the client is moved to staging as well.
    s.environment = "staging";
    const auto [offer, installed] = attempt(s);
    ASSERT_EQ(offer.next, CheckOutcome::Next::Prompt) << offer.error;
    EXPECT_TRUE(installed.ok) << installed.error << " " << installed.detail;
    // A production client believes none of it.
    EXPECT_EQ(attempt(setup()).first.next, CheckOutcome::Next::Refuse);
}

// The release tool stamps only the version the tree's client reports, and names a period and
// an edition in every record it signs.
TEST_F(UpdateFixture, ReleaseToolChecksTheVersionItStamps) {
    // Not created here: the tool must make the folder itself, and only once all its checks have
    // passed.
    const fs::path out = work.path() / "out";
    release::ReleaseRequest request;
    request.tree = staged;  // its client says 1.2.634
    // The .invalid ending is reserved and resolves nowhere. The address is only written into the
    // record, so the tool needs no network.
    request.base_url = "https://example.invalid/files";
    request.secret_hex = site.secret_key();
    request.out_dir = out;
    request.environment = "staging";
    request.version = "1.2.635";
    // make_release returns the text of its error, or an empty string on success. The message must
    // name the version that the staged client really reports, not just the one asked for.
    EXPECT_NE(release::make_release(request).find("1.2.634"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
    request.version = "1.2.634";
    request.engine_tree = engine;  // its katago_version.txt says 2.0
    // The client's version is right by now, so only the engine can be at fault: 2.1 is asked for
    // and its tree says 2.0.
    request.engine_version = "2.1";
    EXPECT_NE(release::make_release(request).find("2.0"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
    request.engine_version = "2.0";
    ASSERT_EQ(release::make_release(request), "");

    // The record is opened with the client's own reading code, so the tool and the client are
    // tested against the same format, with signature, edition and period included.
    const auto opened = open_signed_record(read_whole_file(out / "version.json"), site.public_key(),
                                           "staging", now_seconds());
    ASSERT_TRUE(opened.record) << opened.error;
    EXPECT_EQ(opened.record->download.size, fs::file_size(out / "jorvo_go_1.2.634.zip"));
    EXPECT_EQ(opened.record->katago.size, fs::file_size(out / "katago_2.0.zip"));
    // The period is 30 days, or 2,592,000 seconds. The tolerance of one second allows for rounding
    // in the floating-point times.
    EXPECT_NEAR(opened.record->expires_at - opened.record->issued_at, 30 * 24 * 3600.0, 1);
    // The same file with the same key, read for the other edition: now it is refused, and the
    // problem is given as a value that code can test without reading the message.
    EXPECT_EQ(open_signed_record(read_whole_file(out / "version.json"), site.public_key(),
                                 "production", now_seconds())
                  .problem,
              RecordProblem::OtherEnvironment);
}

// The command line: keygen makes the folder it is told to write into.
TEST(ReleaseToolTest, KeygenCreatesItsPrivateFolder) {
    TempDir work;
    // Neither "new" nor "keys" exists yet, so the tool has to create both levels.
    const fs::path keys = work.path() / "new" / "keys";
    // The single quotes keep the shell from splitting a path that contains spaces.
    const std::string command =
        std::string("'") + JORVO_RELEASE_TOOL + "' keygen '" + keys.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct stat info {};
    ASSERT_EQ(::stat(keys.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((keys / "publisher.key").c_str(), &info), 0);
    // The secret key may be read and written by its owner only. It has its own mode and does not
    // rely on that of the folder, which could be changed or the file moved elsewhere.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(read_whole_file(keys / "publisher.pub").size(), 65u);
}

}  // namespace
}  // namespace jorvo::update
