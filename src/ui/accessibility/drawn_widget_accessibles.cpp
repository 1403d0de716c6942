/*
 * Gives custom painted widgets the names, roles and actions that Qt can't derive from their
 * drawing. The factory function at the end recognises a widget's class and wraps it in a generic
 * button, text or live region interface, passing small callbacks that read or press the widget.
 * The interfaces keep no copy of the text, so each query reflects the widget as it is then.
 */
#include "ui/accessibility/drawn_widget_accessibles.h"

#include "base/lang.h"
#include "ui/accessibility/live_region.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/link_label.h"
#include "ui/widgets/outline_button.h"
#include "ui/widgets/teal_banner.h"

namespace jorvo {

namespace {

// The live region: a notification named by what it last said.
class LiveRegionAccessible : public QAccessibleWidget {
  public:
    explicit LiveRegionAccessible(LiveRegion* region)
        : QAccessibleWidget(region, QAccessible::Notification), region_(region) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return region_->text();
        if (t == QAccessible::Description) return QString::fromStdString(L("acc_announcements"));
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        // The region only carries messages, so it is reported as something the keyboard focus
        // can't enter.
        s.focusable = false;
        return s;
    }

  private:
    LiveRegion* region_;
};

}  // namespace

DrawnButtonAccessible::DrawnButtonAccessible(QWidget* widget, QAccessible::Role role,
                                             Behaviour behaviour)
    : QAccessibleWidget(widget, role), behaviour_(std::move(behaviour)) {}

QString DrawnButtonAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        // An accessible name set on the widget wins over the drawn label, which lets a button
        // showing only a symbol carry a spoken name.
        if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
        return behaviour_.label ? behaviour_.label() : QString();
    }
    if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
        // The tooltip serves as the description only when none has been set.
        return widget()->toolTip();
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State DrawnButtonAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    // The callback is optional: the outline buttons and links pass none and never gain the pressed
    // state here.
    if (behaviour_.pressed && behaviour_.pressed()) s.pressed = true;
    return s;
}

QStringList DrawnButtonAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    // Press is offered first and only while the widget is enabled. doAction checks again, since a
    // client may act on a list it fetched before the widget was disabled.
    if (widget()->isEnabled()) names.prepend(pressAction());
    return names;
}

void DrawnButtonAccessible::doAction(const QString& action) {
    if (action == pressAction()) {
        if (widget()->isEnabled() && behaviour_.press) behaviour_.press();
        // Press ends here even when nothing was done, so a disabled widget's press does not reach
        // the base class; other actions do.
        return;
    }
    QAccessibleWidget::doAction(action);
}

QStringList DrawnButtonAccessible::keyBindingsForAction(const QString& action) const {
    // Space is reported only for a widget that can take the focus, since otherwise no key press
    // would reach it.
    if (action == pressAction() && widget()->focusPolicy() != Qt::NoFocus) {
        return {QStringLiteral("Space")};
    }
    return QAccessibleWidget::keyBindingsForAction(action);
}

DrawnTextAccessible::DrawnTextAccessible(QWidget* widget, std::function<QString()> shown)
    : QAccessibleWidget(widget, QAccessible::StaticText), shown_(std::move(shown)) {}

QString DrawnTextAccessible::text(QAccessible::Text t) const {
    // The callback is run without a check, so every creator of this interface must supply one.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return shown_();
    return QAccessibleWidget::text(t);
}

// Returns a new interface, or null for an object of another class, so that the caller can try its
// next maker.
QAccessibleInterface* make_drawn_widget_accessible(QObject* object) {
    if (auto* glossy = qobject_cast<GlossyButtonBase*>(object)) {
        return new DrawnButtonAccessible(
            glossy, QAccessible::Button,
            {[glossy] { return glossy->text(); }, [glossy] { glossy->invoke(); },
             [glossy] { return glossy->state() == GlossyButtonBase::State::Pressed; }});
    }
    if (auto* outline = qobject_cast<OutlineButton*>(object)) {
        return new DrawnButtonAccessible(
            outline, QAccessible::Button,
            {[outline] { return outline->text(); }, [outline] { outline->invoke(); }, nullptr});
    }
    if (auto* link = qobject_cast<LinkLabel*>(object)) {
        return new DrawnButtonAccessible(
            link, QAccessible::Link,
            {[link] { return link->text(); }, [link] { link->invoke(); }, nullptr});
    }
    if (auto* banner = qobject_cast<TealBanner*>(object)) {
        return new DrawnTextAccessible(banner, [banner] { return banner->options().text; });
    }
    if (auto* region = qobject_cast<LiveRegion*>(object)) return new LiveRegionAccessible(region);
    return nullptr;
}

}  // namespace jorvo
