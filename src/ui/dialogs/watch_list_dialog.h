#pragma once
// SpectatorDialog: the games running on the server, asked for when the window opens and every
// five seconds after, in a table the user can sort by any column. Opening a game (button or
// double click) asks the server to watch it and closes the window; the server's answer starts
// the watching. Not modal; its size and place are kept per user.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "net/cloud_messages.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/watch_list.h"
#include "ui/post_to_ui.h"

namespace jorvo {

class GlossyPillButton;
class MatchHost;
class OfferTable;
class WindowSettings;

class SpectatorDialog : public QWidget {
    Q_OBJECT

  public:
    static constexpr int _REFRESH_MS = 5000;

    // `on_closed` runs once when the window goes, however it goes.
    SpectatorDialog(QWidget* main_window, MatchHost* app, std::function<void()> on_closed,
                    DialogScheduler scheduler = {});
    ~SpectatorDialog() override;

    // A "game_list" from the server (UI thread).
    void update_games(std::vector<net::cloud::GameListEntry> games);
    // Stops the refresh, keeps the window's place and lets the window go.
    void _close();
    // Watches the chosen game; nothing without one.
    void _open_selected();
    // What clicking a column's header does.
    void _sort_by(int column);
    bool closed() const { return closed_; }

    const SpectatorList& list() const { return list_; }
    OfferTable* table = nullptr;
    GlossyPillButton* open_button = nullptr;
    GlossyPillButton* close_button = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void build();
    void render();
    void request_list();
    void schedule_refresh();

    MatchHost* app_;
    std::function<void()> on_closed_;
    DialogScheduler scheduler_;
    std::unique_ptr<WindowSettings> settings_;
    SpectatorList list_;
    UiCall _refresh_id;
    bool closed_ = false;
};

}  // namespace jorvo
