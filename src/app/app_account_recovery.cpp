// App: the account windows behind the login screen's links (password reset, e-mail change).

#include <QMainWindow>
#include <QPointer>

#include "app/app.h"
#include "base/lang.h"
#include "net/api_accounts.h"
#include "ui/screens/account_recovery_dialogs.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The handle typed on the login screen, trimmed: the windows start from it.
QString login_handle_of(const LoginScreen* screen) {
    if (!screen || !screen->login_handle) return {};
    return qs(net::trim_blanks(screen->login_handle->get().toStdString()));
}

}  // namespace

void App::open_password_reset() {
    QPointer<LoginScreen> screen = login_screen;
    auto* dialog =
        new PasswordResetDialog(root, api_base_url(), login_handle_of(login_screen),
                                [this, screen](const std::string& handle) {
                                    // The login screen now holds the account that was reset,
                                    // whatever it held before.
                                    if (screen) {
                                        screen->login_handle->set(qs(handle));
                                        screen->login_password->set({});
                                    }
                                    show_info(root, qs(L("fp_title")), qs(L("fp_done")), [screen] {
                                        if (screen) screen->login_password->focus_set();
                                    });
                                });
    dialog->open_centred();
}

void App::open_email_change() {
    auto* dialog =
        new EmailChangeDialog(root, api_base_url(), login_handle_of(login_screen), [this] {
            show_info(root, QString::fromStdString(L("login_email_change")),
                      QString::fromStdString(L("em_done")));
        });
    dialog->open_centred();
}

}  // namespace jorvo
