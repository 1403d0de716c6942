// Client logs kept per handle: safe folder names, rotation, kept uploads and the quota.

#include "logs/log_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "temp_dir.h"

namespace jorvo::server {
namespace {

namespace fs = std::filesystem;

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
        EXPECT_EQ(name->find_first_of("/."), std::string::npos) << handle;
        names.insert(*name);
    }
    EXPECT_EQ(names.size(), 8u);
    EXPECT_FALSE(folder_name_for_handle(""));
    EXPECT_FALSE(folder_name_for_handle(std::string(81, 'x')));
    EXPECT_TRUE(is_allowed_log_label("jorvo_katago_gtp_log.txt"));
    EXPECT_FALSE(is_allowed_log_label("../jorvo_debug.log"));
    EXPECT_FALSE(is_allowed_log_label("JORVO_DEBUG.LOG"));
}

TEST(LogStore, BatchesRotateAtTheirSizeKeepingTwoBackups) {
    TestFolder dir;
    LogStore store(dir.path(), [] { return std::uint64_t{0}; });
    const std::vector<std::string> lines(1000, std::string(1500, 'x'));  // 1.5 MB a batch
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(store.append_batch("h", "v", lines));
    const auto folder = dir.path() / "h";
    EXPECT_TRUE(fs::exists(folder / "debug.log.1"));
    EXPECT_TRUE(fs::exists(folder / "debug.log.2"));
    EXPECT_FALSE(fs::exists(folder / "debug.log.3"));
    for (const char* name : {"debug.log", "debug.log.1", "debug.log.2"}) {
        EXPECT_LE(fs::file_size(folder / name), kClientDebugLogBytes) << name;
    }
}

TEST(LogStore, OverlongLinesAreCut) {
    TestFolder dir;
    LogStore store(dir.path(), [] { return std::uint64_t{0}; });
    ASSERT_TRUE(store.append_batch("h", "v", {std::string(100000, 'y')}));
    EXPECT_LT(fs::file_size(dir.path() / "h" / "debug.log"), kMaxLogLineBytes + 100);
}

TEST(LogStore, TheQuotaRemovesTheOldestFiles) {
    TestFolder dir;
    LogStore store(dir.path(), [] { return std::uint64_t{3 * 1024 * 1024}; });
    const std::string megabyte(1024 * 1024, 'z');
    for (const char* handle : {"a", "b", "c", "d", "e"}) {
        ASSERT_TRUE(store.store_file(handle, "jorvo_debug.log", megabyte));
    }
    EXPECT_LE(folder_size(dir.path()), 3u * 1024 * 1024);
    EXPECT_TRUE(fs::exists(dir.path() / "e" / "uploads"));
    EXPECT_FALSE(fs::is_empty(dir.path() / "e" / "uploads"));
}

TEST(LogStore, RefusesWhatItMustNotStore) {
    TestFolder dir;
    LogStore store(dir.path(), [] { return std::uint64_t{0}; });
    EXPECT_FALSE(store.store_file("h", "passwd", "x"));
    EXPECT_FALSE(store.store_file("", "jorvo_debug.log", "x"));
    EXPECT_FALSE(
        store.store_file("h", "jorvo_debug.log", std::string(kMaxUploadedLogBytes + 1, 'x')));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace jorvo::server
