/*
 * Finds texts that a window does not show whole by painting its widgets one at a time on a device
 * that records text runs instead of pixels. RecordingDevice takes its measurements from the
 * widget, and TextRecorder turns each run into an ink box and an optional clip box. drawn_texts
 * moves both into window coordinates and narrows the room by the widget's parents. cut_texts then
 * compares ink with room, looks for ellipses and tests pairs for overlap. own_texts gathers the
 * texts a widget was given, for cut_texts to judge ellipses and for collect_texts to list.
 */
#include "drawn_text_check.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTableView>
#include <QWidget>
#include <memory>

#include "ui/board/board_canvas.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/outline_button.h"

namespace jorvo::testing {

namespace {

constexpr double kTolerance = 1.0;  // anti-aliasing may touch the next pixel
const QChar kEllipsis(0x2026);

// Keeps the text runs a widget paints; everything else is dropped.
class TextRecorder : public QPaintEngine {
  public:
    struct Run {
        QString text;
        QRectF ink;
        std::optional<QRectF> clip;
    };

    // Claiming all features makes QPainter pass its calls on rather than emulate what an engine
    // lacks. The device pointer is only stored here, because the device that owns this engine is
    // still being built.
    explicit TextRecorder(const QPaintDevice* device)
        : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}

    // The point is the start of the baseline and the tight box is measured from there, so moving
    // the box by it gives the glyphs' extent. The transform then brings it to device coordinates,
    // as a widget may draw moved, scaled or turned; a turned box becomes its upright bounding box.
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QString text = item.text();
        if (text.trimmed().isEmpty()) return;
        QPainter* p = painter();
        const QTransform to_device = p->combinedTransform();
        const QFontMetricsF metrics(item.font(), const_cast<QPaintDevice*>(device_));
        const QRectF ink = metrics.tightBoundingRect(text).translated(at);
        Run run{text, to_device.mapRect(ink), std::nullopt};
        // The clip is given in the painter's own coordinates and needs the same transform as the
        // ink. A clip that is not a rectangle counts by its bounding box.
        if (p->hasClipping()) run.clip = to_device.mapRect(p->clipBoundingRect());
        runs.push_back(run);
    }

    std::vector<Run> runs;

  private:
    const QPaintDevice* device_;
};

class RecordingDevice : public QPaintDevice {
  public:
    explicit RecordingDevice(const QWidget* like) : like_(like), engine_(this) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    std::vector<TextRecorder::Run>& runs() { return engine_.runs; }

  protected:
    // Size and resolution come from the widget, so fonts measure as they do on it. The pixel ratio
    // is fixed at 1, which keeps recorded places in the widget's logical pixels on a scaled screen
    // too.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return like_->width();
            case PdmHeight:
                return like_->height();
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            case PdmWidthMM:
                return like_->widthMM();
            case PdmHeightMM:
                return like_->heightMM();
            case PdmNumColors:
                return like_->colorCount();
            case PdmDepth:
                return like_->depth();
            case PdmDpiX:
                return like_->logicalDpiX();
            case PdmDpiY:
                return like_->logicalDpiY();
            case PdmPhysicalDpiX:
                return like_->physicalDpiX();
            case PdmPhysicalDpiY:
                return like_->physicalDpiY();
            default:
                return 0;
        }
    }

  private:
    const QWidget* like_;
    mutable TextRecorder engine_;
};

// Typed text scrolls inside its field; only the program's own texts are judged.
bool holds_typed_text(const QWidget* widget) {
    // Going up through the parents makes a widget inside a field count too, such as the editor
    // within a spin box. The walk ends at the window, so a dialog's owner has no say.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
            return true;
        }
        if (w->isWindow()) break;
    }
    return false;
}

// Whether `area` shows a scroll bar that way when its content needs one.
bool scrolls(const QAbstractScrollArea& area, Qt::Orientation way) {
    return (way == Qt::Vertical ? area.verticalScrollBarPolicy()
                                : area.horizontalScrollBarPolicy()) != Qt::ScrollBarAlwaysOff;
}

// The part of `widget` its parents let show, in the window's coordinates. A list that scrolls
// the way it cuts is not cutting: what it hides is reached by its scroll bar.
QRectF shown_part(const QWidget* widget, const QWidget* window) {
    // Starts from the widget's full box and cuts it by its parents up to the window. A 100x30
    // widget at 10,90 directly in a 200x100 window keeps 100x10. For the window itself the loop
    // does not run.
    QRectF shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* w = widget->parentWidget(); w && w != window->parentWidget();
         w = w->parentWidget()) {
        QRectF clip(w->mapTo(window, QPoint(0, 0)), w->size());
        const auto* area = w->parentWidget()
                               ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget())
                               : nullptr;
        if (area && area->viewport() == w) {
            if (scrolls(*area, Qt::Vertical)) {
                clip.setTop(shown.top());
                clip.setBottom(shown.bottom());
            }
            if (scrolls(*area, Qt::Horizontal)) {
                clip.setLeft(shown.left());
                clip.setRight(shown.right());
            }
        }
        shown &= clip;
        if (w == window) break;
    }
    return shown;
}

// Names the outermost widget first: a QLabel called title in an unnamed QDialog gives "QDialog <
// QLabel#title".
QString where(const QWidget* widget) {
    QString path;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QString name =
            w->objectName().isEmpty()
                ? QString::fromLatin1(w->metaObject()->className())
                : QString::fromLatin1(w->metaObject()->className()) + "#" + w->objectName();
        path = path.isEmpty() ? name : name + " < " + path;
        if (w->isWindow()) break;
    }
    return path;
}

// Adds to `out` without clearing it, which lets cut_texts gather the texts of several parents in
// one list. A text may come in twice, for example as a label's text and as its accessible name.
void own_texts(const QWidget* widget, QStringList& out) {
    auto add = [&](const QString& text) {
        if (!text.isEmpty()) out << text;
    };
    if (widget->isWindow()) add(widget->windowTitle());
    add(widget->toolTip());
    // What a screen reader says of it.
    if (QAccessibleInterface* spoken =
            QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget))) {
        add(spoken->text(QAccessible::Name));
        add(spoken->text(QAccessible::Description));
        add(spoken->text(QAccessible::Value));
    }
    if (auto* label = qobject_cast<const QLabel*>(widget)) add(label->text());
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) add(button->text());
    if (auto* button = qobject_cast<const GlossyButtonBase*>(widget)) add(button->text());
    if (auto* button = qobject_cast<const OutlineButton*>(widget)) add(button->text());
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) add(group->title());
    if (auto* box = qobject_cast<const QComboBox*>(widget)) {
        for (int i = 0; i < box->count(); ++i) add(box->itemText(i));
    }
    if (auto* table = qobject_cast<const QTableView*>(widget); table && table->model()) {
        const QAbstractItemModel* model = table->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            if (!table->isColumnHidden(c)) add(model->headerData(c, Qt::Horizontal).toString());
        }
        for (int r = 0; r < model->rowCount(); ++r) {
            for (int c = 0; c < model->columnCount(); ++c) {
                add(model->data(model->index(r, c)).toString());
            }
        }
    }
    if (auto* canvas = qobject_cast<const BoardCanvas*>(widget)) {
        for (CanvasItemId id : canvas->all_items()) add(canvas->item_text(id));
    }
    if (auto* menu = qobject_cast<const QMenu*>(widget)) {
        for (QAction* action : menu->actions()) add(action->text());
    }
}

}  // namespace

std::vector<DrawnText> drawn_texts(QWidget* window) {
    std::vector<DrawnText> found;
    std::vector<QWidget*> widgets{window};
    // findChildren also returns child dialogs and popups, which are windows of their own;
    // comparing window() leaves them out. isVisibleTo() asks whether a widget would show if the
    // window did, so the window need not be on screen.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() == window && w->isVisibleTo(window)) widgets.push_back(w);
    }
    for (QWidget* widget : widgets) {
        if (widget->width() <= 0 || widget->height() <= 0 || holds_typed_text(widget)) continue;
        RecordingDevice device(widget);
        // The empty flags leave out the default DrawChildren. With it a parent would record its
        // children's texts as its own, and cut_texts would report them as overlaps between
        // different widgets.
        widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        const QPointF origin = widget->mapTo(window, QPoint(0, 0));
        const QRectF shown = shown_part(widget, window);
        // What a scrolling list cuts at its edge is scrolled to, not lost.
        const auto* area = widget->parentWidget()
                               ? qobject_cast<const QAbstractScrollArea*>(widget->parentWidget())
                               : nullptr;
        const bool viewport = area && area->viewport() == widget;
        const bool free_up_down = viewport && scrolls(*area, Qt::Vertical);
        const bool free_sideways = viewport && scrolls(*area, Qt::Horizontal);
        for (const TextRecorder::Run& run : device.runs()) {
            QRectF visible = shown;
            if (run.clip) visible &= run.clip->translated(origin);
            const QRectF ink = run.ink.translated(origin);
            // Stretches the room just far enough to take in this run along the way the list
            // scrolls. With a room ending at 200 and ink from 190 to 204, the bottom moves to 204
            // and the run counts as whole. The other direction stays strict unless it scrolls too.
            if (free_up_down) {
                visible.setTop(std::min(visible.top(), ink.top()));
                visible.setBottom(std::max(visible.bottom(), ink.bottom()));
            }
            if (free_sideways) {
                visible.setLeft(std::min(visible.left(), ink.left()));
                visible.setRight(std::max(visible.right(), ink.right()));
            }
            found.push_back({run.text, run.ink.translated(origin), visible, widget});
        }
    }
    return found;
}

QStringList cut_texts(QWidget* window) {
    QStringList cut;
    const std::vector<DrawnText> texts = drawn_texts(window);
    auto describe = [](const DrawnText& t) {
        // geometry() is relative to the widget's parent, while the ink box after it is in window
        // coordinates.
        const QRect g = t.widget->geometry();
        return where(t.widget) +
               QString(" [%1,%2 %3x%4]").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()) +
               " '" + t.text + "' at " +
               QString("%1,%2 %3x%4")
                   .arg(t.ink.x())
                   .arg(t.ink.y())
                   .arg(t.ink.width())
                   .arg(t.ink.height());
    };
    for (const DrawnText& t : texts) {
        // The room grows by one pixel on each side: with a right edge at 100, ink reaching 100.8
        // passes and ink reaching 101.5 is reported.
        const QRectF room = t.visible.adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance);
        if (!room.contains(t.ink)) {
            cut << describe(t) + QString(" shows only %1,%2 %3x%4")
                                     .arg(t.visible.x())
                                     .arg(t.visible.y())
                                     .arg(t.visible.width())
                                     .arg(t.visible.height());
        }
        // An ellipsis is fine when a given text has one too and contains what was drawn before it.
        // "Loading…" set as such passes, while "Sav…" drawn for "Save file" is reported. Parents
        // are asked as well, because a table's viewport draws texts that only the table knows; the
        // window is not.
        if (t.text.contains(kEllipsis)) {
            QStringList given;
            for (const QWidget* w = t.widget; w && !w->isWindow(); w = w->parentWidget()) {
                own_texts(w, given);
            }
            const bool was_given = std::any_of(given.begin(), given.end(), [&](const QString& g) {
                return g.contains(kEllipsis) && g.contains(t.text.section(kEllipsis, 0, 0));
            });
            if (!was_given) cut << describe(t) + " was shortened";
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const DrawnText& a = texts[i];
            const DrawnText& b = texts[j];
            if (a.widget == b.widget) continue;  // shadows and outlines of one text
            // Only parts that show can collide, so ink hidden by a clip is left out. Both sides of
            // the shared box must exceed 2 pixels: 10x1.5 is let pass, 10x3 is reported.
            const QRectF both = (a.ink & a.visible) & (b.ink & b.visible);
            if (both.width() > 2 * kTolerance && both.height() > 2 * kTolerance) {
                cut << describe(a) + " covers " + describe(b);
            }
        }
    }
    return cut;
}

// Lists a widget's own texts before those of its children, going down one level at a time so that
// a hidden child takes its whole subtree with it. Child windows are skipped; `widget` itself is
// listed even when hidden.
void collect_texts(QWidget* widget, QStringList& out) {
    QStringList own;
    own_texts(widget, own);
    const QString at =
        QString::fromLatin1(widget->metaObject()->className()) + " " + widget->objectName() + ": ";
    for (const QString& text : own) out << at + text;
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isVisibleTo(widget)) collect_texts(child, out);
    }
}

}  // namespace jorvo::testing
