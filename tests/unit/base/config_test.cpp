/*
 * Checks how the settings file is created, copied and updated, how JSON files are written and
 * read, and how the database path is chosen from the settings. The tests work on real files in
 * temporary data and install folders and compare exact text, so key order and indentation count as
 * behaviour. The database tests share a fixture that writes a config, resolves the path and keeps
 * the console output of that one call. Network shares are tried against loopback ports, so no real
 * share is needed.
 */
#include "base/config.h"

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "http_fixture_server.h"
#include "test_files.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
using testing::read_whole_file;
using testing::TempDir;
using testing::write_whole_file;

// Counts directory entries without descending, so subfolders count as one each. The tests use it
// to notice leftover temporary files.
std::size_t file_count(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(SettingsFile, FirstRunWithoutAnyFileCreatesDefaults) {
    TempDir data;
    TempDir install;
    init_config_files(data.path(), install.path(), nullptr);
    EXPECT_EQ(read_whole_file(data.path() / "igo_config.json"),
              "{\n  \"theme\": \"light\",\n  \"language\": \"ja\"\n}");
    EXPECT_EQ(file_count(data.path()), 1u);
}

TEST(SettingsFile, InstallFolderCopyIsTakenWithItsTimestamp) {
    TempDir data;
    TempDir install;
    const std::string original = R"({"language":"en","db_path":"","default_komi":6.5})";
    write_whole_file(install.path() / "igo_config.json", original);
    // A time 48 hours back cannot be confused with the moment of copying, so the later comparison
    // proves that the timestamp was carried over.
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(install.path() / "igo_config.json", stamp);

    init_config_files(data.path(), install.path(), nullptr);
    EXPECT_EQ(read_whole_file(data.path() / "igo_config.json"), original);
    EXPECT_EQ(fs::last_write_time(data.path() / "igo_config.json"), stamp);

    // An existing file is never replaced by the install folder's.
    write_whole_file(install.path() / "igo_config.json", R"({"language":"ko"})");
    init_config_files(data.path(), install.path(), nullptr);
    EXPECT_EQ(read_whole_file(data.path() / "igo_config.json"), original);
}

TEST(SettingsFile, ServerThemeIsAppliedKeepingOtherKeysAndTheirOrder) {
    TempDir data;
    TempDir install;
    const auto path = data.path() / "igo_config.json";
    write_whole_file(path, R"({"zeta": 1, "language": "zh", "theme": "light", "note": "日本語"})");

    // The theme value changes in place: it stays third of four keys, though the file is written
    // again with two-space indentation and the Japanese text unescaped.
    init_config_files(data.path(), install.path(), "dark");
    EXPECT_EQ(read_whole_file(path),
              "{\n  \"zeta\": 1,\n  \"language\": \"zh\",\n  \"theme\": \"dark\",\n"
              "  \"note\": \"日本語\"\n}");

    // An unknown theme name, null and a number are all ignored. The file already holds "dark"
    // here, so unchanged text also shows that nothing resets it to a default.
    for (const nlohmann::json& ignored :
         {nlohmann::json("blue"), nlohmann::json(nullptr), nlohmann::json(3)}) {
        SCOPED_TRACE(ignored.dump());
        const auto before = read_whole_file(path);
        init_config_files(data.path(), install.path(), ignored);
        EXPECT_EQ(read_whole_file(path), before);
    }
    EXPECT_EQ(file_count(data.path()), 1u);
}

TEST(SettingsFile, DamagedFileIsLeftAloneByTheThemeUpdate) {
    TempDir data;
    TempDir install;
    const auto path = data.path() / "igo_config.json";
    write_whole_file(path, "{not json");
    // The file cannot be parsed, so applying "dark" would mean discarding what the user has in it;
    // the text must survive byte for byte.
    init_config_files(data.path(), install.path(), "dark");
    EXPECT_EQ(read_whole_file(path), "{not json");
}

TEST(JsonFile, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir dir;
    // A folder where the file should be: the rename over it fails.
    const auto blocked = dir.path() / "igo_config.json";
    fs::create_directory(blocked);
    std::string error;
    EXPECT_FALSE(write_json_atomically(blocked, {{"language", "en"}}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(blocked));
    // The one entry is the blocking folder itself; a temporary file left beside it would make the
    // count 2.
    EXPECT_EQ(file_count(dir.path()), 1u);

    // The parent folder does not exist and must not be needed for a clean failure: the call
    // returns false, here without an error string to fill.
    EXPECT_FALSE(write_json_atomically(dir.path() / "missing" / "x.json", {{"a", 1}}));
}

TEST(JsonFile, ReadsOnlyObjects) {
    TempDir dir;
    const auto path = dir.path() / "c.json";
    struct Case {
        std::string text;
        bool object;
    };
    // A UTF-8 byte order mark before the object is accepted. An array and a string are valid JSON
    // but not objects, and truncated or empty text does not parse, so those four give no value.
    for (const auto& c : std::vector<Case>{{R"({"a":1})", true},
                                           {"\xEF\xBB\xBF{\"a\":1}", true},
                                           {"[1,2]", false},
                                           {"\"text\"", false},
                                           {"{\"a\":", false},
                                           {"", false}}) {
        SCOPED_TRACE(c.text);
        write_whole_file(path, c.text);
        EXPECT_EQ(read_json_object(path).has_value(), c.object);
    }
    EXPECT_FALSE(read_json_object(dir.path() / "absent.json").has_value());
}

class DatabasePath : public ::testing::Test {
  protected:
    void write_config(const nlohmann::json& config) {
        write_whole_file(data.path() / "igo_config.json", config.dump());
    }
    // Capturing starts just before the call and ends just after it, so printed holds the output of
    // the latest resolve and nothing from earlier ones.
    fs::path resolve(int share_port = 445) {
        ::testing::internal::CaptureStdout();
        fs::path chosen = resolve_db_path(data.path(), install.path(), share_port);
        printed = ::testing::internal::GetCapturedStdout();
        return chosen;
    }
    fs::path fallback() const { return data.path() / "igo_users.db"; }

    TempDir data;
    TempDir install;
    std::string printed;
};

TEST_F(DatabasePath, OrdinaryPathIsUsedOnlyWhenItsFolderExists) {
    write_config({{"theme", "light"}});
    EXPECT_EQ(resolve(), fallback());

    write_config({{"db_path", ""}});
    EXPECT_EQ(resolve(), fallback());
    // An empty db_path counts as not set rather than as a failure, so the fallback is taken
    // without a warning.
    EXPECT_TRUE(printed.empty());

    // The database file itself is never created here; an existing parent folder is enough for the
    // path to be accepted.
    const auto shared = (install.path() / "shared.db").string();
    write_config({{"db_path", shared}});
    EXPECT_EQ(resolve(), shared);

    const auto missing = (install.path() / "no-such-folder" / "x.db").string();
    write_config({{"db_path", missing}});
    EXPECT_EQ(resolve(), fallback());
    EXPECT_EQ(printed, "[WARN] db_path not accessible: " + missing + " -> using local DB\n");
}

TEST_F(DatabasePath, NetworkShareIsUsedOnlyWhenItsHostAnswers) {
    const std::string share = R"(\\127.0.0.1\games\igo_users.db)";
    write_config({{"db_path", share}});

    EXPECT_EQ(resolve(testing::unused_loopback_port()), fallback());
    EXPECT_EQ(printed, "[WARN] db_path not accessible: " + share + " -> using local DB\n");

    // The listener speaks HTTP and offers no share, so an answer on the port is all that decides
    // between the share and the local file.
    testing::HttpFixtureServer listening;
    EXPECT_EQ(resolve(listening.port()), share);
    EXPECT_TRUE(printed.empty());

    // Three backslashes leave an empty host between the second and the third. The listener is
    // still up, so the fallback comes from the path and not from a refused connection.
    write_config({{"db_path", R"(\\\share\x.db)"}});  // no host
    EXPECT_EQ(resolve(listening.port()), fallback());
}

TEST_F(DatabasePath, ConfigIsReadFromInstallFolderWhenDataFolderHasNone) {
    const auto shared = (install.path() / "central.db").string();
    // The data folder has no config in this test, so the install folder's copy is the one that
    // supplies db_path.
    write_whole_file(install.path() / "igo_config.json",
                     nlohmann::json{{"db_path", shared}}.dump());
    EXPECT_EQ(resolve(), shared);
}

TEST_F(DatabasePath, UnreadableConfigGivesTheLocalDatabase) {
    write_whole_file(data.path() / "igo_config.json", "{broken");
    EXPECT_EQ(resolve(), fallback());
    // This replaces the broken text with valid JSON whose db_path has the wrong type; a number is
    // treated like an unusable setting and does not throw.
    write_config({{"db_path", 42}});
    EXPECT_EQ(resolve(), fallback());
    fs::remove(data.path() / "igo_config.json");
    EXPECT_EQ(resolve(), fallback());
}

}  // namespace
}  // namespace jorvo
