/*
 * Gives the labels and frames of the two player panels names, descriptions and numeric values that
 * assistive technologies can read. make_panel_accessible() climbs the parent chain to find the
 * panel's colour and its GoBoard, then wraps a label in PanelLabelAccessible or the panel frame in
 * PanelAccessible. Both classes read the board's labels, clocks and game afresh at each query, so
 * their answers follow the game without being notified. They hold the board through a QPointer and
 * fall back to plain answers once it is destroyed. The colour a label belongs to is found by
 * kind(), which therefore has to run before that colour is used.
 */
#include "ui/accessibility/panel_accessibles.h"

#include <QFrame>
#include <QLabel>
#include <functional>
#include <optional>

#include "base/lang.h"
#include "ui/accessibility/board_speech.h"
#include "ui/board/go_board.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The search starts at the parent, so a GoBoard passed in itself is not matched. A null object, or
// one outside a board, gives null.
GoBoard* board_above(QObject* object) {
    for (QObject* o = object ? object->parent() : nullptr; o; o = o->parent()) {
        if (auto* board = qobject_cast<GoBoard*>(o)) return board;
    }
    return nullptr;
}

// A panel's player: colour, name and rank.
QString player_text(const GoBoard& board, int colour) {
    // Either label may still be null while the board is being built; the name is then empty and
    // the rank is left out, together with its separating space.
    const QLabel* name = colour == BLACK ? board.black_name_label : board.white_name_label;
    const QLabel* rank = colour == BLACK ? board.black_rank_label : board.white_rank_label;
    QString who = name ? name->text() : QString();
    if (rank && !rank->text().isEmpty()) who += QStringLiteral(" ") + rank->text();
    return qs(L("acc_panel", colour_word(colour).toStdString(), who.toStdString()));
}

// Outside net mode a side counts as to play only while the timer runs, so neither panel is
// described as to move on a paused local game or after the game is over.
bool side_to_play(const GoBoard& board, int colour) {
    return !board.game.game_over && (board.net_mode || board._timer_running) &&
           board.game.current_player == colour;
}

class PanelAccessible : public QAccessibleWidget {
  public:
    PanelAccessible(QFrame* panel, GoBoard* board, int colour)
        : QAccessibleWidget(panel, QAccessible::Grouping), board_(board), colour_(colour) {}

    QString text(QAccessible::Text t) const override {
        // The QPointer turns null when the board is destroyed, and an assistive technology may
        // still hold this interface then.
        if (!board_) return QAccessibleWidget::text(t);
        if (t == QAccessible::Name) return player_text(*board_, colour_);
        if (t == QAccessible::Description) {
            return side_to_play(*board_, colour_) ? qs(L("acc_to_move")) : QString();
        }
        return QAccessibleWidget::text(t);
    }

  private:
    QPointer<GoBoard> board_;
    int colour_;
};

// A byoyomi clock has two counters: the main time counts until in_byoyomi is set, and from then on
// the time left in the byoyomi period. An unset clock gives no value, which currentValue() turns
// into 0.
std::optional<double> seconds_left(const std::optional<GameClock>& clock) {
    if (!clock) return std::nullopt;
    if (const auto* byo = std::get_if<ByoyomiTimer>(&*clock)) {
        return byo->in_byoyomi ? byo->byo_remaining : byo->remaining;
    }
    return std::get<FischerTimer>(*clock).remaining;
}

std::optional<double> percent_of(const QLabel* label) {
    QString text = label->text();
    text.remove(QLatin1Char('%'));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// What a label is, followed by what it shows (nothing after it while it shows nothing).
QString named(const std::string& what, const QString& shown) {
    const QString name = QString::fromStdString(what);
    return shown.isEmpty() ? name : name + QStringLiteral(" ") + shown;
}

// A label inside a panel. Which one it is (clock, win rate, captures, stone, name, rank) is
// looked up when asked: the toolkit may ask for the interface while the panel is still being
// built, before the board knows its labels.
class PanelLabelAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    // Other covers the name and rank labels, as well as any label the board does not know yet;
    // these are read out as their plain text.
    enum class Kind { Other, Clock, WinRate, Captures, Stone };

    PanelLabelAccessible(QLabel* label, GoBoard* board)
        : QAccessibleWidget(label, QAccessible::StaticText), board_(board) {}

    QAccessible::Role role() const override {
        // A clock is a label to assistive technologies: AT-SPI has no role for the toolkit's
        // clock and would call it "unknown".
        return kind() == Kind::Stone ? QAccessible::Graphic : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override {
        const QString shown = label()->text();
        if (t == QAccessible::Value) return shown;
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        // This call has to stay ahead of colour_word(): kind() stores the matching colour in
        // colour_, and the word would otherwise come from the previous query.
        const Kind found = kind();  // finds the colour too
        const std::string word = colour_word(colour_).toStdString();
        switch (found) {
            case Kind::Clock:
                return named(L("acc_time", word), shown);
            case Kind::WinRate:
                return named(L("acc_winrate", word), shown);
            case Kind::Captures:
                // The count comes from the game and not from the label, so a number is spoken even
                // while the label is empty.
                return named(L("acc_captured", word), QString::number(captures().value_or(0)));
            case Kind::Stone:
                return colour_word(colour_);
            case Kind::Other:
                break;
        }
        return shown;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // Only labels with a number offer the value interface. The cast matters because of the two
        // base classes: the caller treats the void pointer as a QAccessibleValueInterface, which
        // lies at a different address from the start of this object.
        if (t == QAccessible::ValueInterface && kind() != Kind::Other && kind() != Kind::Stone) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override {
        std::optional<double> v;
        if (board_) {
            // The switch evaluates kind() first, so colour_ is up to date when the cases below
            // choose between the black and white figures.
            switch (kind()) {
                case Kind::Clock:
                    v = seconds_left(colour_ == BLACK ? board_->timer_black : board_->timer_white);
                    break;
                case Kind::WinRate:
                    v = percent_of(label());
                    break;
                case Kind::Captures:
                    v = captures();
                    break;
                default:
                    break;
            }
        }
        return v.value_or(0.0);
    }
    // The values are read-only: a request from an assistive technology to change one is ignored.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override {
        switch (kind()) {
            case Kind::Clock:
                // Clock values are in seconds, so the upper end is a day, 86400. Captures use the
                // number of points on the board.
                return 24.0 * 3600;
            case Kind::WinRate:
                return 100.0;
            default:
                return double(BOARD_SIZE * BOARD_SIZE);
        }
    }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

  private:
    const QLabel* label() const { return static_cast<const QLabel*>(widget()); }

    // Identifies the label by comparing its address with the board's label pointers, black before
    // white. A match also updates colour_; without one, colour_ keeps its earlier value and Other
    // is returned.
    Kind kind() const {
        if (!board_) return Kind::Other;
        const QLabel* l = label();
        for (const int colour : {BLACK, WHITE}) {
            const bool black = colour == BLACK;
            Kind found = Kind::Other;
            if (l == (black ? board_->black_time_label : board_->white_time_label)) {
                found = Kind::Clock;
            } else if (l == (black ? board_->black_winrate_label : board_->white_winrate_label)) {
                found = Kind::WinRate;
            } else if (l == (black ? board_->black_cap_label : board_->white_cap_label)) {
                found = Kind::Captures;
            } else if (l == (black ? board_->black_stone_label : board_->white_stone_label)) {
                found = Kind::Stone;
            }
            if (found != Kind::Other) {
                colour_ = colour;
                return found;
            }
        }
        return Kind::Other;
    }

    std::optional<double> captures() const {
        if (!board_) return std::nullopt;
        return colour_ == BLACK ? board_->game.captured_black : board_->game.captured_white;
    }

    QPointer<GoBoard> board_;
    // Mutable because the const queries refresh it through kind().
    mutable int colour_ = BLACK;
};

// The panel a widget sits in (by the names the board gives its two panels) and its colour.
std::optional<int> panel_colour(const QObject* object) {
    // Starts at the object itself, so the panel frame finds its own colour and a label nested at
    // any depth finds that of the nearest named panel.
    for (const QObject* o = object; o; o = o->parent()) {
        if (o->objectName() == QLatin1String("blackPanel")) return BLACK;
        if (o->objectName() == QLatin1String("whitePanel")) return WHITE;
    }
    return std::nullopt;
}

}  // namespace

QAccessibleInterface* make_panel_accessible(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const std::optional<int> colour = panel_colour(widget);
    if (!colour) return nullptr;
    GoBoard* board = board_above(widget);
    if (!board) return nullptr;
    // Labels have to be tested first: QLabel derives from QFrame, so the frame cast below succeeds
    // for them too.
    if (auto* label = qobject_cast<QLabel*>(widget)) return new PanelLabelAccessible(label, board);
    auto* frame = qobject_cast<QFrame*>(widget);
    // Other frames nested in a panel also have a panel colour. Checking the frame's own name keeps
    // them from being presented as a second panel.
    if (frame &&
        frame->objectName() == QLatin1String(*colour == BLACK ? "blackPanel" : "whitePanel")) {
        return new PanelAccessible(frame, board, *colour);
    }
    return nullptr;
}

}  // namespace jorvo
