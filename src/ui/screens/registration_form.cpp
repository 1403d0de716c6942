/*
 * Counts characters and checks a trimmed registration form, stopping at the first problem, so the
 * order of the tests decides which message appears.
 */
#include "ui/screens/registration_form.h"

namespace jorvo {

std::size_t utf8_length(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a character and are skipped: E3 81 82 counts once.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::optional<RegistrationProblem> check_registration(const RegistrationForm& form) {
    if (form.email.empty()) return RegistrationProblem{"メールアドレスを入力してください"};
    // A dot counts only after the last @; one in front of it does not help.
    const auto at = form.email.rfind('@');
    if (at == std::string::npos || form.email.find('.', at) == std::string::npos) {
        return RegistrationProblem{"メールアドレスの形式が正しくありません"};
    }
    if (form.real_name.empty() || form.handle_name.empty() || form.password.empty()) {
        return RegistrationProblem{"全ての項目を入力してください"};
    }
    if (utf8_length(form.handle_name) > MAX_HANDLE_CHARS) {
        return RegistrationProblem{"ハンドルネームは20字以内です。", true};
    }
    if (utf8_length(form.password) < MIN_PASSWORD_CHARS) {
        return RegistrationProblem{"パスワードは４文字以上で入力してください"};
    }
    if (form.password != form.password_confirm) {
        return RegistrationProblem{"パスワードが一致しません"};
    }
    return std::nullopt;
}

}  // namespace jorvo
