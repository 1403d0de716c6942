#pragma once
// The login screen: handle and password, the language choice, the way to account creation and
// account recovery, and, while a tournament is open and the handle is entered in it, a box to
// log in as a tournament player. Requests run on worker threads; the screen shows that it is
// busy meanwhile and takes the answer back on the UI thread.

#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace jorvo {

namespace net {
struct ApiAnswer;
}

class AccountHost;
class GlossyButton;
class LinkLabel;
class OutlineButton;
class RoundedEntry;

class LoginScreen : public QWidget {
    Q_OBJECT

  public:
    LoginScreen(QWidget* parent, AccountHost* app);

    // Every time the screen is shown: the last handle back in its field, the password and the
    // error line empty, and the focus (100 ms later) where the user types next.
    void reset();

    // Logs in with what the fields hold (the login button and Return in the password field).
    void _do_login();
    // The language picked from the language menu.
    void _on_language_chosen(const std::string& code);
    // Shows or hides the tournament box for the handle now typed.
    void _recheck_tournament();
    // Shows the box that logs `handle` in as a player of `tournament`.
    void show_tournament_box(const nlohmann::json& tournament, const std::string& handle);

    bool busy() const { return busy_; }
    bool tournament_box_shown() const;
    bool _tournament_var() const;

    // The fields and controls, reachable for the application and its tests.
    RoundedEntry* login_handle = nullptr;
    RoundedEntry* login_password = nullptr;
    QLabel* error_label = nullptr;
    QLabel* title_label = nullptr;
    QLabel* handle_label = nullptr;
    QLabel* password_label = nullptr;
    QPushButton* language_button = nullptr;
    QCheckBox* tournament_box = nullptr;
    GlossyButton* login_button = nullptr;
    OutlineButton* create_account_button = nullptr;
    LinkLabel* forgot_link = nullptr;
    LinkLabel* email_link = nullptr;

    // The first open tournament of the active-tournament query, and the one the box offers.
    std::optional<nlohmann::json> found_tournament;
    std::optional<nlohmann::json> _tournament_info;

  private:
    void build();
    void take_login_answer(const std::string& handle, const net::ApiAnswer& answer);
    void relabel();
    // The tournament box's text for the tournament of the login, in the current language.
    void show_tournament_box_text();
    void set_busy(bool busy);
    void start_active_tournament_query();
    void hide_tournament_box();
    void show_error(const std::string& text);

    AccountHost* app_;
    bool busy_ = false;
    // The handle the tournament box was shown for.
    std::string tournament_box_handle_;
};

// The language menu's entries: code and its fixed name.
struct LanguageChoice {
    const char* code;
    const char* name;
};
inline constexpr LanguageChoice LANGUAGE_CHOICES[] = {
    {"ja", "日本語"}, {"en", "English"}, {"zh", "中文"}, {"ko", "한국어"}};
// The fixed name of a language code ("日本語" for an unknown one).
const char* language_name(const std::string& code);

}  // namespace jorvo
