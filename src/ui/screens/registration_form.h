#pragma once
// The checks of the registration form, in the order the form reports them.

#include <optional>
#include <string>

namespace jorvo {

// Handles longer than this many characters are refused.
inline constexpr std::size_t MAX_HANDLE_CHARS = 20;
// Passwords shorter than this many characters are refused.
inline constexpr std::size_t MIN_PASSWORD_CHARS = 4;

// The five entries, each already trimmed of surrounding blanks.
struct RegistrationForm {
    std::string real_name;
    std::string handle_name;
    std::string email;
    std::string password;
    std::string password_confirm;
};

struct RegistrationProblem {
    std::string message;
    bool handle_too_long = false;  // the form then selects the handle for correction
};

// The first problem of the form, or nothing when it may be sent.
std::optional<RegistrationProblem> check_registration(const RegistrationForm& form);

// Characters (code points) of UTF-8 text.
std::size_t utf8_length(const std::string& text);

}  // namespace jorvo
