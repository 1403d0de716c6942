/*
 * Turns each account action into one JSON POST and hands back the server's reply as an ApiAnswer.
 * The public functions differ in path, fields and timeout, and share a helper that builds the
 * address and converts the HTTP result. Login names, login passwords and typed codes lose
 * surrounding blanks on the way; the other fields go out as the caller gave them.
 */
#include "net/api_accounts.h"

#include <string_view>

#include "net/http_client.h"

namespace jorvo::net {

namespace {

ApiAnswer post(const std::string& base_url, const char* path, const nlohmann::json& body,
               double timeout_s) {
    return to_api_answer(http_post_json(api_url(base_url, path), body, timeout_s));
}

}  // namespace

// Works on bytes, moving one index inwards from each end by the length of the blank found there.
// Blanks inside the text stay, and a text of blanks alone becomes empty.
std::string trim_blanks(const std::string& text) {
    // ASCII white space, the no-break space and the ideographic space that Japanese input
    // methods type.
    auto blank_at = [&](std::size_t pos, bool backwards) -> std::size_t {
        // In UTF-8 these blanks take two and three bytes, so a test of single characters would
        // miss them.
        static const char* const wide[] = {"\xC2\xA0", "\xE3\x80\x80"};
        const char c = text[pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return 1;
        for (const char* blank : wide) {
            const std::string_view b(blank);
            if (!backwards && text.compare(pos, b.size(), b) == 0) return b.size();
            // Going backwards, pos is the blank's last byte. The size test comes first because the
            // unsigned start position would otherwise wrap. With two letters and an ideographic
            // space, pos is 4, the comparison starts at 4 + 1 - 3 = 2, and three bytes are
            // removed.
            if (backwards && pos + 1 >= b.size() &&
                text.compare(pos + 1 - b.size(), b.size(), b) == 0) {
                return b.size();
            }
        }
        return 0;
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        const auto n = blank_at(begin, false);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        const auto n = blank_at(end - 1, true);
        // Stops a wide blank from reaching back past begin, which would make the length passed to
        // substr wrap.
        if (n == 0 || end - n < begin) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

ApiAnswer api_login(const std::string& base_url, const std::string& handle_name,
                    const std::string& password) {
    return post(base_url, "/api/login",
                {{"handle_name", trim_blanks(handle_name)}, {"password", trim_blanks(password)}},
                kLoginTimeoutS);
}

ApiAnswer api_register(const std::string& base_url, const RegistrationRequest& request) {
    return post(base_url, "/api/register",
                {{"real_name", request.real_name},
                 {"handle_name", request.handle_name},
                 {"password", request.password},
                 {"rank", request.rank},
                 {"elo", request.elo},
                 {"email", request.email},
                 {"language", request.language}},
                kRegisterTimeoutS);
}

ApiAnswer api_forgot_password(const std::string& base_url, const std::string& handle_name) {
    return post(base_url, "/api/forgot-password", {{"handle_name", handle_name}},
                kAccountRecoveryTimeoutS);
}

ApiAnswer api_reset_password(const std::string& base_url, const std::string& handle_name,
                             const std::string& otp, const std::string& new_password) {
    // Only the code is trimmed; blanks around the new password are sent as part of it.
    return post(
        base_url, "/api/reset-password",
        {{"handle_name", handle_name}, {"otp", trim_blanks(otp)}, {"new_password", new_password}},
        kAccountRecoveryTimeoutS);
}

ApiAnswer api_request_email_change(const std::string& base_url, const std::string& handle_name,
                                   const std::string& password, const std::string& new_email) {
    return post(base_url, "/api/email-change/request",
                {{"handle_name", handle_name}, {"password", password}, {"new_email", new_email}},
                kAccountRecoveryTimeoutS);
}

ApiAnswer api_confirm_email_change(const std::string& base_url, const std::string& handle_name,
                                   const std::string& code) {
    // Blanks picked up around the code when it is typed or pasted do not reach the server.
    return post(base_url, "/api/email-change/confirm",
                {{"handle_name", handle_name}, {"code", trim_blanks(code)}},
                kAccountRecoveryTimeoutS);
}

}  // namespace jorvo::net
