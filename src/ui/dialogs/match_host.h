#pragma once
// What the match dialog and the incoming-offers dialog ask of the application controller. The
// controller implements it; every call comes on the UI thread.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/match_settings.h"

class QWidget;

namespace jorvo {

class WindowSettings;

class MatchHost {
  public:
    virtual ~MatchHost();

    // The user: "" / "?" / 0 when nobody is logged in.
    virtual std::string own_handle() const = 0;
    virtual std::string own_display_rank() const = 0;
    virtual double own_elo() const = 0;
    // The display rank of the rating, else the account's rank, else "".
    virtual std::string banner_rank() const = 0;

    // Offering a game to everybody; `on_opponent_found` may be called from any thread.
    virtual void start_hosting(const MatchSettings& conditions,
                               std::function<void()> on_opponent_found) = 0;
    // `reason` is "user" or "timeout".
    virtual void stop_hosting(const std::string& reason) = 0;
    virtual void set_cloud_game_params(const nlohmann::json& offer) = 0;
    virtual void send_cloud_message(const nlohmann::json& message) = 0;
    // Joins a LAN offer (one with an address); `on_done` runs after a successful join.
    virtual void join_match(const std::string& address, const nlohmann::json& offer,
                            std::function<void()> on_done) = 0;

    virtual void decline_offer(const std::string& name) = 0;
    virtual bool is_offer_declined(const std::string& name) const = 0;
    // The offers kept from closed dialogs; the controller forgets them.
    virtual std::vector<nlohmann::json> take_pending_offers() = 0;
    // Offers the user neither accepted nor declined (the match dialog closed with them listed),
    // kept for the next match dialog. Entries as OfferBook holds them.
    virtual void keep_pending_offers(const std::vector<nlohmann::json>& offers) = 0;
    // The handles now online, or nullopt when not known.
    virtual std::optional<std::set<std::string>> online_handles() const = 0;
    virtual void set_show_winrate(bool on) = 0;
    virtual void prepare_board_for_new_game() = 0;

    virtual void on_match_dialog_closed(QWidget* dialog) = 0;
    // `reason` is "close" or "accept".
    virtual void on_offer_dialog_closed(QWidget* dialog, const std::string& reason) = 0;
    virtual void set_last_focused_dialog(QWidget* dialog) = 0;
    // The store of the user's window settings; may be null.
    virtual WindowSettings* window_settings() = 0;
    // The offers listed by the open incoming-offers dialog, if one is open.
    virtual std::vector<nlohmann::json> offers_of_open_offer_dialog() const = 0;
};

}  // namespace jorvo
