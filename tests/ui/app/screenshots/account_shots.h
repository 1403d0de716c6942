#pragma once
// Screenshots of the account windows behind the login screen's links: the password reset in
// both steps and the e-mail change with a refusal on its error line.

#include <filesystem>
#include <string>

namespace jorvo {
class App;
}

namespace jorvo::shots {

// "password_reset_LANG", "password_reset_step2_LANG" and "email_change_LANG", opened from the
// login screen of `app`, whose server knows `handle`. False (after saying why on standard error)
// when a step does not happen.
bool shoot_account_windows(App& app, const std::string& lang, const std::string& handle,
                           const std::filesystem::path& out);

}  // namespace jorvo::shots
