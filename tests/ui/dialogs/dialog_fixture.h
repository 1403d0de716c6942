/*
 * A fake host stands between the dialogs and the test: its methods answer from public fields that
 * the test fills in and log the arguments of what the dialogs ask for. Callbacks are stored and
 * not run, so the test decides when an opponent appears or a join completes. Time comes from a
 * scheduler that moves only when advanced, and the wall clock is derived from it, so timers and
 * offer ages stay in step.
 */
#pragma once
// A controller double for the matchmaking dialogs that records every call, and the virtual
// time the dialogs run on.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_scheduler.h"
#include "store/window_settings.h"
#include "test_files.h"
#include "ui/dialogs/match_host.h"

namespace jorvo::test {

// What the fixture server answers for /api/settings.
inline const nlohmann::json kServerSettings = {
    {"offer_timeout_sec", 60}, {"fischer_main_time", 420}, {"fischer_increment", 7}};
// The same time-out as offer_timeout_sec above, in milliseconds; the two have to be changed
// together.
inline constexpr int kOfferTimeoutMs = 60'000;

class FakeMatchHost : public MatchHost {
  public:
    // The window settings are a real store in the given folder, so hosts given the same folder
    // share one file.
    explicit FakeMatchHost(const std::filesystem::path& folder)
        : settings(std::make_unique<WindowSettings>(folder / "ui_settings.db", "app")) {}

    std::string own_handle() const override { return handle; }
    // Clearing the handle switches the rank to "?", the rating to 0 and the banner rank to an
    // empty text, which gives the answers for a user without a name.
    std::string own_display_rank() const override { return handle.empty() ? "?" : "3段"; }
    double own_elo() const override { return handle.empty() ? 0 : 1850; }
    std::string banner_rank() const override { return handle.empty() ? "" : "3段"; }

    void start_hosting(const MatchSettings& conditions,
                       std::function<void()> on_opponent_found) override {
        hosted.push_back(conditions);
        // A later call replaces the stored callback, while the list keeps the conditions of every
        // call.
        opponent_found = std::move(on_opponent_found);
    }
    void stop_hosting(const std::string& reason) override { stops.push_back(reason); }
    void set_cloud_game_params(const nlohmann::json& offer) override {
        game_params.push_back(offer);
    }
    void send_cloud_message(const nlohmann::json& message) override { sent.push_back(message); }
    void join_match(const std::string& address, const nlohmann::json& offer,
                    std::function<void()> on_done) override {
        joins.push_back({address, offer});
        join_done = std::move(on_done);
    }
    void decline_offer(const std::string& name) override {
        // The list keeps order and repeats for checking the calls; the set answers the lookup and
        // can also be filled by a test beforehand.
        declined.push_back(name);
        declined_set.insert(name);
    }
    bool is_offer_declined(const std::string& name) const override {
        return declined_set.contains(name);
    }
    std::vector<nlohmann::json> take_pending_offers() override {
        ++pending_takes;
        // The offers are handed over once: a second take returns an empty list but is still
        // counted.
        return std::exchange(pending, {});
    }
    void keep_pending_offers(const std::vector<nlohmann::json>& offers) override {
        // Kept offers go to a list of their own and do not come back from the next take.
        kept.insert(kept.end(), offers.begin(), offers.end());
    }
    std::optional<std::set<std::string>> online_handles() const override { return online; }
    void set_show_winrate(bool on) override { show_winrate = on; }
    void prepare_board_for_new_game() override { ++board_prepared; }
    void on_match_dialog_closed(QWidget* dialog) override { match_closed.push_back(dialog); }
    void on_offer_dialog_closed(QWidget* dialog, const std::string& reason) override {
        offer_closed.push_back({dialog, reason});
    }
    void set_last_focused_dialog(QWidget* dialog) override { last_focused = dialog; }
    WindowSettings* window_settings() override { return settings.get(); }
    std::vector<nlohmann::json> offers_of_open_offer_dialog() const override {
        return offer_dialog_offers;
    }

    // Answers.
    std::string handle = "me";
    // Empty by default, which is a different answer from a set with nobody in it.
    std::optional<std::set<std::string>> online;
    std::vector<nlohmann::json> pending;
    std::vector<nlohmann::json> offer_dialog_offers;
    std::unique_ptr<WindowSettings> settings;

    // Calls.
    std::vector<MatchSettings> hosted;
    std::function<void()> opponent_found;
    std::vector<std::string> stops;
    std::vector<nlohmann::json> game_params;
    std::vector<nlohmann::json> sent;
    struct Join {
        std::string address;
        nlohmann::json offer;
    };
    std::vector<Join> joins;
    std::function<void()> join_done;
    std::vector<std::string> declined;
    std::set<std::string> declined_set;
    int pending_takes = 0;
    std::vector<nlohmann::json> kept;
    // Stays empty until the first call, so switching it off can be told from never being called.
    std::optional<bool> show_winrate;
    int board_prepared = 0;
    std::vector<QWidget*> match_closed;
    struct Closed {
        // Not owned, and the dialog may be deleted later, so it serves for comparing identity and
        // not for access.
        QWidget* dialog;
        std::string reason;
    };
    std::vector<Closed> offer_closed;
    QWidget* last_focused = nullptr;
};

// A server offer as the controller hands it in.
inline nlohmann::json server_offer(const std::string& name, double elo = 1500,
                                   int main_time = 600) {
    return {{"name", name},          {"rank", "1級"},    {"elo", elo},  {"main_time", main_time},
            {"byo_time", 30},        {"byo_periods", 5}, {"komi", 6.5}, {"time_control", "byoyomi"},
            {"fischer_increment", 0}};
}

// Runs the deletions the dialogs asked for.
inline void run_deferred_deletes() {
    // Objects given to deleteLater normally wait for the event loop. Naming the event type
    // delivers these deletions at once, for all objects because the receiver is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Virtual time shared by the dialogs' timers and the offers' wall clock (which starts at an
// arbitrary epoch so that zero is never special).
struct VirtualTime {
    FakeScheduler scheduler;
    // The scheduler counts milliseconds and the clock seconds, so advance(60000) moves the clock
    // on by 60.
    double clock() const { return 1.0e6 + scheduler.now() / 1000.0; }
    void advance(int ms) { scheduler.advance(ms); }
};

}  // namespace jorvo::test
