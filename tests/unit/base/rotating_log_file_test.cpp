/*
 * Writes through an spdlog logger into the rotating file sink and judges it by the files on disk:
 * when they appear, how large they grow and which records survive. The first record creates the
 * file, a record that would pass the limit moves the full file to ".1", and older backups move up
 * until the oldest is dropped. Existing content is kept, and a path that cannot be opened costs
 * only the records.
 */
#include "base/rotating_log_file.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include "test_files.h"

namespace jorvo::logging {
namespace {

namespace fs = std::filesystem;

TEST(RotatingLogFile, OpensOnFirstRecordAndRotatesAtFourMebibytesKeepingTwoBackups) {
    testing::TempDir dir;
    const fs::path path = dir.path() / "jorvo_debug.log";
    constexpr std::size_t limit = 4u * 1024u * 1024u;
    auto sink = std::make_shared<RotatingLogFile>(path, limit, 2);
    spdlog::logger logger("rotation", sink);
    logger.set_level(spdlog::level::debug);
    EXPECT_FALSE(fs::exists(path));

    const std::string payload(1000, 'x');
    logger.debug("first {}", payload);
    ASSERT_TRUE(fs::exists(path));
    const auto record_size = fs::file_size(path);
    EXPECT_GT(record_size, 1000u);

    // Fill to just below the limit: no rotation yet.
    const std::size_t fitting = limit / record_size;
    for (std::size_t i = 1; i < fitting; ++i) logger.debug("first {}", payload);
    EXPECT_FALSE(fs::exists(path.string() + ".1"));
    EXPECT_LE(fs::file_size(path), limit);

    // The record that would pass the limit goes into a fresh file.
    logger.info("second {}", payload);
    ASSERT_TRUE(fs::exists(path.string() + ".1"));
    // "INFO: second" is exactly as long as "DEBUG: first".
    EXPECT_EQ(fs::file_size(path), record_size);
    EXPECT_EQ(fs::file_size(path.string() + ".1"), fitting * record_size);

    // Each round writes more than one file can hold, so it forces at least one rotation. Together
    // with the earlier one that makes three, enough to push the "first" records past ".2".
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < fitting + 1; ++i) logger.warn("later {}", payload);
    }
    EXPECT_TRUE(fs::exists(path.string() + ".2"));
    EXPECT_FALSE(fs::exists(path.string() + ".3"));
    for (const auto& file :
         {path, fs::path(path.string() + ".1"), fs::path(path.string() + ".2")}) {
        EXPECT_LE(fs::file_size(file), limit);
    }
    // The oldest records (the "first" ones) have been dropped with the oldest backup.
    for (const auto& file :
         {path, fs::path(path.string() + ".1"), fs::path(path.string() + ".2")}) {
        EXPECT_EQ(testing::read_whole_file(file).find("] DEBUG: first"), std::string::npos);
    }
}

TEST(RotatingLogFile, ExistingFileIsAppendedTo) {
    testing::TempDir dir;
    const fs::path path = dir.path() / "server.log";
    testing::write_whole_file(path, "earlier line\n");
    auto sink = std::make_shared<RotatingLogFile>(path, 1024 * 1024, 2);
    spdlog::logger logger("append", sink);
    logger.info("next");
    const std::string text = testing::read_whole_file(path);
    // The old line must still come first: opening the file must not truncate it.
    EXPECT_TRUE(text.starts_with("earlier line\n"));
    EXPECT_NE(text.find("[append] INFO: next\n"), std::string::npos);
}

TEST(RotatingLogFile, UnwritableFolderDropsRecordsWithoutFailing) {
    // The constructor is outside the no-throw check, yet an exception from it would fail the test
    // too.
    auto sink = std::make_shared<RotatingLogFile>("/nonexistent-jorvo-folder/x.log", 1024, 2);
    spdlog::logger logger("nowhere", sink);
    EXPECT_NO_THROW(logger.error("lost"));
}

}  // namespace
}  // namespace jorvo::logging
