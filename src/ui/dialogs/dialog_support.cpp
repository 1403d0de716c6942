/*
 * Computes where a dialog goes and how large it is, stores and restores that state, and builds the
 * offer buttons. A dialog can take its size from `saved_size` or, failing that, from
 * `dialog_size_from_screen`, and is then placed by `centre_over`, which needs the final size to
 * centre correctly. The settings functions accept null and then return nothing or do nothing, so a
 * caller without a settings file needs no checks of its own.
 */
#include "ui/dialogs/dialog_support.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <exception>

#include "base/lang.h"
#include "base/log.h"
#include "base/server_settings.h"
#include "store/window_geometry.h"
#include "store/window_settings.h"
#include "ui/dialogs/match_host.h"
#include "ui/language_follow.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/window_geometry.h"

namespace jorvo {

// The context is captured as a plain pointer and used at each call, so the scheduler must not be
// called once that object is gone.
DialogScheduler ui_scheduler(QObject* context) {
    return [context](std::function<void()> fn, int delay_ms) {
        return post_to_ui(context, std::move(fn), delay_ms);
    };
}

QSize dialog_size_from_screen(const std::string& height_key, const std::string& width_key,
                              QSize fallback) {
    // The work area is preferred; the full height of the primary screen stands in when it cannot
    // be read. If both are missing the height stays 0 and the fallback is returned.
    double area_height = 0;
    if (const auto area = get_primary_work_area_rect()) {
        area_height = area->height;
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area_height = screen->geometry().height();
    }
    if (area_height <= 0) return fallback;
    const double height_ratio = get_ui_height_ratio(height_key, 0.4);
    const double width_ratio = get_ui_width_ratio(width_key, 0.6);
    // The width follows from the height after its lower limit is applied. An area height of 1000
    // with ratios 0.4 and 0.6 gives 400, raised to 420, and then a width of 252.
    const double height = std::max(420.0, std::trunc(area_height * height_ratio));
    const double width = std::max(250.0, std::trunc(height * width_ratio));
    // Checked before the conversion below, because converting an infinite or far too large number
    // to int is undefined.
    if (!std::isfinite(height) || !std::isfinite(width) || height > 1e5 || width > 1e5) {
        return fallback;
    }
    return {static_cast<int>(width), static_cast<int>(height)};
}

void centre_over(QWidget* dialog, const QWidget* main_window) {
    if (!dialog || !main_window) return;
    // Its layout widens a window to its contents when it is shown: centred at a smaller size it
    // would open off to the right.
    dialog->resize(dialog->size().expandedTo(dialog->minimumSizeHint()));
    const QRect main = main_window->frameGeometry();
    // Half the difference in size is added to the main window's corner: a main window at x = 100
    // and 1000 wide places a dialog 400 wide at 400. A wider dialog gives a negative offset.
    int x = main.x() + (main.width() - dialog->width()) / 2;
    int y = main.y() + (main.height() - dialog->height()) / 2;
    // A window larger than the main one stays on the screen, its title bar first.
    if (const QScreen* screen = main_window->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect's right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 a
        // dialog 500 wide goes no further than 1420. The left limit is applied last, so it wins
        // when the dialog is wider than the area; the same holds for the top.
        x = std::max(area.left(), std::min(x, area.right() + 1 - dialog->width()));
        y = std::max(area.top(), std::min(y, area.bottom() + 1 - dialog->height()));
    }
    dialog->move(x, y);
}

std::unique_ptr<WindowSettings> dialog_settings(MatchHost* host, const std::string& prefix) {
    if (!host) return nullptr;
    const WindowSettings* app_settings = host->window_settings();
    if (!app_settings) return nullptr;
    const std::string handle = host->own_handle();
    // The caller owns a separate settings object on the same database path; the prefix and handle
    // keep the windows and users apart.
    return std::make_unique<WindowSettings>(app_settings->db_path(),
                                            prefix + (handle.empty() ? "default" : handle));
}

// Missing settings, a value that is not a string and a text that cannot be parsed all give an
// empty result. The saved position is not returned.
std::optional<QSize> saved_size(const WindowSettings* settings) {
    if (!settings) return std::nullopt;
    const nlohmann::json saved = settings->load("geometry");
    if (!saved.is_string()) return std::nullopt;
    const auto geometry = parse_geometry(saved.get<std::string>());
    if (!geometry) return std::nullopt;
    return QSize(geometry->width, geometry->height);
}

void save_dialog_state(WindowSettings* settings, const QWidget* window, const QWidget* table) {
    if (!settings) return;
    try {
        // A null table, or one that is not a table view, leaves the header null and the column
        // count 0.
        const auto* view = qobject_cast<const QTableView*>(table);
        const QHeaderView* header = view ? view->horizontalHeader() : nullptr;
        save_window(*settings, window, header, header ? header->count() : 0);
    } catch (const std::exception& e) {
        logging::channel("match")->debug("Window state not saved: {}", e.what());
    }
}

// The connection belongs to the dialog and ends with it. The host is held as a plain pointer, so
// it must outlive the dialog.
void follow_focus(QWidget* dialog, MatchHost* host) {
    QObject::connect(qApp, &QApplication::focusChanged, dialog,
                     [dialog, host](QWidget*, QWidget* now) {
                         // There is no new focus widget when the application loses the focus; that
                         // case and focus moves in other windows are ignored.
                         if (!now || (now != dialog && !dialog->isAncestorOf(now))) return;
                         dialog->raise();
                         if (host) host->set_last_focused_dialog(dialog);
                     });
}

// The code must match exactly: "en" finds the English row, while "en-US" finds none and keeps the
// Japanese texts set before the loop.
std::string offer_button_text(OfferButton which, std::string_view language) {
    struct Texts {
        std::string_view code;
        const char* accept;
        const char* decline;
        const char* close;
    };
    static constexpr Texts kTexts[] = {
        {"ja", "承諾", "辞退", "閉じる"},
        {"en", "Accept", "Decline", "Close"},
        {"zh", "接受", "拒绝", "关闭"},
        {"ko", "수락", "거절", "닫기"},
    };
    const Texts* texts = &kTexts[0];
    for (const Texts& t : kTexts) {
        if (t.code == language) texts = &t;
    }
    switch (which) {
        case OfferButton::Accept:
            return texts->accept;
        case OfferButton::Decline:
            return texts->decline;
        // Close leaves the switch for the return below, which also gives every path of the
        // function a result.
        case OfferButton::Close:
            break;
    }
    return texts->close;
}

GlossyPillButton* make_offer_button(QWidget* parent, OfferButton which,
                                    std::function<void()> command) {
    GlossyPillButton::Options look;
    look.text = QString::fromStdString(offer_button_text(which, get_language()));
    look.width = 110;
    look.height = 32;
    look.text_size = 13;
    look.focus_border_width = 2;
    look.command = std::move(command);
    switch (which) {
        case OfferButton::Accept:
            look.base = {85, 165, 45};
            look.focus_border = Rgb{0, 100, 0};
            break;
        case OfferButton::Decline:
            look.base = {232, 57, 41};
            look.focus_border = Rgb{162, 32, 65};
            break;
        case OfferButton::Close:
            look.base = {159, 160, 160};
            look.focus_border = Rgb{89, 88, 87};
            break;
    }
    auto* button = new GlossyPillButton(parent, look);
    // The callback keeps `which` and not the text, so it looks the words up in the language that
    // is current when it runs.
    keep_in_language(button, [button, which] {
        button->set_text(QString::fromStdString(offer_button_text(which, get_language())));
    });
    return button;
}

}  // namespace jorvo
