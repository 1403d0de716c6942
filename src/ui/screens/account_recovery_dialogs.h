#pragma once
// The two account windows of the login screen's links: a password reset with a one-time
// password mailed to the registered address, and an e-mail change proven by the password and
// confirmed by a code mailed to the new address. Both keep the handle their first step was
// accepted for, and send that one in the second step whatever the field holds later.

#include <functional>
#include <string>

#include "ui/screens/two_step_dialog.h"

namespace jorvo {

class PasswordResetDialog : public TwoStepDialog {
    Q_OBJECT

  public:
    // `on_reset` gets the handle once the server has taken the new password.
    PasswordResetDialog(QWidget* parent, std::string base_url, const QString& handle,
                        std::function<void(const std::string& handle)> on_reset);

    void _send();
    void _reset();

    RoundedEntry* handle_entry = nullptr;
    RoundedEntry* otp_entry = nullptr;
    RoundedEntry* new_password_entry = nullptr;
    RoundedEntry* confirm_entry = nullptr;

  private:
    std::string base_url_;
    std::string handle_;
    std::function<void(const std::string&)> on_reset_;
};

class EmailChangeDialog : public TwoStepDialog {
    Q_OBJECT

  public:
    // `on_changed` runs once the server has taken the new address.
    EmailChangeDialog(QWidget* parent, std::string base_url, const QString& handle,
                      std::function<void()> on_changed);

    void _send_code();
    void _register();

    RoundedEntry* handle_entry = nullptr;
    RoundedEntry* password_entry = nullptr;
    RoundedEntry* email_entry = nullptr;
    RoundedEntry* code_entry = nullptr;

  private:
    std::string base_url_;
    std::string handle_;
    std::function<void()> on_changed_;
};

}  // namespace jorvo
