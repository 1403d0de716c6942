#pragma once
// Every window and overlay of the client, brought up one after the other on one App that is
// logged in without a server (nothing answers at the address it uses): the game screen in each
// state, each dialog, the notices drawn on the board and the popups. The tests that look at
// texts and the screenshot maker walk the same stops.

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace jorvo {

class App;

namespace testing {

struct TourStop {
    std::string name;
    // Brings the stop up on the idle game screen of a logged-in App.
    std::function<void(App&)> open;
    // False for the screens shown instead of the game screen, which have sizes of their own.
    bool on_game_screen = true;
};

// The stops in order; each starts where `leave_stop` left the App before it.
const std::vector<TourStop>& window_tour();

// Logs `app` in as a user of the current language without a server and waits for the game
// screen; false when it does not come.
bool log_in_offline(App& app, const std::string& handle);

// Lets layouts and posted work settle.
void settle();

// The windows of the App now visible: the main window first, then the others.
std::vector<QWidget*> shown_windows(App& app);

// Closes every window but the main one, takes the overlays off the board and resets it to the
// idle game screen.
void leave_stop(App& app);

}  // namespace testing
}  // namespace jorvo
