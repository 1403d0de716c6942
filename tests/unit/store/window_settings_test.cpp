/*
 * Checks how window settings are kept in one JSON file, named after the path of an older SQLite
 * database. A WindowSettings object stands for one screen's section of that file; window states,
 * restore plans and column widths are built on the same keys that load and save use. Constructing
 * an object can itself write the file, by moving rows over from an old database, so tests of
 * existing data prepare it first. Results are read back through other instances or by parsing the
 * file directly.
 */
#include "store/window_settings.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "store/ui_settings_file.h"
#include "temp_dir.h"

namespace jorvo {
namespace {

using nlohmann::json;
using testing::TempDir;

json read_json(const std::filesystem::path& file) {
    return json::parse(testing::read_text_file(file));
}

// Writes rows in the old table's form, where each value is JSON text or NULL. Calling it again on
// the same file replaces rows with the same screen and key, which the migration test uses to
// change a value later.
void write_old_database(
    const std::filesystem::path& file,
    const std::vector<std::tuple<std::string, std::string, const char*>>& rows) {
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(
        "CREATE TABLE IF NOT EXISTS ui_settings (screen_name TEXT NOT NULL, key TEXT NOT NULL, "
        "value TEXT, PRIMARY KEY (screen_name, key))");
    SQLite::Statement insert(db, "INSERT OR REPLACE INTO ui_settings VALUES (?, ?, ?)");
    for (const auto& [screen, key, value] : rows) {
        insert.bind(1, screen);
        insert.bind(2, key);
        if (value) {
            insert.bind(3, value);
        } else {
            // bind with an index and no value stores NULL.
            insert.bind(3);
        }
        insert.exec();
        // A statement that has run must be reset before it can take new values for the next row.
        insert.reset();
    }
}

TEST(UiSettingsPath, IsDerivedFromTheOldDatabasePath) {
    // A ".db" at the very end is replaced and a ".json" is kept; other names get ".json" appended.
    // That is why my.db.backup keeps its inner ".db".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/data/ui_settings.db", "/data/ui_settings.json"},
        {"/data/ui_settings", "/data/ui_settings.json"},
        {"/data/ui_settings.json", "/data/ui_settings.json"},
        {"/data/my.db.backup", "/data/my.db.backup.json"},
        {"relative.db", "relative.json"},
    };
    for (const auto& [db_path, expected] : cases) {
        EXPECT_EQ(ui_settings::json_path_for(db_path), std::filesystem::path(expected)) << db_path;
    }
    TempDir dir;
    // The object must report the same derived path, since callers pass it the database path.
    EXPECT_EQ(WindowSettings(dir / "ui_settings", "game").json_path(), dir / "ui_settings.json");
}

TEST(WindowSettings, ScreensShareOneFileAndValuesKeepTheirTypes) {
    TempDir dir;
    const auto db_path = dir / "ui_settings.db";
    WindowSettings game(db_path, "game");
    WindowSettings login(db_path, "login");
    // A separate object for the same screen, made before anything is saved, so it has to pick up
    // changes written later by another instance.
    WindowSettings game_again(db_path.string(), "game");

    // Without a default, a missing key reads as null.
    EXPECT_EQ(game.load("missing"), nullptr);
    EXPECT_EQ(game.load("missing", 42), 42);
    game.save("last_login_handle", "碁打ち 太郎");
    game.save("auto_speed_taro", 1.5);
    game.save("match_conditions", json{{"komi", 6.5}, {"time", {10, 30, 5}}});
    // Stored as a real entry, so that load can tell it from a key that was never saved.
    game.save("cleared", nullptr);
    login.save("maximized", true);

    EXPECT_EQ(game_again.load("last_login_handle"), "碁打ち 太郎");
    EXPECT_EQ(game_again.load("auto_speed_taro"), 1.5);
    EXPECT_EQ(game_again.load("match_conditions")["time"], json({10, 30, 5}));
    EXPECT_EQ(game_again.load("cleared", "default"), nullptr) << "a stored null is a value";
    // The key exists, but under another screen, so the default comes back.
    EXPECT_EQ(login.load("last_login_handle", "none"), "none");

    const std::string text = testing::read_text_file(dir / "ui_settings.json");
    EXPECT_NE(text.find("碁打ち 太郎"), std::string::npos) << "non-ASCII is written as it is";
    // Two spaces of indentation per level keep the file readable for a person.
    EXPECT_NE(text.find("\n  \"game\": {\n    \""), std::string::npos) << text;
    const json file = json::parse(text);
    EXPECT_EQ(file["login"]["maximized"], true);
    // Four keys were saved for this screen, the one holding null included.
    EXPECT_EQ(file["game"].size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(db_path)) << "the old path is never created";
}

TEST(WindowSettings, ExistingFileIsReadAndDamagedOneReadsAsEmptyUntilReplaced) {
    struct Case {
        const char* name;
        const char* content;
        // Null stands for a geometry that cannot be read, and equals what load returns when no
        // default is given.
        json expected_geometry;
    };
    const std::vector<Case> cases = {
        {"valid", R"({"game": {"geometry": "800x600+10+20"}, "other": {"x": 1}})", "800x600+10+20"},
        {"truncated", R"({"game": {"geometry": "800x6)", nullptr},
        {"not an object", R"([1, 2, 3])", nullptr},
        {"empty", "", nullptr},
        {"binary", "\xff\xfe\x00garbage", nullptr},
    };
    for (const auto& c : cases) {
        TempDir dir;
        testing::write_text_file(dir / "ui_settings.json", std::string(c.content));
        WindowSettings settings(dir / "ui_settings.db", "game");
        EXPECT_EQ(settings.load("geometry"), c.expected_geometry) << c.name;
        // Saving a different key shows what becomes of the rest: a valid file keeps its contents,
        // while a damaged one is replaced by a new object.
        settings.save("maximized", false);
        json written;
        ASSERT_NO_THROW(written = read_json(dir / "ui_settings.json")) << c.name;
        ASSERT_TRUE(written.is_object()) << c.name;
        EXPECT_EQ(written["game"]["maximized"], false) << c.name;
        EXPECT_EQ(written["game"].contains("geometry"), !c.expected_geometry.is_null()) << c.name;
        // Only the valid file had another screen, and saving for "game" must carry it along.
        if (!c.expected_geometry.is_null()) {
            EXPECT_EQ(written["other"]["x"], 1) << c.name;
        }
    }
}

TEST(WindowSettings, ScreenThatIsNotAnObjectIsReplacedOnSave) {
    TempDir dir;
    testing::write_text_file(dir / "ui_settings.json", R"({"game": "oops", "login": [1]})");
    WindowSettings game(dir / "ui_settings.db", "game");
    // The file is a valid object but this screen's section is a string, so there is no key to find
    // and the default is returned.
    EXPECT_EQ(game.load("geometry", "d"), "d");
    game.save("geometry", "1x1+0+0");
    // The string gives way to an object holding just the new key.
    EXPECT_EQ(read_json(dir / "ui_settings.json")["game"], json({{"geometry", "1x1+0+0"}}));
}

TEST(WindowSettings, FailedWriteKeepsTheValueForTheRun) {
    TempDir dir;
    // A plain file where the settings folder should be: nothing can be written below it.
    testing::write_text_file(dir / "blocked", "");
    WindowSettings settings(dir / "blocked" / "ui_settings.db", "game");
    // The failed write must not throw, since a setting that cannot be stored should not disturb
    // the window using it.
    settings.save("ai_enabled_default", true);
    EXPECT_EQ(settings.load("ai_enabled_default"), true);
    // A new object for the same path sees the value too, so it is kept per file within the process
    // and not inside one object.
    EXPECT_EQ(WindowSettings(dir / "blocked" / "ui_settings.db", "game").load("ai_enabled_default"),
              true);
}

TEST(WindowSettings, OldDatabaseIsMovedOverOnce) {
    TempDir dir;
    const auto db_path = dir / "ui_settings.db";
    // Covers each kind of old value: JSON text is parsed to its type, abc is not JSON and stays a
    // plain string, and NULL becomes null.
    write_old_database(db_path, {{"game", "last_login_handle", "\"taro\""},
                                 {"game", "plain_text", "abc"},
                                 {"game", "nothing", nullptr},
                                 {"kifu_dialog", "column_widths", "[80, 120, 60]"},
                                 {"kifu_dialog", "maximized", "true"},
                                 {"login", "geometry", "\"640x480+5+5\""}});
    WindowSettings game(db_path, "game");
    // The file is read before any load or save, so the constructor alone must have written it.
    const json file = read_json(dir / "ui_settings.json");
    // The object was made for "game", yet the rows of every screen are moved. Since the JSON file
    // stops later migrations, anything left out now would be lost to the other screens.
    EXPECT_EQ(file,
              json({{"game",
                     {{"last_login_handle", "taro"}, {"plain_text", "abc"}, {"nothing", nullptr}}},
                    {"kifu_dialog", {{"column_widths", {80, 120, 60}}, {"maximized", true}}},
                    {"login", {{"geometry", "640x480+5+5"}}}}));
    EXPECT_EQ(game.load("plain_text"), "abc");
    EXPECT_TRUE(std::filesystem::exists(db_path)) << "the old file stays";

    // A second instance finds the JSON file and does not migrate again.
    write_old_database(db_path, {{"game", "last_login_handle", "\"changed\""}});
    WindowSettings second(db_path, "game");
    EXPECT_EQ(second.load("last_login_handle"), "taro");
    EXPECT_EQ(read_json(dir / "ui_settings.json")["game"]["last_login_handle"], "taro");
}

TEST(WindowSettings, NoMigrationWithoutRowsOrFromAFileThatIsNotAnOldDatabase) {
    TempDir dir;
    // The table exists but is empty. No JSON file is written, so rows added later could still be
    // moved.
    write_old_database(dir / "empty.db", {});
    WindowSettings empty(dir / "empty.db", "game");
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.json"));

    testing::write_text_file(dir / "broken.db", "this is not a database");
    // Opening a file that is not a database must not throw; the settings then behave as if nothing
    // had been saved.
    WindowSettings broken(dir / "broken.db", "game");
    EXPECT_FALSE(std::filesystem::exists(dir / "broken.json"));
    EXPECT_EQ(broken.load("x", 1), 1);

    // Only a path ending in ".db" names an old database.
    write_old_database(dir / "old.sqlite", {{"game", "k", "1"}});
    WindowSettings other(dir / "old.sqlite", "game");
    // The old table does hold this key, so null shows that the file was not read.
    EXPECT_EQ(other.load("k"), nullptr);
}

TEST(WindowSettings, ManyThreadsAndInstancesLoseNoChange) {
    TempDir dir;
    const auto db_path = dir / "ui_settings.db";
    constexpr int threads = 4;
    constexpr int saves = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference, which holds because the threads are joined before the test ends.
        workers.emplace_back([&, t] {
            // Each thread writes to a section of its own and to one shared by all four. A save
            // rewrites the whole file, so two overlapping saves without a common lock would drop
            // one of the keys.
            WindowSettings mine(db_path, "screen_" + std::to_string(t));
            WindowSettings shared(db_path, "shared");
            for (int i = 0; i < saves; ++i) {
                mine.save("k" + std::to_string(i), i);
                shared.save("t" + std::to_string(t), i);
            }
        });
    }
    // The file is read only after all 400 saves are finished.
    for (auto& worker : workers) worker.join();
    const json file = read_json(dir / "ui_settings.json");
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(file["screen_" + std::to_string(t)].size(), static_cast<std::size_t>(saves));
        // Each thread overwrites its own shared key 50 times in order, so the last value must be
        // 49.
        EXPECT_EQ(file["shared"]["t" + std::to_string(t)], saves - 1);
    }
}

TEST(WindowSettings, WindowStateSavesWhatReopeningNeeds) {
    TempDir dir;
    WindowSettings dialog(dir / "ui_settings.db", "kifu_dialog");
    // Nothing is saved yet and no default is given, so the caller gets no geometry to apply.
    EXPECT_FALSE(dialog.restore_plan().geometry.has_value());
    EXPECT_EQ(dialog.restore_plan("500x400+1+2").geometry, (WindowGeometry{500, 400, 1, 2}));

    // The fields are minimised, maximised, geometry and column widths, in that order.
    dialog.save_window_state({false, false, {900, 700, 30, 40}, std::vector<int>{80, 120, 60}});
    // Closed maximised: the last normal geometry stays for the next opening.
    dialog.save_window_state({false, true, {1920, 1040, 0, 0}, std::vector<int>{90, 130, 70}});
    auto plan = dialog.restore_plan("500x400+1+2");
    // The 1920x1040 of the maximised window is not stored. Otherwise leaving the maximised state
    // after reopening would give a normal window as large as the screen.
    EXPECT_EQ(plan.geometry, (WindowGeometry{900, 700, 30, 40}));
    EXPECT_TRUE(plan.maximize);
    // The widths are taken from the maximised window even though its geometry is not.
    EXPECT_EQ(dialog.load("column_widths"), json({90, 130, 70}));

    // Minimised: nothing at all is saved, not even the columns.
    dialog.save_window_state({true, false, {10, 10, 0, 0}, std::vector<int>{1, 1, 1}});
    EXPECT_EQ(dialog.load("column_widths"), json({90, 130, 70}));
    EXPECT_EQ(dialog.load("maximized"), true);

    // A normal window without columns. The negative position, as on a screen edge, must survive,
    // and the maximised flag is cleared again.
    dialog.save_window_state({false, false, {800, 600, -8, -8}, std::nullopt});
    plan = dialog.restore_plan();
    EXPECT_EQ(plan.geometry, (WindowGeometry{800, 600, -8, -8}));
    EXPECT_FALSE(plan.maximize);
    // The plus sign is a separator and is written before a negative number as well.
    EXPECT_EQ(dialog.load("geometry"), "800x600+-8+-8");

    dialog.save("geometry", "garbage");
    // Unreadable saved text falls back to the default. That one has no position, so x and y stay
    // empty instead of becoming 0.
    EXPECT_EQ(dialog.restore_plan("640x480").geometry,
              (WindowGeometry{640, 480, std::nullopt, std::nullopt}));
    EXPECT_FALSE(dialog.restore_plan().geometry.has_value());
}

TEST(WindowSettings, ColumnWidthsApplyOnlyAtTheRightCount) {
    TempDir dir;
    WindowSettings table(dir / "ui_settings.db", "match_dialog_taro");
    const std::vector<int> defaults{100, 200, 300};
    const std::vector<int> wrong_defaults{1, 2};

    auto plan = table.column_widths_plan(3, &defaults);
    EXPECT_FALSE(plan.from_saved);
    // Defaults are used because nothing is saved and their count fits the three columns.
    EXPECT_EQ(plan.widths, (std::vector<std::optional<int>>{100, 200, 300}));

    table.save("column_widths", json{10, 20, 30, 40});
    plan = table.column_widths_plan(3, &defaults);
    EXPECT_FALSE(plan.from_saved) << "four saved widths for three columns";
    EXPECT_EQ(plan.widths.size(), 3u);
    // Now neither the four saved widths nor the two defaults fit three columns, so the plan is
    // empty and sets no width.
    plan = table.column_widths_plan(3, &wrong_defaults);
    EXPECT_FALSE(plan.from_saved);
    EXPECT_TRUE(plan.widths.empty());

    // The count fits five columns, so the saved list is used and each entry is judged by itself:
    // 55.9 is cut to 55 and "70" is read as 70, while a word, a negative number and null leave
    // their columns without a width.
    table.save("column_widths", json::parse(R"([55.9, "70", "wide", -5, null])"));
    plan = table.column_widths_plan(5);
    EXPECT_TRUE(plan.from_saved);
    EXPECT_EQ(plan.widths,
              (std::vector<std::optional<int>>{55, 70, std::nullopt, std::nullopt, std::nullopt}));
    // No columns gives an empty plan, although saved widths and defaults both exist.
    EXPECT_TRUE(table.column_widths_plan(0, &defaults).widths.empty());
}

TEST(WindowGeometryText, RoundTripsAndRefusesWhatItCannotRead) {
    // The position is optional but must be complete, and each part starts with a plus sign, so
    // -10-20 is refused while +-8+-8 is read. Sizes must be above 0 and fit an int, the x is lower
    // case, and nothing may follow the last number.
    const std::vector<std::pair<std::string, std::optional<WindowGeometry>>> cases = {
        {"800x600+10+20", WindowGeometry{800, 600, 10, 20}},
        {"800x600+-8+-8", WindowGeometry{800, 600, -8, -8}},
        {"1x1+0+0", WindowGeometry{1, 1, 0, 0}},
        {"640x480", WindowGeometry{640, 480, std::nullopt, std::nullopt}},
        {"", std::nullopt},
        {"800x600+10", std::nullopt},
        {"800x600-10-20", std::nullopt},
        {"0x600+1+1", std::nullopt},
        {"-5x600+1+1", std::nullopt},
        {"800x600+10+20 ", std::nullopt},
        {"800X600+10+20", std::nullopt},
        {"99999999999x600+1+1", std::nullopt},
        {"axb+c+d", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = parse_geometry(text);
        EXPECT_EQ(parsed, expected) << '"' << text << '"';
        if (parsed) {
            // Text that was accepted must come out of the formatter unchanged, so saving and
            // loading again does not shift a window.
            EXPECT_EQ(format_geometry(*parsed), text);
        }
    }
}

}  // namespace
}  // namespace jorvo
