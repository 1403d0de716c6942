#pragma once
// Account requests made before login: login, registration, password reset, e-mail change.
// The login screen and the account dialogs call them on the UI thread, which waits up to the
// time-out (10 s for login and registration, 15 s for the others).

#include <string>

#include "net/api_common.h"

namespace jorvo::net {

// POST /api/login. Handle and password are sent trimmed of surrounding blanks. On success the
// answer holds `token` and `user`.
ApiAnswer api_login(const std::string& base_url, const std::string& handle_name,
                    const std::string& password);

struct RegistrationRequest {
    std::string real_name;
    std::string handle_name;
    std::string password;
    std::string rank;  // internal rank text of the initial rating
    double elo = 0;    // the initial rating
    std::string email;
    std::string language;  // the current UI language code
};

// POST /api/register with the fields as given.
ApiAnswer api_register(const std::string& base_url, const RegistrationRequest& request);

// POST /api/forgot-password: the server mails a six-digit one-time password.
ApiAnswer api_forgot_password(const std::string& base_url, const std::string& handle_name);

// POST /api/reset-password. The one-time password is sent trimmed, the new password exactly as
// typed.
ApiAnswer api_reset_password(const std::string& base_url, const std::string& handle_name,
                             const std::string& otp, const std::string& new_password);

// POST /api/email-change/request: the server checks the password and mails a code to the new
// address.
ApiAnswer api_request_email_change(const std::string& base_url, const std::string& handle_name,
                                   const std::string& password, const std::string& new_email);

// POST /api/email-change/confirm with the code trimmed.
ApiAnswer api_confirm_email_change(const std::string& base_url, const std::string& handle_name,
                                   const std::string& code);

// Surrounding blanks removed (ASCII white space, no-break and ideographic spaces): what
// "trimmed" means for the account forms.
std::string trim_blanks(const std::string& text);

}  // namespace jorvo::net
