/*
 * Drives two account windows with simulated clicks and saves a picture of each state. The password
 * reset comes first and needs the handle in the login field, and its second step appears only
 * after the server has taken the request. A window or step that fails to appear ends the run at
 * once, whereas a failed save only turns the result false and lets the rest go on.
 */
#include "account_shots.h"

#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/app.h"
#include "shot_file.h"
#include "ui/screens/account_recovery_dialogs.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo::shots {

namespace {

// Looks the window up by type among the top-level widgets. Hidden ones are passed over, since a
// closed dialog may still exist as an object.
template <class Dialog>
Dialog* shown_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<Dialog*>(w);
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

bool fail(const char* why) {
    std::fprintf(stderr, "account windows: %s\n", why);
    return false;
}

}  // namespace

bool shoot_account_windows(App& app, const std::string& lang, const std::string& handle,
                           const std::filesystem::path& out) {
    app.login_screen->login_handle->set(QString::fromStdString(handle));
    app.open_password_reset();
    auto* reset = shown_dialog<PasswordResetDialog>();
    if (!reset) return fail("the password reset window did not open");
    bool ok = save(reset, out, "password_reset_" + lang);
    QTest::mouseClick(reset->first.action_button, Qt::LeftButton);
    // The wait runs the event loop, without which the server's answer could not reach the window.
    if (!QTest::qWaitFor([&] { return reset->second.frame->isVisible(); }, 30000)) {
        return fail("the server did not take the reset request");
    }
    reset->otp_entry->set("123456");
    reset->new_password_entry->set("secret");
    reset->confirm_entry->set("secret!");
    QTest::mouseClick(reset->second.action_button, Qt::LeftButton);  // the passwords differ
    ok &= save(reset, out, "password_reset_step2_" + lang);
    reset->close();

    app.open_email_change();
    auto* email = shown_dialog<EmailChangeDialog>();
    if (!email) return fail("the e-mail window did not open");
    QTest::mouseClick(email->first.action_button, Qt::LeftButton);  // fields missing
    ok &= save(email, out, "email_change_" + lang);
    email->close();
    QTest::qWait(50);
    return ok;
}

}  // namespace jorvo::shots
