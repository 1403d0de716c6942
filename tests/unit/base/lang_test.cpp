/*
 * Checks the texts of the four languages, the filling of their placeholders, and the settings file
 * that keeps language and theme between runs. L answers in whichever language set_language chose
 * last, so each test picks its language before it looks a text up, or relies on starting in
 * Japanese. The tests that touch the settings file point APPDATA at a temporary directory first,
 * then write the file, load it and read the resulting state back.
 */
#include "base/lang.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "base/config.h"
#include "base/theme.h"
#include "test_files.h"

namespace jorvo {
namespace {

using testing::read_whole_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_whole_file;

// Restores Japanese and the light theme after each test: both are process-wide.
class Localisation : public ::testing::Test {
  protected:
    // GoogleTest runs this after a failed test too, so a failure in one language does not spill
    // into the next test.
    void TearDown() override {
        set_language("ja");
        set_theme("light");
    }
};

// std::set_difference needs both ranges sorted, and the set provides that whatever order
// language_keys returns.
std::set<std::string> key_set(std::string_view code) {
    const auto keys = language_keys(code);
    return {keys.begin(), keys.end()};
}

// Every text shows in the player's own language: no language falls back to Japanese.
TEST_F(Localisation, EveryLanguageHoldsEveryKey) {
    const auto japanese = key_set("ja");
    // A floor on the count: if the tables came back empty, both differences below would be empty
    // as well and the test would pass without checking anything.
    EXPECT_GE(japanese.size(), 261u);
    for (const char* code : {"en", "zh", "ko"}) {
        SCOPED_TRACE(code);
        const auto keys = key_set(code);
        std::vector<std::string> missing;
        // One difference for each direction, so a failure names the keys to add or remove instead
        // of only reporting that the sets differ.
        std::set_difference(japanese.begin(), japanese.end(), keys.begin(), keys.end(),
                            std::back_inserter(missing));
        std::vector<std::string> extra;
        std::set_difference(keys.begin(), keys.end(), japanese.begin(), japanese.end(),
                            std::back_inserter(extra));
        EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
        EXPECT_TRUE(extra.empty()) << "not in Japanese: " << ::testing::PrintToString(extra);
    }
    // An unknown code yields no keys at all, not the Japanese ones.
    EXPECT_TRUE(language_keys("fr").empty());
}

TEST_F(Localisation, TranslationsKeepThePlaceholdersAndAreNotEmpty) {
    // Counts "{}" pairs, stepping two characters past each hit: "{}回戦（ベスト{}）" gives 2. Numbered
    // forms such as "{0}" are not counted.
    const auto placeholders = [](const std::string& text) {
        std::size_t count = 0;
        for (auto pos = text.find("{}"); pos != std::string::npos; pos = text.find("{}", pos + 2)) {
            ++count;
        }
        return count;
    };
    for (const char* code : {"en", "zh", "ko"}) {
        for (const auto& key : language_keys(code)) {
            SCOPED_TRACE(std::string(code) + " " + key);
            // L has no language argument, so the language is switched twice for every key. The
            // Japanese text is held in its own string before the second switch.
            set_language("ja");
            const std::string japanese = L(key);
            set_language(code);
            const std::string text = L(key);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(placeholders(text), placeholders(japanese));
        }
    }
}

TEST_F(Localisation, LookupFallsBackToJapaneseThenToTheKey) {
    struct Case {
        const char* language;
        const char* key;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"ja", "login_title", "瑞盤 ログイン"},
        {"en", "login_title", "Jorvo GO Login"},
        {"en", "fp_title", "Reset Password"},
        {"zh", "login_forgot", "忘记密码"},
        {"ko", "ai_start", "시작"},
        {"ko", "menu_file", "파일(F)"},
        {"zh", "menu_review_end", "结束复盘"},
        {"en", "timeout_winner", "Time out — {} wins"},
        {"ja", "fp_step1_msg",
         "登録済みのハンドルネームを入力してください。\n登録メールアドレス宛にワンタイムパスワード "
         "(6 桁) をお送りします。"},
        {"en", "no_such_key", "no_such_key"},
        {"ko", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.key);
        set_language(c.language);
        EXPECT_EQ(L(c.key), c.expected);
    }
}

TEST_F(Localisation, PlaceholdersAreFilledInOrder) {
    // No language is set for the lines down to the switch to English; they need the Japanese the
    // fixture leaves behind.
    EXPECT_EQ(L("menu_speed_sec", 5), "5秒");
    // Without arguments the text comes back unfilled, placeholder included.
    EXPECT_EQ(L("menu_speed_sec"), "{}秒");
    EXPECT_EQ(L("opponent_passed"), "{}がパスをしました");
    // Surplus arguments are ignored, while too few leave the whole text as it was instead of
    // filling it halfway.
    EXPECT_EQ(L("opponent_passed", "黒猫", "extra"), "黒猫がパスをしました");
    EXPECT_EQ(L("tour_round_best", 2, 8), "2回戦（ベスト8）");
    EXPECT_EQ(L("tour_round_best", 2), "{}回戦（ベスト{}）");  // too few: unchanged
    // A missing key falls back to the key itself, and that fallback is then filled like any other
    // text.
    EXPECT_EQ(L("no_such_{}", 1), "no_such_1");
    set_language("en");
    EXPECT_EQ(L("menu_speed_sec", 5), "5s");
    EXPECT_EQ(L("menu_speed_sec", 0.5), "0.5s");
    EXPECT_EQ(L("promo_template_dan", std::string("Taro"), "3段"),
              "Congratulations!\nTaro\nPromoted to 3段!");
    EXPECT_EQ(L("msg_connect_fail", std::string_view("timed out")), "Connection failed: timed out");
}

// format_placeholders gets its text directly, so this test needs no language and no fixture.
TEST(TextFormat, PythonStylePlaceholders) {
    struct Case {
        std::string text;
        std::vector<std::string> args;
        std::optional<std::string> expected;
    };
    // Doubled braces turn into literal ones. A lone brace, a named field, too few arguments, or
    // "{}" mixed with "{0}" gives nullopt, not a partly filled text.
    const std::vector<Case> cases = {
        {"a{}b{}c", {"1", "2"}, "a1b2c"}, {"{1}-{0}", {"x", "y"}, "y-x"},
        {"{{}} {}", {"v"}, "{} v"},       {"{} {}", {"v"}, std::nullopt},
        {"{} {0}", {"v"}, std::nullopt},  {"{", {"v"}, std::nullopt},
        {"}", {"v"}, std::nullopt},       {"{x}", {"v"}, std::nullopt},
        {"plain", {"v"}, "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_placeholders(c.text, c.args), c.expected);
    }
    // A double keeps its decimal point even when whole, 5.0 giving "5.0", while an integer is
    // written without one.
    EXPECT_EQ(number_text(5.0), "5.0");
    EXPECT_EQ(number_text(6.5), "6.5");
    EXPECT_EQ(number_text(-3LL), "-3");
}

TEST_F(Localisation, SetLanguageIgnoresUnknownCodes) {
    // Starting from English shows that an unknown code keeps the current language; from Japanese,
    // a reset to the default would go unnoticed.
    set_language("en");
    // "EN" and "ja " show that codes are matched exactly, with no case folding or trimming.
    for (const char* code : {"fr", "EN", "", "ja "}) {
        set_language(code);
        EXPECT_EQ(get_language(), "en");
    }
    set_language("ko");
    EXPECT_EQ(get_language(), "ko");
}

TEST_F(Localisation, StartUpReadsLanguageAndThemeFromTheSettingsFile) {
    TempDir appdata;
    // Has to be in place before config_file_path() is called, so that the path lies in the
    // temporary directory.
    ScopedEnv env("APPDATA", appdata.path().string());
    const auto path = config_file_path();

    write_whole_file(path, R"({"language": "zh"})");
    _load_theme_from_config();
    _load_language_from_config();
    EXPECT_EQ(get_language(), "zh");
    EXPECT_EQ(get_theme(), "light");

    write_whole_file(path, R"({"theme": "dark", "language": "xx"})");
    // The first file left Chinese selected. Back to Japanese, so that the check below shows the
    // unknown "xx" changed nothing.
    set_language("ja");
    _load_theme_from_config();
    _load_language_from_config();
    EXPECT_EQ(get_theme(), "dark");
    EXPECT_EQ(get_language(), "ja");
    // T looks colours up in the current theme, so the loaded dark theme must already be in effect.
    EXPECT_EQ(T("root_bg"), "#1a1a1a");

    write_whole_file(path, R"({"theme": "blue"})");
    set_theme("light");
    _load_theme_from_config();
    EXPECT_EQ(get_theme(), "light");

    // The first text is valid JSON but an array, the second does not parse. Both must leave the
    // state alone.
    for (const char* broken : {"[\"dark\"]", "{oops"}) {
        SCOPED_TRACE(broken);
        write_whole_file(path, broken);
        set_theme("light");
        set_language("ja");
        _load_theme_from_config();
        _load_language_from_config();
        EXPECT_EQ(get_theme(), "light");
        EXPECT_EQ(get_language(), "ja");
    }
}

TEST_F(Localisation, SavingTheLanguageKeepsOtherKeysAndCreatesAMissingFile) {
    TempDir appdata;
    ScopedEnv env("APPDATA", appdata.path().string());
    const auto path = config_file_path();

    _save_language_to_config("ko");
    // The comparison is of the exact text: two-space indent and no newline at the end.
    EXPECT_EQ(read_whole_file(path), "{\n  \"language\": \"ko\"\n}");

    write_whole_file(path,
                     R"({"theme":"dark","language":"ja","db_path":"C:\\db\\x.db","名前":"碁"})");
    _save_language_to_config("en");
    EXPECT_EQ(read_whole_file(path),
              "{\n  \"theme\": \"dark\",\n  \"language\": \"en\",\n  \"db_path\": "
              "\"C:\\\\db\\\\x.db\",\n  \"名前\": \"碁\"\n}");

    // Content that cannot be parsed is replaced by a file holding the language alone.
    write_whole_file(path, "not json");
    _save_language_to_config("zh");
    EXPECT_EQ(read_whole_file(path), "{\n  \"language\": \"zh\"\n}");
}

}  // namespace
}  // namespace jorvo
