// The account windows behind the login screen's links, against the real server: a password
// reset with the one-time password from the server's mail outbox, and an e-mail change with
// the code sent to the new address; every refusal shows its text and sends nothing or shows
// the server's own words.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "base/lang.h"
#include "net/api_accounts.h"
#include "online_fixture.h"
#include "ui/screens/account_recovery_dialogs.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/link_label.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo::online {
namespace {

// Finds a dialog through the application's top-level widgets, since the click that opens it hands
// the test no pointer. The visibility check passes over a dialog of the same type that is closed
// but not yet deleted. With no match the result is null, so callers assert on it before use.
template <class Dialog>
Dialog* open_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<Dialog*>(w);
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Presses the step's action button and waits until the step is answered (its button is back,
// or the next step or the end has come).
template <class Dialog>
void press_and_wait(TwoStepDialog::Step& step, const QPointer<Dialog>& dialog) {
    QTest::mouseClick(step.action_button, Qt::LeftButton);
    // The dialog pointer is tested first because the step belongs to the dialog: once that is
    // deleted, step.frame may no longer be read. A refusal made without a request leaves the
    // button enabled and so ends the wait at once. The assertion returns from this helper only,
    // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !dialog || !step.frame->isVisible() || step.action_button->isEnabled(); },
        kWaitMs))
        << "no answer to the step";
}

// Starts each test with a new App that is not logged in, because the links under test sit on the
// login screen. If that screen never appears, the fatal failure in SetUp keeps the test body from
// running.
class AccountRecoveryTest : public OnlineTest {
  protected:
    void SetUp() override {
        app = std::make_unique<App>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->login_screen->isVisible(); }, kWaitMs));
    }
    LoginScreen& screen() { return *app->login_screen; }
};

TEST_F(AccountRecoveryTest, APasswordResetWithTheMailedCodeLeavesTheHandleOnTheLoginScreen) {
    const std::string me = fresh_handle("wasure");
    make_account(me, 1500);
    const std::string address = me + "@example.com";
    // The blanks around the handle are deliberate: the dialog must open with the trimmed handle.
    screen().login_handle->set(qs("  " + me + " "));
    QTest::mouseClick(screen().forgot_link, Qt::LeftButton);
    // A QPointer turns null when the dialog is deleted, so the waits below can tell a finished
    // dialog from a live one.
    QPointer<PasswordResetDialog> dialog = open_dialog<PasswordResetDialog>();
    ASSERT_NE(dialog, nullptr) << "the reset window did not open";
    EXPECT_EQ(dialog->handle_entry->get(), qs(me));
    EXPECT_TRUE(dialog->isModal());

    // A blank handle is refused before anything is sent.
    const std::size_t mails = shared_server->outbox_size();
    dialog->handle_entry->set(" ");
    QTest::mouseClick(dialog->first.action_button, Qt::LeftButton);
    EXPECT_EQ(dialog->first.error_label->text(), qs(L("fp_handle")));
    EXPECT_EQ(shared_server->outbox_size(), mails);
    // An unknown handle is refused in the server's words.
    dialog->handle_entry->set(qs(fresh_handle("nobody")));
    ASSERT_NO_FATAL_FAILURE(press_and_wait(dialog->first, dialog));
    EXPECT_EQ(dialog->first.error_label->text(),
              QString::fromUtf8("ハンドルネームが見つかりません"));
    EXPECT_EQ(dialog->first.action_button->text(), qs(L("fp_send")));

    dialog->handle_entry->set(qs(me));
    // A plain click instead of press_and_wait, which would run the event loop until the answer
    // came and so miss the state in between.
    QTest::mouseClick(dialog->first.action_button, Qt::LeftButton);
    // While the request is out the step answers nothing and its button says so.
    EXPECT_EQ(dialog->first.action_button->text(), "...");
    EXPECT_FALSE(dialog->first.action_button->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->second.frame->isVisible(); }, kWaitMs))
        << dialog->first.error_label->text().toStdString();
    EXPECT_FALSE(dialog->first.frame->isVisible());
    const auto code = shared_server->newest_code_for(address);
    ASSERT_TRUE(code) << "no one-time password in the outbox";
    // The field changes after the first step do not change the account being reset.
    dialog->handle_entry->set(qs("someone-else"));

    // Each row spoils one thing. The first two carry the right code, so only the passwords can be
    // at fault, and "newpass1" against "newpass1 " shows that they are compared untrimmed. The
    // last picks "111111" if the real code happens to be "000000", so it is wrong for every code.
    const struct {
        const char* why;
        std::string otp, password, confirmation;
        QString error;
    } refusals[] = {
        {"a missing field", *code, "newpass1", "", qs(L("fp_otp"))},
        {"passwords differing by a trailing blank", *code, "newpass1", "newpass1 ",
         qs(L("fp_pw_mismatch"))},
        {"a wrong one-time password", *code == "000000" ? "111111" : "000000", "newpass1",
         "newpass1", QString::fromUtf8("ワンタイムパスワードが正しくありません")},
    };
    for (const auto& refusal : refusals) {
        dialog->otp_entry->set(qs(refusal.otp));
        dialog->new_password_entry->set(qs(refusal.password));
        dialog->confirm_entry->set(qs(refusal.confirmation));
        ASSERT_NO_FATAL_FAILURE(press_and_wait(dialog->second, dialog));
        // press_and_wait also returns normally when the dialog has gone, so this must hold before
        // its error label is read.
        ASSERT_TRUE(dialog) << refusal.why;
        EXPECT_EQ(dialog->second.error_label->text(), refusal.error) << refusal.why;
    }

    // The code typed with blanks around it still counts.
    screen().login_handle->set(qs("typed-meanwhile"));
    // Both login fields now hold other text, so the checks after the reset prove that success
    // writes the handle there and empties the password. The dialog's own handle field still says
    // "someone-else", so the handle must come from the first step.
    screen().login_password->set(qs("stale"));
    dialog->otp_entry->set(qs(" " + *code + " "));
    dialog->new_password_entry->set(qs("newpass1"));
    dialog->confirm_entry->set(qs("newpass1"));
    QTest::mouseClick(dialog->second.action_button, Qt::LeftButton);
    // Only the closing of the dialog counts here; press_and_wait would also accept a refusal. The
    // failure text may read the dialog, as this wait fails only while it still exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, kWaitMs))
        << "the reset was not taken: " << dialog->second.error_label->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return message_box_titled(qs(L("fp_title"))); }, kWaitMs));
    EXPECT_EQ(message_box_titled(qs(L("fp_title")))->text(), qs(L("fp_done")));
    EXPECT_EQ(screen().login_handle->get(), qs(me));
    EXPECT_EQ(screen().login_password->get(), QString());
    close_message_boxes();
    EXPECT_TRUE(net::api_login(app->api_base_url(), me, "newpass1").success());
    // The old password must fail as well, which shows that it was replaced.
    EXPECT_FALSE(net::api_login(app->api_base_url(), me, kPassword).success());
}

TEST_F(AccountRecoveryTest, AnEmailChangeIsProvenByThePasswordAndConfirmedByTheNewAddress) {
    const std::string me = fresh_handle("hikkoshi");
    make_account(me, 1500);
    const std::string new_address = me + "@new.example.org";
    screen().login_handle->set(qs(me));
    QTest::mouseClick(screen().email_link, Qt::LeftButton);
    QPointer<EmailChangeDialog> dialog = open_dialog<EmailChangeDialog>();
    ASSERT_NE(dialog, nullptr) << "the e-mail window did not open";
    EXPECT_EQ(dialog->handle_entry->get(), qs(me));

    // Only the handle is filled in, so the step refuses at once and no wait is needed.
    QTest::mouseClick(dialog->first.action_button, Qt::LeftButton);
    EXPECT_EQ(dialog->first.error_label->text(), QString::fromUtf8("すべて入力してください"));
    dialog->password_entry->set(qs("not-the-password"));
    dialog->email_entry->set(qs(new_address));
    ASSERT_NO_FATAL_FAILURE(press_and_wait(dialog->first, dialog));
    EXPECT_FALSE(dialog->first.error_label->text().isEmpty());
    // A wrong password must send nothing to the new address. This also ensures that the code found
    // there later comes from the accepted request.
    EXPECT_FALSE(shared_server->newest_code_for(new_address));

    dialog->password_entry->set(qs(kPassword));
    QTest::mouseClick(dialog->first.action_button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->second.frame->isVisible(); }, kWaitMs))
        << dialog->first.error_label->text().toStdString();
    const auto code = shared_server->newest_code_for(new_address);
    ASSERT_TRUE(code) << "no code sent to the new address";

    QTest::mouseClick(dialog->second.action_button, Qt::LeftButton);
    EXPECT_EQ(dialog->second.error_label->text(),
              QString::fromUtf8("確認コードを入力してください"));
    // The leading blank must be ignored, as with the one-time password.
    dialog->code_entry->set(qs(" " + *code));
    QTest::mouseClick(dialog->second.action_button, Qt::LeftButton);
    const QString title = QString::fromUtf8("メールアドレスの登録・変更");
    // The dialog may already be deleted when this wait fails, so the failure text checks it first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return message_box_titled(title); }, kWaitMs))
        << (dialog ? dialog->second.error_label->text().toStdString() : std::string());
    EXPECT_EQ(message_box_titled(title)->text(),
              QString::fromUtf8("メールアドレスを更新しました。"));
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    close_message_boxes();

    // The account's mail now goes to the new address.
    ASSERT_TRUE(net::api_forgot_password(app->api_base_url(), me).success());
    EXPECT_TRUE(shared_server->newest_code_for(new_address));
}

TEST_F(AccountRecoveryTest, CancelClosesTheWindowAndChangesNothing) {
    screen().login_handle->set(qs("kept"));
    QTest::mouseClick(screen().forgot_link, Qt::LeftButton);
    QPointer<PasswordResetDialog> dialog = open_dialog<PasswordResetDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->first.cancel_button, Qt::LeftButton);
    // Hiding the window is not enough: the pointer turns null only on deletion, and the wait gives
    // the event loop time to carry out a deferred one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog; }, kWaitMs)) << "the window lives on";
    EXPECT_EQ(screen().login_handle->get(), qs("kept"));
}

}  // namespace
}  // namespace jorvo::online
