/*
 * Supplies Qt's accessibility layer with interface objects for widgets that paint their own
 * contents. Once the factory is installed, Qt calls it with an object, and it picks the interface
 * by the widget's type or returns null for the ones it does not handle. The interfaces hold
 * callbacks instead of copied texts, so names and values are worked out from the widget at the
 * moment a screen reader asks. The three `review_` functions read the review board's scene and
 * feed the description of a point.
 */
#include "ui/dialogs/dialog_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <functional>

#include "base/lang.h"
#include "ui/accessibility/board_accessible.h"
#include "ui/accessibility/board_speech.h"
#include "ui/accessibility/drawn_widget_accessibles.h"
#include "ui/dialogs/network_download_windows.h"
#include "ui/dialogs/review_board_view.h"
#include "ui/dialogs/review_eval_bar.h"
#include "ui/dialogs/review_graph.h"
#include "ui/dialogs/update_windows.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A bar that shows a share from 0 to 100: its value is that share, and its name says what the
// bar is and the figures it shows.
class ShareBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    // Takes two callbacks: `name` gives the spoken text and `share` the number, which may be
    // missing.
    ShareBarAccessible(QWidget* bar, std::function<QString()> name,
                       std::function<std::optional<double>()> share)
        : QAccessibleWidget(bar, QAccessible::ProgressBar),
          name_(std::move(name)),
          share_(std::move(share)) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return name_();
        return QAccessibleWidget::text(t);
    }
    // Qt reaches the value methods only through this cast. The explicit static_cast matters
    // because the value interface is the second base class: its address differs from that of the
    // object, and a void pointer would lose the adjustment.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // A missing share is reported as 0, so it cannot be told from a real 0 by the value alone.
    QVariant currentValue() const override { return share_().value_or(0.0); }
    // The bar only displays its figure, so a request to change it is ignored.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.1; }

  private:
    std::function<QString()> name_;
    std::function<std::optional<double>()> share_;
};

// Replaces only the role and the name; the other texts come from Qt's standard widget interface.
class NamedAccessible : public QAccessibleWidget {
  public:
    NamedAccessible(QWidget* widget, QAccessible::Role role, std::function<QString()> name)
        : QAccessibleWidget(widget, role), name_(std::move(name)) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return name_();
        return QAccessibleWidget::text(t);
    }

  private:
    std::function<QString()> name_;
};

// The review window's board as the game screen's is read: its points with the stones, the
// candidates and the milestones it draws, and "press" as a click.
BoardReading reading_of(ReviewBoardView* view) {
    // The callbacks below may be called after the view is destroyed. The guarded pointer then
    // becomes null, and they answer with an empty text, an empty rectangle or no point, or do
    // nothing.
    QPointer<ReviewBoardView> guard(view);
    BoardReading reading;
    reading.cursor = view->cursor;
    reading.describe = [guard](Point p) {
        if (!guard) return QString();
        return review_point_description(guard->scene().position, p, review_last_move(*guard),
                                        review_hint_rank(*guard, p), review_milestone(*guard, p));
    };
    reading.square = [guard](Point p) {
        if (!guard) return QRect();
        const ReviewBoardMetrics m = guard->metrics();
        // A square is centred on its intersection. With a cell of 30 and ox + margin = 20, the
        // point x = 3 lies at 110 and its square starts at 95 and is 30 wide. The lower limit of 1
        // keeps the square from being empty when the cells are tiny.
        const int half = std::max(1, m.cell / 2);
        return QRect(m.ox + m.margin + p.x * m.cell - half, m.oy + m.margin + p.y * m.cell - half,
                     2 * half, 2 * half);
    };
    reading.point_at = [guard](QPoint local) -> std::optional<Point> {
        if (!guard) return std::nullopt;
        return review_point_at(guard->metrics(), local.x(), local.y());
    };
    reading.play = [guard](Point p) {
        // Takes the same callback as a click on the board, and does nothing while none is set.
        if (guard && guard->on_click) guard->on_click(p);
    };
    return reading;
}

// Qt can ask about objects that are not widgets, so those are turned away first. The class name Qt
// passes is not used; the casts decide.
QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    // These classes have no meta-object of their own.
    if (auto* button = dynamic_cast<UpdatePromptButton*>(widget)) {
        return new DrawnButtonAccessible(
            button, QAccessible::Button,
            {[button] { return button->text(); }, [button] { button->invoke(); }, nullptr});
    }
    if (auto* bar = dynamic_cast<ReviewEvalBar*>(widget)) {
        return new ShareBarAccessible(
            bar,
            [bar] { return qs(L("acc_eval")) + QStringLiteral(" ") + eval_bar_text(bar->black()); },
            [bar] { return bar->black(); });
    }
    // A negative fraction is read as 0. Otherwise a fraction of 0.256 gives the name "26%" and the
    // value 25.6: only the name is rounded.
    if (auto* bar = dynamic_cast<NetworkProgressBar*>(widget)) {
        return new ShareBarAccessible(
            bar,
            [bar] { return QString::number(std::max(0.0, bar->fraction()) * 100, 'f', 0) + "%"; },
            [bar]() -> std::optional<double> { return std::max(0.0, bar->fraction()) * 100; });
    }
    if (auto* view = qobject_cast<ReviewBoardView*>(widget))
        return make_board_table(view, reading_of(view));
    if (auto* graph = dynamic_cast<ReviewGraph*>(widget)) {
        return new NamedAccessible(graph, QAccessible::Chart, [] { return qs(L("acc_eval")); });
    }
    return nullptr;
}

}  // namespace

// Actions other than a placed stone have no point to mark, so they give the same empty result as a
// scene without a last move.
std::optional<Point> review_last_move(const ReviewBoardView& view) {
    const auto& last = view.scene().last;
    if (!last || last->action != MoveAction::Move) return std::nullopt;
    return Point{last->x, last->y};
}

// The rank is the position in the scene's list plus one, so the third entry gives 3. If a point is
// listed twice, the earlier and better rank is returned.
std::optional<int> review_hint_rank(const ReviewBoardView& view, Point point) {
    const auto& hints = view.scene().hints;
    for (std::size_t i = 0; i < hints.size(); ++i) {
        if (hints[i] == point) return static_cast<int>(i + 1);
    }
    return std::nullopt;
}

// If several labels share a point, the number of the first one is returned.
std::optional<int> review_milestone(const ReviewBoardView& view, Point point) {
    for (const auto& [at, number] : view.scene().milestone_labels) {
        if (at == point) return number;
    }
    return std::nullopt;
}

void install_dialog_accessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Returning null from the factory lets Qt go on to its other factories and its standard
    // interfaces, so ordinary widgets keep their usual behaviour.
    QAccessible::installFactory(factory);
}

}  // namespace jorvo
