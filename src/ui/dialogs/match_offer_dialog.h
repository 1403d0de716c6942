#pragma once
// MatchOfferDialog: pops up when somebody offers a game while the match dialog is not open. It
// lists every live offer, lets the user accept or decline one, declines whatever is left when
// it is closed, and closes by itself when no offer is left.

#include <QWidget>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/offer_book.h"
#include "ui/post_to_ui.h"

class QLabel;

namespace jorvo {

class GlossyPillButton;
class MatchHost;
class MatchLanFeed;
class OfferTable;
class TealBanner;
class WindowSettings;

struct MatchOfferDialogOptions {
    DialogScheduler scheduler;  // none: post_to_ui with the dialog as context
    OfferBook::Clock clock;     // none: the system clock
};

class MatchOfferDialog : public QWidget {
    Q_OBJECT

  public:
    static constexpr int REFRESH_MS = 2000;
    static constexpr double LAN_OFFER_LIFE_S = 8.0;

    // Opened for `first_offer`, heard from `first_addr` (nullopt: relayed by the server).
    // `server_mode`: opened for a server offer, so offers live for the server's offer time-out
    // rather than the few seconds of a LAN broadcast.
    MatchOfferDialog(QWidget* main_window, MatchHost* app, const nlohmann::json& first_offer,
                     const std::optional<std::string>& first_addr, bool server_mode,
                     MatchOfferDialogOptions options = {});
    ~MatchOfferDialog() override;

    // ---- For the controller (UI thread) ----
    void add_cloud_offer(const nlohmann::json& offer);
    void remove_offer_by_name(const std::string& name);
    std::vector<nlohmann::json> get_offers() const;
    // As the close button: every listed offer is declined.
    void _close();
    // The offers move elsewhere (to the match dialog): they are returned, nothing is declined,
    // and the dialog closes with reason "close" and nothing left listed.
    std::vector<nlohmann::json> take_offers_and_close();
    // Stops timers and listeners without declining or calling back; the controller then
    // destroys the window and forgets it.
    void _cleanup();
    bool closed() const { return closed_; }
    bool server_mode() const { return server_mode_; }

    // ---- LAN ----
    // A LAN offer heard from `addr` (callable from any thread; listed at the next refresh).
    // While open the dialog listens for LAN offers and for the notices that remove an offer
    // taken or withdrawn.
    void add_lan_offer(const nlohmann::json& offer, const std::string& addr);

    // ---- What the buttons do ----
    void _on_accept();
    void _on_decline();
    void _refresh_list();

    const std::optional<std::string>& selected_key() const { return selected_key_; }
    void select_key(const std::string& key);

    TealBanner* banner = nullptr;
    QLabel* banner_label = nullptr;  // only when the banner could not be built
    OfferTable* table = nullptr;
    GlossyPillButton* accept_button = nullptr;
    GlossyPillButton* decline_button = nullptr;
    GlossyPillButton* close_button = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void schedule_refresh();
    void shut_down(const std::string& reason);

    MatchHost* app_ = nullptr;
    QWidget* main_window_ = nullptr;
    DialogScheduler scheduler_;
    std::unique_ptr<WindowSettings> settings_;
    OfferBook offers_;
    bool server_mode_ = false;
    bool closed_ = false;
    std::optional<std::string> selected_key_;
    UiCall refresh_job_;
    QWidget* banner_strip_ = nullptr;
    std::unique_ptr<MatchLanFeed> lan_feed_;
};

}  // namespace jorvo
