#pragma once
// MatchDialog: the user sets the conditions of a game and offers it to everybody ("hosting"),
// and sees the offers of others to accept or decline one. Offers come from the server (through
// the controller), from the open incoming-offers dialog and from the controller's kept offers;
// LAN offers are heard by the dialog itself while it listens. Closing is final: the controller
// makes a new dialog next time.

#include <QWidget>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/match_conditions.h"
#include "ui/dialogs/offer_book.h"
#include "ui/post_to_ui.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace jorvo {

class GlossyButton;
class GlossyPillButton;
class MatchHost;
class MatchLanFeed;
class OfferTable;
class TealBanner;
class WindowSettings;

// What tests replace: virtual time, the wall clock of the offers and the settings files read
// for the administrator's defaults.
struct MatchDialogOptions {
    DialogScheduler scheduler;  // none: post_to_ui with the dialog as context
    OfferBook::Clock clock;     // none: the system clock
    std::optional<std::vector<std::filesystem::path>> config_files;  // none: the usual two
};

class MatchDialog : public QWidget {
    Q_OBJECT

  public:
    static constexpr int REFRESH_MS = 2000;
    // A LAN offer is repeated every few seconds; one not heard for this long has gone.
    static constexpr double LAN_OFFER_LIFE_S = 8.0;

    // Builds and shows the dialog, transient for `main_window`, and starts listing offers.
    MatchDialog(QWidget* main_window, MatchHost* app, MatchDialogOptions options = {});
    ~MatchDialog() override;

    // ---- For the controller (UI thread) ----
    // An offer relayed by the server: a known sender's offer is only renewed.
    void add_cloud_offer(const nlohmann::json& offer);
    void remove_offer_by_name(const std::string& name);
    std::vector<nlohmann::json> get_offers() const;
    bool is_hosting() const { return hosting_; }
    // The offer ended elsewhere (a game started): closing then does not withdraw it.
    void clear_hosting() { hosting_ = false; }
    // Closes the dialog: saves its state, withdraws an open offer, tells the controller.
    void _on_close();

    // ---- LAN ----
    // A LAN offer heard from `addr` (callable from any thread); the next refresh lists it.
    // While listening the dialog hears LAN offers, and the notices that remove an offer taken
    // or withdrawn; the controller tells the LAN when the user's own offer ends.
    void add_lan_offer(const nlohmann::json& offer, const std::string& addr);

    // ---- What the buttons do ----
    void _on_host();
    void _on_cancel();
    void _on_accept();
    void _on_decline();
    // The close button and the close box: listed offers are kept by the controller, undeclined.
    void _on_close_button();
    void _refresh_list();

    bool listening() const { return listening_; }
    const std::optional<std::string>& selected_key() const { return selected_key_; }
    void select_key(const std::string& key);
    MatchConditionTexts chosen_conditions() const;

    // Widgets (read by tests and screenshots).
    TealBanner* banner = nullptr;
    QLabel* banner_label = nullptr;  // only when the banner could not be built
    QComboBox* main_time_box = nullptr;
    QComboBox* byo_time_box = nullptr;
    QComboBox* byo_periods_box = nullptr;
    QComboBox* komi_box = nullptr;
    GlossyButton* host_button = nullptr;
    GlossyButton* cancel_button = nullptr;
    QLabel* status_label = nullptr;
    QCheckBox* winrate_box = nullptr;
    OfferTable* table = nullptr;
    GlossyPillButton* accept_button = nullptr;
    GlossyPillButton* decline_button = nullptr;
    GlossyPillButton* close_button = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    QWidget* build_banner_strip();
    QWidget* build_conditions();
    void apply_conditions(const MatchConditionTexts& texts);
    void on_main_time_changed();
    // The status line shows the text of `key` (none when empty), in each new language too.
    void set_status(const std::string& key, const std::string& theme_colour);
    void schedule_refresh();
    void on_hosting_timeout();
    void on_opponent_found();
    void stop_listening();
    void highlight_after_refresh();

    MatchHost* app_ = nullptr;
    QWidget* main_window_ = nullptr;
    DialogScheduler scheduler_;
    std::vector<std::filesystem::path> config_files_;
    std::unique_ptr<WindowSettings> settings_;
    OfferBook offers_;
    bool listening_ = false;
    bool hosting_ = false;
    bool closed_ = false;
    std::optional<std::string> selected_key_;
    // The key of the status line's text (none when empty).
    std::string status_key_;
    UiCall refresh_job_;
    UiCall hosting_job_;
    std::unique_ptr<MatchLanFeed> lan_feed_;
    QWidget* banner_strip_ = nullptr;
};

}  // namespace jorvo
