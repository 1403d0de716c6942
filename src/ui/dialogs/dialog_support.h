#pragma once
// What the two matchmaking windows share: their timers, their size and place, their saved
// settings, the focus rule and the accept / decline / close buttons.

#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/post_to_ui.h"

class QObject;
class QWidget;

namespace jorvo {

class GlossyPillButton;
class MatchHost;
class WindowSettings;

// Delayed calls of a dialog (refresh, offer time-out); tests drive them with virtual time.
using DialogScheduler = std::function<UiCall(std::function<void()> fn, int delay_ms)>;
// post_to_ui with `context` as the call's context.
DialogScheduler ui_scheduler(QObject* context);

// The window size from the primary work area: height = max(420, area height × the server's
// `height_key` ratio), width = max(250, height × the `width_key` ratio); `fallback` when there is
// no screen to measure.
QSize dialog_size_from_screen(const std::string& height_key, const std::string& width_key,
                              QSize fallback);
// Places `dialog` centred over `main_window` (nothing without one).
void centre_over(QWidget* dialog, const QWidget* main_window);

// The settings of one of the user's windows, `prefix` followed by the handle ("default" without
// a user), in the controller's settings file; null when the controller has none.
std::unique_ptr<WindowSettings> dialog_settings(MatchHost* host, const std::string& prefix);
// Width and height of the saved "geometry".
std::optional<QSize> saved_size(const WindowSettings* settings);
// Saves the window's geometry and the table's column widths; failures are only logged.
void save_dialog_state(WindowSettings* settings, const QWidget* window, const QWidget* table);

// Whenever a widget of `dialog` takes the focus, the dialog is raised and becomes the
// controller's last focused dialog.
void follow_focus(QWidget* dialog, MatchHost* host);

enum class OfferButton { Accept, Decline, Close };
// The button's text in the current language (Japanese for any other).
std::string offer_button_text(OfferButton which, std::string_view language);
// The 110 × 32 pill of that button.
GlossyPillButton* make_offer_button(QWidget* parent, OfferButton which,
                                    std::function<void()> command);

}  // namespace jorvo
