#pragma once
// What the login and registration screens ask of the application controller. Called on the UI
// thread only.

#include <nlohmann/json.hpp>
#include <string>

#include "ui/screens/user_record.h"

namespace jorvo {

class AccountHost {
  public:
    virtual ~AccountHost() = default;

    // The game server's HTTP base address.
    virtual std::string api_base_url() const = 0;

    // The handle of the last successful login or registration on this PC (empty when none).
    virtual std::string last_login_handle() const = 0;
    virtual void save_last_login_handle(const std::string& handle) = 0;

    virtual void show_login() = 0;
    virtual void show_register() = 0;

    // The hand-over after a successful login. The token is kept in memory only.
    virtual void set_auth_token(const std::string& token) = 0;
    virtual void set_tournament_login(const nlohmann::json& tournament) = 0;
    virtual void on_login_success(UserRecord user) = 0;

    // The user picked a language on the login screen; it then wins over the account's.
    virtual void set_login_lang_chosen() = 0;

    // The account dialogs reached from the login screen's links.
    virtual void open_password_reset() = 0;
    virtual void open_email_change() = 0;
};

}  // namespace jorvo
