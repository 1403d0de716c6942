/*
 * Finds the first problem of a registration form and words it in the current language, measuring
 * lengths in characters, not bytes.
 */
#include "ui/screens/registration_form.h"

#include "base/lang.h"

namespace jorvo {

std::size_t utf8_length(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a character and are skipped: "1級" has four bytes and
        // counts as 2.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::optional<RegistrationProblem> check_registration(const RegistrationForm& form) {
    if (form.email.empty()) return RegistrationProblem{L("reg_need_email")};
    const auto at = form.email.rfind('@');
    if (at == std::string::npos || form.email.find('.', at) == std::string::npos) {
        return RegistrationProblem{L("reg_bad_email")};
    }
    if (form.real_name.empty() || form.handle_name.empty() || form.password.empty()) {
        return RegistrationProblem{L("reg_fill_all")};
    }
    if (utf8_length(form.handle_name) > MAX_HANDLE_CHARS) {
        return RegistrationProblem{L("reg_handle_warn"), true};
    }
    if (utf8_length(form.password) < MIN_PASSWORD_CHARS) {
        return RegistrationProblem{L("reg_password_short")};
    }
    if (form.password != form.password_confirm) {
        return RegistrationProblem{L("reg_password_mismatch")};
    }
    return std::nullopt;
}

}  // namespace jorvo
