#pragma once
// What a screen reader is told about the widgets this program draws itself: the glossy and
// outline buttons and the link labels are buttons (or links) named by their label that can be
// pressed through the accessibility layer; the banner is a line of text; the live region is a
// notification named by its last announcement.

#include <QAccessibleWidget>
#include <QString>
#include <QStringList>
#include <functional>

namespace jorvo {

// A drawn widget that acts as a button: its name is its label as drawn now, "press" runs its
// command as a click would.
class DrawnButtonAccessible : public QAccessibleWidget {
  public:
    struct Behaviour {
        std::function<QString()> label;
        std::function<void()> press;
        std::function<bool()> pressed;  // may be empty
    };

    DrawnButtonAccessible(QWidget* widget, QAccessible::Role role, Behaviour behaviour);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString& action) const override;

  private:
    Behaviour behaviour_;
};

// A drawn widget that shows one text and does nothing (the banner).
class DrawnTextAccessible : public QAccessibleWidget {
  public:
    DrawnTextAccessible(QWidget* widget, std::function<QString()> shown);
    QString text(QAccessible::Text t) const override;

  private:
    std::function<QString()> shown_;
};

// The interfaces for this program's own drawn widgets (buttons, links, the banner, the live
// region), or null for any other object.
QAccessibleInterface* make_drawn_widget_accessible(QObject* object);

}  // namespace jorvo
