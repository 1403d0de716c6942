// The account screens on their own, with a recording controller and no server behind the
// address (a closed loopback port).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "base/config.h"
#include "base/environment.h"
#include "base/json_file.h"
#include "base/lang.h"
#include "language_guard.h"
#include "ui/screens/account_host.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/register_screen.h"
#include "ui/screens/registration_form.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/link_label.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo {
namespace {

// The tests call the form check and the user normaliser as plain functions, then drive real login
// and registration widgets through their members. `_do_login` and `_do_register` either refuse at
// once, leaving `busy()` false, or start a request; the test then runs Qt's event loop until
// `busy()` turns false. Outcomes are read from the error label and from what the host recorded.
// Each test has its own host and screen, but the interface language belongs to the whole process
// and carries over between tests.
constexpr int kWaitMs = 30000;

// The screens report to the controller only through this interface, so overriding it with plain
// storage is enough to observe them. A screen keeps a bare pointer to its host, so tests declare
// the host first: locals are destroyed in reverse order and the host outlives the screen.
class RecordingHost : public AccountHost {
  public:
    std::string api_base_url() const override { return API_BASE_URL(); }
    std::string last_login_handle() const override { return last_handle; }
    // The new handle is also what `last_login_handle` returns from then on. The counter reveals a
    // save even when the handle is empty or unchanged, which the string alone could not show.
    void save_last_login_handle(const std::string& handle) override {
        last_handle = handle;
        ++saves;
    }
    void show_login() override { ++login_shown; }
    void show_register() override { ++register_shown; }
    void set_auth_token(const std::string& t) override { token = t; }
    void set_tournament_login(const nlohmann::json& t) override { tournament = t; }
    void on_login_success(UserRecord user) override { logged_in = std::move(user); }
    void set_login_lang_chosen() override { lang_chosen = true; }
    void open_password_reset() override {}
    void open_email_change() override {}

    std::string last_handle;
    int saves = 0;
    int login_shown = 0;
    int register_shown = 0;
    std::string token;
    // Optional, so that a call passing an empty or null JSON value still differs from no call.
    std::optional<nlohmann::json> tournament;
    std::optional<UserRecord> logged_in;
    bool lang_chosen = false;
};

using jorvo::testing::LanguageGuard;

TEST(RegistrationFormTest, ChecksRunInOrderAndStopAtTheFirst) {
    // The baseline has to pass; otherwise a case below could be refused for a fault it did not
    // introduce.
    const RegistrationForm good{"山田 太郎", "taro", "taro@example.com", "pw12", "pw12"};
    EXPECT_FALSE(check_registration(good).has_value());

    struct Case {
        const char* name;
        RegistrationForm form;
        const char* message;
    };
    // Edits a copy of the good form, so one case's change cannot leak into the next. The parameter
    // is `auto` because each lambda has its own type.
    auto with = [&good](auto change) {
        RegistrationForm f = good;
        change(f);
        return f;
    };
    // Most forms break one rule, so the message identifies the check that fired; the first breaks
    // two and shows that the address is examined before the name. "a.b@example" has a point, but
    // only before the @, so looking for a point anywhere would wrongly pass it. "abc" goes into
    // both password fields, so that a mismatch cannot be the reason for the refusal.
    const Case cases[] = {
        {"empty address before empty name", with([](auto& f) {
             f.email.clear();
             f.real_name.clear();
         }),
         "メールアドレスを入力してください"},
        {"no @", with([](auto& f) { f.email = "taro.example.com"; }),
         "メールアドレスの形式が正しくありません"},
        {"no point after the last @", with([](auto& f) { f.email = "a.b@example"; }),
         "メールアドレスの形式が正しくありません"},
        {"empty handle", with([](auto& f) { f.handle_name.clear(); }),
         "全ての項目を入力してください"},
        {"21 characters",
         with([](auto& f) { f.handle_name = "あいうえおかきくけこさしすせそたちつてとな"; }),
         "ハンドルネームは20字以内です。"},
        {"three characters", with([](auto& f) { f.password = f.password_confirm = "abc"; }),
         "パスワードは４文字以上で入力してください"},
        {"mismatch", with([](auto& f) { f.password_confirm = "pw13"; }),
         "パスワードが一致しません"},
        {"empty confirmation", with([](auto& f) { f.password_confirm.clear(); }),
         "パスワードが一致しません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problem = check_registration(c.form);
        // Stops the test here, since reading an empty optional below would be undefined behaviour.
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->message, c.message);
        // The name is wrapped in `std::string` because comparing two `const char*` would compare
        // addresses. The flag must be set for the length refusal and stay false for the other
        // cases.
        EXPECT_EQ(problem->handle_too_long, std::string(c.name) == "21 characters");
    }
    // Anything with a point after the last @ passes the client's check; 20 characters pass.
    EXPECT_FALSE(check_registration(with([](auto& f) { f.email = "@x@y.z"; })).has_value());
    // These 20 kana take 60 bytes in UTF-8 and pass, so the limit has to count characters, not
    // bytes.
    EXPECT_FALSE(check_registration(with([](auto& f) {
                     f.handle_name = "あいうえおかきくけこさしすせそたちつてと";
                 })).has_value());
}

TEST(LoginUserTest, ServerUserIsNormalised) {
    // The second argument is only a fallback language: the record's "en" wins over "ja" here,
    // while the bare record below takes "ko".
    const UserRecord full = normalise_login_user({{"handle_name", "kumi"},
                                                  {"elo", 1612.5},
                                                  {"rank", "1級"},
                                                  {"language", "en"},
                                                  {"id", 42},
                                                  {"is_bot", true},
                                                  {"email", "kept@example.com"}},
                                                 "ja");
    EXPECT_EQ(full.handle_name, "kumi");
    EXPECT_DOUBLE_EQ(full.elo_rating, 1612.5);
    EXPECT_EQ(full.language, "en");
    EXPECT_EQ(full.id, 42);
    EXPECT_TRUE(full.is_bot);
    // The rating moves to the key "elo_rating" instead of being stored under both names. Keys
    // without a member of their own, such as "email", stay in `fields`, and an empty
    // "password_plain" is added.
    EXPECT_FALSE(full.fields.contains("elo"));
    EXPECT_EQ(full.fields["elo_rating"], 1612.5);
    EXPECT_EQ(full.fields["email"], "kept@example.com");
    EXPECT_EQ(full.fields["password_plain"], "");

    const UserRecord bare = normalise_login_user({{"handle_name", "new"}}, "ko");
    EXPECT_DOUBLE_EQ(bare.elo_rating, 0);
    EXPECT_EQ(bare.id, 0);
    EXPECT_EQ(bare.language, "ko");
    EXPECT_FALSE(bare.is_bot);
    // A rating of the wrong JSON type counts as 0, like a missing one, and does not make the login
    // throw.
    const UserRecord odd = normalise_login_user({{"handle_name", "x"}, {"elo", "high"}}, "ja");
    EXPECT_DOUBLE_EQ(odd.elo_rating, 0);
}

TEST(LoginScreenTest, BlankFieldsAreRefusedWithoutAsking) {
    RecordingHost host;
    LoginScreen screen(nullptr, &host);
    // Blanks alone count as empty, including the ideographic space U+3000 that Japanese input
    // methods produce.
    for (const auto& [handle, password] :
         std::vector<std::pair<QString, QString>>{{"", ""}, {"  ", "pw"}, {"taro", " \u3000 "}}) {
        screen.login_handle->set(handle);
        screen.login_password->set(password);
        screen._do_login();
        EXPECT_FALSE(screen.busy());
        EXPECT_EQ(screen.error_label->text().toStdString(), L("login_empty"));
    }
    EXPECT_FALSE(host.logged_in.has_value());
}

TEST(LoginScreenTest, UnreachableServerShowsTheConnectionMessage) {
    RecordingHost host;
    LoginScreen screen(nullptr, &host);
    screen.login_handle->set("taro");
    screen.login_password->set("secret");
    screen._do_login();
    // The answer is handled in the event loop, which has not run since the call, so the screen
    // must still be busy however fast the connection fails.
    EXPECT_TRUE(screen.busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.busy(); }, kWaitMs));
    EXPECT_EQ(screen.error_label->text().toStdString(), L("login_server_error"));
    // A failed connection leaves the password in place for another try; `reset` is what clears it.
    EXPECT_EQ(screen.login_password->get(), "secret");
    EXPECT_FALSE(host.logged_in.has_value());
    // With no tournament found the box never shows.
    screen._recheck_tournament();
    EXPECT_FALSE(screen.tournament_box_shown());
}

TEST(LoginScreenTest, ResetFillsTheLastHandleAndFocusesThePassword) {
    RecordingHost host;
    host.last_handle = "hanako";
    LoginScreen screen(nullptr, &host);
    screen.show();
    // The password and the error line are filled first, so that `reset` has something to clear.
    screen.login_password->set("typed");
    screen.error_label->setText("old error");
    screen.reset();
    EXPECT_EQ(screen.login_handle->get(), "hanako");
    EXPECT_EQ(screen.login_password->get(), "");
    EXPECT_EQ(screen.error_label->text(), "");
    // The window's focus widget: whether the window itself is active is up to the platform.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return screen.focusWidget() == screen.login_password->entry(); }, kWaitMs));

    // With no stored handle there is nothing to fill in, so the focus belongs in the handle field
    // instead.
    host.last_handle.clear();
    screen.reset();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return screen.focusWidget() == screen.login_handle->entry(); }, kWaitMs));
}

TEST(LoginScreenTest, LanguageChoiceRelabelsAndIsStored) {
    // Declared first and so destroyed last, after the screen is gone; the test switches the
    // language twice.
    LanguageGuard guard;
    RecordingHost host;
    LoginScreen screen(nullptr, &host);
    screen._on_language_chosen("en");
    EXPECT_EQ(get_language(), "en");
    EXPECT_TRUE(host.lang_chosen);
    EXPECT_EQ(screen.title_label->text(), "Jorvo GO Login");
    EXPECT_EQ(screen.login_button->text(), "Login");
    EXPECT_EQ(screen.language_button->text(), "English   ▼");
    EXPECT_EQ(screen.forgot_link->text(), "Forgot your password?");
    EXPECT_EQ(screen.email_link->text(), "Register or change e-mail");
    // Read back from the file on disk, because the language in memory would not show that the
    // choice was stored.
    const auto config = read_json_object(config_file_path());
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ((*config)["language"], "en");

    // An unknown code falls back to Japanese; it does not keep the English chosen just before.
    screen._on_language_chosen("xx");
    EXPECT_EQ(get_language(), "ja");
    EXPECT_EQ(screen.language_button->text(), QString::fromUtf8("日本語   ▼"));
}

TEST(RegisterScreenTest, HandleWarningAndPasswordCharacters) {
    RecordingHost host;
    RegisterScreen screen(nullptr, &host);
    screen.show();
    // Exactly at the limit: the typed "b" makes 21 characters and brings up the warning, and
    // Backspace returns to 20 and hides it. The field accepts the extra character and does not cut
    // it off.
    screen.handle_entry->setText(QString(20, QChar('a')));
    EXPECT_TRUE(screen.handle_warning->isHidden());
    QTest::keyClick(screen.handle_entry, Qt::Key_B);
    EXPECT_FALSE(screen.handle_warning->isHidden());
    QTest::keyClick(screen.handle_entry, Qt::Key_Backspace);
    EXPECT_TRUE(screen.handle_warning->isHidden());

    QTest::keyClicks(screen.password_entry, "ab cd");
    // `insert` puts in the whole string at once, as a paste would, so the filter has to cover more
    // than single key presses. The space typed earlier is dropped too, leaving "abcd".
    screen.password_entry->insert(QString::fromUtf8("日本"));
    EXPECT_EQ(screen.password_entry->text(), "abcd");
    EXPECT_EQ(screen.password_entry->echoMode(), QLineEdit::Password);

    // The strength list holds the amateur ranks only, starting at 1 kyu.
    EXPECT_EQ(screen.rank_combo->currentText().toStdString(), "1級");
    for (int i = 0; i < screen.rank_combo->count(); ++i) {
        EXPECT_FALSE(screen.rank_combo->itemText(i).startsWith(QString::fromUtf8("プロ")));
    }
}

TEST(RegisterScreenTest, TooLongHandleIsSelectedForCorrection) {
    RecordingHost host;
    RegisterScreen screen(nullptr, &host);
    screen.show();
    // The form puts the cursor in its first field shortly after it opens; let that happen
    // first, or it would take the focus back from the field the refusal selects.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen.focusWidget() == screen.realname_entry; }, kWaitMs));
    screen.realname_entry->setText("Name");
    // One character too many, with every other field valid, so the length is the only ground for
    // refusal.
    screen.handle_entry->setText(QString(21, QChar('h')));
    screen.email_entry->setText("h@example.com");
    screen.password_entry->setText("pass");
    screen.password2_entry->setText("pass");
    screen._do_register();
    EXPECT_EQ(screen.error_label->text(), QString::fromUtf8("ハンドルネームは20字以内です。"));
    EXPECT_FALSE(screen.busy());
    // The window's focus widget: whether the window itself is active is up to the platform.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return screen.focusWidget() == screen.handle_entry; }, kWaitMs));
    // The whole handle is selected with the cursor at its end, so typing replaces it.
    EXPECT_EQ(screen.handle_entry->selectedText().size(), 21);
    EXPECT_EQ(screen.handle_entry->cursorPosition(), 21);
}

TEST(RegisterScreenTest, UnreachableServerKeepsTheForm) {
    RecordingHost host;
    RegisterScreen screen(nullptr, &host);
    screen.realname_entry->setText("Name");
    // The surrounding blanks show that a failed attempt does not rewrite what the user typed.
    screen.handle_entry->setText("  newbie ");
    screen.email_entry->setText("n@example.com");
    screen.password_entry->setText("pass");
    screen.password2_entry->setText("pass");
    screen._do_register();
    EXPECT_TRUE(screen.busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.busy(); }, kWaitMs));
    EXPECT_EQ(screen.error_label->text(), QString::fromUtf8("サーバーに接続できません"));
    EXPECT_EQ(screen.handle_entry->text(), "  newbie ");
    // Without a successful registration the handle must not be remembered, nor the user sent to
    // the login screen.
    EXPECT_EQ(host.saves, 0);
    EXPECT_EQ(host.login_shown, 0);

    screen.reset();
    EXPECT_EQ(screen.handle_entry->text(), "");
    EXPECT_EQ(screen.error_label->text(), "");
}

}  // namespace
}  // namespace jorvo
