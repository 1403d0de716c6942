// The work area comes from the toolkit, so the UI layer answers the base layer's question.

#include <QGuiApplication>
#include <QScreen>

#include "base/server_settings.h"

namespace jorvo {

std::optional<WorkAreaRect> get_primary_work_area_rect() {
    if (!QGuiApplication::instance()) return std::nullopt;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    const QRect area = screen->availableGeometry();
    return usable_work_area({area.x(), area.y(), area.width(), area.height()});
}

}  // namespace jorvo
