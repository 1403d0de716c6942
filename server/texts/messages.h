#pragma once
// Texts of the refusals the server sends, in the user's language where it is known (Japanese
// otherwise). Clients show them as they stand.

#include <string>

namespace jorvo::server {

enum class Msg {
    LoginFailed,
    LoginThrottled,
    TooManyRequests,
    HandleTaken,
    HandleInvalid,
    HandleReserved,
    PasswordInvalid,
    EmailInvalid,
    RealNameInvalid,
    RatingInvalid,
    LanguageInvalid,
    UnknownHandle,
    NoEmail,
    MailFailed,
    CodeSent,
    OtpWrong,
    ConfirmCodeWrong,
    CodeExpired,
    CodeTriesUsed,
    ResetCodesUsedUp,
    PasswordChanged,
    EmailChanged,
    AuthFailed,
    RatingRefused,
    RecordNotFound,
    SettingsTooLarge,
    Registered,
    ServerError,
};

// The text in `language` ("ja", "en", "zh", "ko"; anything else gives Japanese).
std::string message(Msg msg, const std::string& language);

}  // namespace jorvo::server
