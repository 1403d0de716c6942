#include "ui/screens/account_recovery_dialogs.h"

#include <utility>

#include "base/lang.h"
#include "net/api_accounts.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Used for handles, codes and the mail address; the passwords are read straight from their fields.
std::string trimmed(const RoundedEntry* entry) {
    return net::trim_blanks(entry->get().toStdString());
}

}  // namespace

PasswordResetDialog::PasswordResetDialog(QWidget* parent, std::string base_url,
                                         const QString& handle,
                                         std::function<void(const std::string&)> on_reset)
    : TwoStepDialog(parent, qs(L("fp_title"))),
      base_url_(std::move(base_url)),
      on_reset_(std::move(on_reset)) {
    begin_step(first, qs(L("fp_step1_msg")));
    handle_entry = add_field(first, qs(L("fp_handle")), {.above = 2, .below = 12});
    // The caller's handle is a starting value: the user can edit it, and _send() reads the field.
    handle_entry->set(handle);
    end_step(first, qs(L("fp_send")), 14, qs(L("fp_cancel")), [this] { _send(); });

    begin_step(second, qs(L("fp_step2_msg")));
    otp_entry = add_field(second, qs(L("fp_otp")),
                          {.point_size = 13, .width_chars = 12, .above = 2, .below = 10});
    new_password_entry =
        add_field(second, qs(L("fp_new_pw")), {.masked = true, .above = 2, .below = 8});
    confirm_entry =
        add_field(second, qs(L("fp_new_pw2")), {.masked = true, .above = 2, .below = 10});
    end_step(second, qs(L("fp_reset")), 16, qs(L("fp_cancel")), [this] { _reset(); });
}

void PasswordResetDialog::_send() {
    const std::string handle = trimmed(handle_entry);
    if (handle.empty()) {
        // The field's label doubles as the error text and so names what is missing.
        show_error(first, qs(L("fp_handle")));
        return;
    }
    // The request captures copies and not `this`, so it depends neither on the dialog nor on later
    // edits of the field.
    submit(
        first, [base = base_url_, handle] { return net::api_forgot_password(base, handle); },
        [this, handle](const net::ApiAnswer&) {
            // The captured value is the one this answer belongs to; the field may hold something
            // else by now.
            handle_ = handle;
            go_to_second_step();
        });
}

void PasswordResetDialog::_reset() {
    const std::string otp = trimmed(otp_entry);
    // The passwords count exactly as typed: a trailing blank makes another password.
    const std::string password = new_password_entry->get().toStdString();
    const std::string confirmation = confirm_entry->get().toStdString();
    // Emptiness is tested first, since two empty passwords would pass the comparison below.
    if (otp.empty() || password.empty() || confirmation.empty()) {
        show_error(second, qs(L("fp_otp")));
        return;
    }
    // No trimming here either: "abc" and "abc " count as a mismatch.
    if (password != confirmation) {
        show_error(second, qs(L("fp_pw_mismatch")));
        return;
    }
    submit(
        second,
        [base = base_url_, handle = handle_, otp, password] {
            return net::api_reset_password(base, handle, otp, password);
        },
        [this](const net::ApiAnswer&) {
            // The callback and the handle move into locals before close(), because closing may
            // destroy the dialog and its members. After close() the code touches nothing but these
            // locals, and an empty callback is skipped.
            auto done = std::move(on_reset_);
            const std::string handle = handle_;
            close();
            if (done) done(handle);
        });
}

EmailChangeDialog::EmailChangeDialog(QWidget* parent, std::string base_url, const QString& handle,
                                     std::function<void()> on_changed)
    : TwoStepDialog(parent, qs(L("login_email_change"))),
      base_url_(std::move(base_url)),
      on_changed_(std::move(on_changed)) {
    begin_step(first, qs(L("em_step1_msg")));
    handle_entry = add_field(first, qs(L("em_handle")), {.above = 2, .below = 8});
    handle_entry->set(handle);
    password_entry =
        add_field(first, qs(L("em_password")), {.masked = true, .above = 2, .below = 8});
    email_entry = add_field(first, qs(L("em_new_email")), {.above = 2, .below = 12});
    end_step(first, qs(L("em_send")), 16, qs(L("em_cancel")), [this] { _send_code(); });

    begin_step(second, qs(L("em_step2_msg")));
    code_entry = add_field(second, qs(L("em_code")), {.above = 2, .below = 12});
    end_step(second, qs(L("em_register")), 16, qs(L("em_cancel")), [this] { _register(); });
}

void EmailChangeDialog::_send_code() {
    const std::string handle = trimmed(handle_entry);
    const std::string password = password_entry->get().toStdString();
    const std::string email = trimmed(email_entry);
    if (handle.empty() || password.empty() || email.empty()) {
        show_error(first, qs(L("em_fill_all")));
        return;
    }
    submit(
        first,
        [base = base_url_, handle, password, email] {
            return net::api_request_email_change(base, handle, password, email);
        },
        [this, handle](const net::ApiAnswer&) {
            handle_ = handle;
            go_to_second_step();
        });
}

void EmailChangeDialog::_register() {
    const std::string code = trimmed(code_entry);
    if (code.empty()) {
        show_error(second, qs(L("em_enter_code")));
        return;
    }
    submit(
        second,
        [base = base_url_, handle = handle_, code] {
            return net::api_confirm_email_change(base, handle, code);
        },
        [this](const net::ApiAnswer&) {
            auto done = std::move(on_changed_);
            close();
            if (done) done();
        });
}

}  // namespace jorvo
