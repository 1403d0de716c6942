#include "ui/accessibility/live_region.h"

#include <QAccessible>
#include <QtGlobal>

namespace jorvo {

namespace {
constexpr const char* kObjectName = "jorvo_live_region";
}

LiveRegion::LiveRegion(QWidget* window) : QWidget(window) {
    setObjectName(kObjectName);
    // One pixel in the corner that takes no clicks and no focus: assistive technologies skip
    // objects that are not shown, so it must be shown, yet nobody should see or hit it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    if (window && window->isVisible()) show();
}

LiveRegion* LiveRegion::of(QWidget* window) {
    if (!window) return nullptr;
    if (auto* region = window->findChild<LiveRegion*>(kObjectName, Qt::FindDirectChildrenOnly)) {
        return region;
    }
    return new LiveRegion(window);
}

void LiveRegion::announce(const QString& text) {
    text_ = text;
    ++count_;
    if (isHidden() && parentWidget() && parentWidget()->isVisible()) show();
    raise();
    emit announced(text);
    if (!QAccessible::isActive()) return;
    // The name always follows the last announcement, for whoever reads the region itself.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(this, text);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Assertive);
    QAccessible::updateAccessibility(&event);
#else
    // Screen readers present a notification that shows itself.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}

void announce(QWidget* from, const QString& text) {
    if (!from || text.isEmpty()) return;
    if (LiveRegion* region = LiveRegion::of(from->window())) region->announce(text);
}

}  // namespace jorvo
