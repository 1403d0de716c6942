// Client logs kept per handle: safe folder names, rotation, kept uploads and the quota.

#include "logs/log_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "temp_dir.h"

namespace jorvo::server {
namespace {

namespace fs = std::filesystem;

// Directories are skipped and only the sizes of regular files summed, over every handle below
// root. Throws when root does not exist.
std::uintmax_t folder_size(const fs::path& root) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) total += entry.file_size();
    }
    return total;
}

TEST(LogStore, HandlesBecomeDistinctHarmlessFolderNames) {
    std::set<std::string> names;
    for (const char* handle : {"..", ".", "a/b", "a%2Fb", "a_b", "黒番", "A", "a"}) {
        auto name = folder_name_for_handle(handle);
        ASSERT_TRUE(name) << handle;
        // Without a slash or a dot in it, the name made from a handle such as .. cannot lead to a
        // parent folder.
        EXPECT_EQ(name->find_first_of("/."), std::string::npos) << handle;
        names.insert(*name);
    }
    // Eight handles give eight names, so a/b and a%2Fb stay apart, and so do A and a.
    EXPECT_EQ(names.size(), 8u);
    EXPECT_FALSE(folder_name_for_handle(""));
    EXPECT_FALSE(folder_name_for_handle(std::string(81, 'x')));
    EXPECT_TRUE(is_allowed_log_label("jorvo_katago_gtp_log.txt"));
    EXPECT_FALSE(is_allowed_log_label("../jorvo_debug.log"));
    EXPECT_FALSE(is_allowed_log_label("JORVO_DEBUG.LOG"));
}

TEST(LogStore, BatchesRotateAtTheirSizeKeepingTwoBackups) {
    TestFolder dir;
    // A quota of zero has to mean no limit, or the rotated backups below could not stay.
    LogStore store(dir.path(), [] { return std::uint64_t{0}; });
    const std::vector<std::string> lines(1000, std::string(1500, 'x'));  // 1.5 MB a batch
    // The twelve batches come to about 18 MB, while three files of at most kClientDebugLogBytes
    // are all that may remain.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(store.append_batch("h", "v", lines));
    const auto folder = dir.path() / "h";
    EXPECT_TRUE(fs::exists(folder / "debug.log.1"));
    EXPECT_TRUE(fs::exists(folder / "debug.log.2"));
    EXPECT_FALSE(fs::exists(folder / "debug.log.3"));
    for (const char* name : {"debug.log", "debug.log.1", "debug.log.2"}) {
        // The backups are held to the limit too, so the log has to be rotated before a batch takes
        // it over, not after.
        EXPECT_LE(fs::file_size(folder / name), kClientDebugLogBytes) << name;
    }
}

TEST(LogStore, OverlongLinesAreCut) {
    TestFolder dir;
    LogStore store(dir.path(), [] { return std::uint64_t{0}; });
    ASSERT_TRUE(store.append_batch("h", "v", {std::string(100000, 'y')}));
    // The 100 spare bytes leave room for what is written around the cut line, such as the [v] tag
    // and the line break.
    EXPECT_LT(fs::file_size(dir.path() / "h" / "debug.log"), kMaxLogLineBytes + 100);
}

// What a client ships is kept one line per line, and without the secrets an old or a foreign
// client left in.
TEST(LogStore, ClientLinesStayLinesAndLoseTheirSecrets) {
    TestFolder dir;
    LogStore store(dir.path(), [] { return std::uint64_t{0}; });
    ASSERT_TRUE(store.append_batch(
        "h", "v", {"login {\"password\": \"hunter2\"}", "one\ntwo", "ws token=abc123 open"}));
    std::ifstream in(dir.path() / "h" / "debug.log");
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);) kept.push_back(line);
    // The tag is the second argument of append_batch(). The line break inside the second entry is
    // written as a backslash and an n, so three entries stay three lines.
    EXPECT_EQ(kept, (std::vector<std::string>{"[v] login {\"password\": \"***\"}", "[v] one\\ntwo",
                                              "[v] ws token=*** open"}));
}

TEST(LogStore, TheQuotaRemovesTheOldestFiles) {
    TestFolder dir;
    LogStore store(dir.path(), [] { return std::uint64_t{3 * 1024 * 1024}; });
    const std::string megabyte(1024 * 1024, 'z');
    for (const char* handle : {"a", "b", "c", "d", "e"}) {
        ASSERT_TRUE(store.store_file(handle, "jorvo_debug.log", megabyte));
    }
    // Five uploads of 1 MiB against 3 MiB: at least two must go. The sum runs over all handles, so
    // the quota is shared by the whole store, not given to each.
    EXPECT_LE(folder_size(dir.path()), 3u * 1024 * 1024);
    EXPECT_TRUE(fs::exists(dir.path() / "e" / "uploads"));
    EXPECT_FALSE(fs::is_empty(dir.path() / "e" / "uploads"));
}

TEST(LogStore, TheNewestUploadIsNeverTheOneRemoved) {
    TestFolder dir;
    LogStore store(dir.path(), [] { return std::uint64_t{1024 * 1024}; });
    const auto uploads = dir.path() / "h" / "uploads";
    // Picks the newest upload by name alone, so file names must sort in the order of sending even
    // within one second. Also checks that no more than kUploadsKeptPerLabel remain.
    auto newest_content = [&] {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(uploads)) files.push_back(entry.path());
        EXPECT_LE(files.size(), static_cast<std::size_t>(kUploadsKeptPerLabel));
        std::sort(files.begin(), files.end());
        std::ifstream in(files.back(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Many uploads within one second: the one just sent is always among those kept, and the
    // newest by name.
    for (int i = 0; i < 20; ++i) {
        const auto text = "upload " + std::to_string(i);
        ASSERT_TRUE(store.store_file("h", "jorvo_debug.log", text));
        EXPECT_EQ(newest_content(), text);
    }
    // One upload larger than the whole quota pushes the others out, not itself.
    const std::string large(2 * 1024 * 1024, 'L');
    ASSERT_TRUE(store.store_file("h", "jorvo_debug.log", large));
    EXPECT_EQ(newest_content(), large);
    // Just the large file is left, though its 2 MiB are over the 1 MiB quota.
    EXPECT_EQ(folder_size(dir.path()), large.size());
}

TEST(LogStore, EachAddressHasAnHourlyAllowanceOfRequestsAndBytes) {
    TestFolder dir;
    RequestLimits limits;
    limits.client_log_requests_per_address_per_hour = 3;
    limits.client_log_mb_per_address_per_hour = 1;
    LogStore store(
        dir.path(), [] { return std::uint64_t{0}; }, [&] { return limits; });
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(store.admit("10.0.0.1", 10)) << i;
    EXPECT_FALSE(store.admit("10.0.0.1", 10));
    EXPECT_TRUE(store.admit("10.0.0.2", 10));
    EXPECT_FALSE(store.admit("10.0.0.3", 2 * 1024 * 1024));  // more bytes than an hour's
    // The same address gets through after its refused 2 MiB, so a refused request must not be
    // charged against the hour's bytes.
    EXPECT_TRUE(store.admit("10.0.0.3", 512 * 1024));
}

TEST(LogStore, RefusesWhatItMustNotStore) {
    TestFolder dir;
    LogStore store(dir.path(), [] { return std::uint64_t{0}; });
    EXPECT_FALSE(store.store_file("h", "passwd", "x"));
    EXPECT_FALSE(store.store_file("", "jorvo_debug.log", "x"));
    EXPECT_FALSE(
        store.store_file("h", "jorvo_debug.log", std::string(kMaxUploadedLogBytes + 1, 'x')));
    // The refused uploads must not even leave an empty folder for the handle.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace jorvo::server
