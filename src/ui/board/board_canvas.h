#pragma once
// A drawing surface of tagged items, painted bottom to top: rectangles, ovals, lines, images,
// texts and embedded widgets. The board, its overlays and the fireworks are all items on it, so
// a group of them can be found, raised or removed by tag.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace jorvo {

using CanvasItemId = int;

// Half-transparent fills: a fraction of the pixels in the fill colour, the rest see-through.
enum class Stipple { None, Gray12, Gray25, Gray50 };

struct ShapeStyle {
    std::optional<QColor> fill;     // no fill when empty
    std::optional<QColor> outline;  // no outline when empty
    double outline_width = 1.0;
    Stipple stipple = Stipple::None;
};

struct TextStyle {
    QFont font;
    QColor color = Qt::black;
    int wrap_width = 0;  // 0: lines are not wrapped
};

class BoardCanvas : public QWidget {
    Q_OBJECT

  public:
    explicit BoardCanvas(QWidget* parent = nullptr);
    ~BoardCanvas() override;

    CanvasItemId create_rectangle(const QRectF& rect, const ShapeStyle& style,
                                  std::vector<std::string> tags = {});
    CanvasItemId create_oval(const QRectF& rect, const ShapeStyle& style,
                             std::vector<std::string> tags = {});
    CanvasItemId create_line(QPointF from, QPointF to, const QColor& color, double width,
                             std::vector<std::string> tags = {});
    // Centred on `centre`.
    CanvasItemId create_image(QPointF centre, const QPixmap& pixmap,
                              std::vector<std::string> tags = {});
    // Lines centred on `centre`, each line centred.
    CanvasItemId create_text(QPointF centre, const QString& text, const TextStyle& style,
                             std::vector<std::string> tags = {});
    // Takes ownership of the widget and centres it on `centre` at its preferred size.
    CanvasItemId create_window(QPointF centre, QWidget* widget, std::vector<std::string> tags = {});

    // Operations on items that no longer exist do nothing.
    void remove(CanvasItemId id);
    void remove_tag(const std::string& tag);
    void remove_all();
    void raise(CanvasItemId id);
    void raise_tag(const std::string& tag);
    // New bounding box (rectangles, ovals, images by their centre) or end points (lines).
    void set_rect(CanvasItemId id, const QRectF& rect);
    void set_fill(CanvasItemId id, const QColor& color);
    void set_stipple(CanvasItemId id, Stipple stipple);

    bool exists(CanvasItemId id) const;
    bool has_tag(CanvasItemId id, const std::string& tag) const;
    std::vector<CanvasItemId> find_with_tag(const std::string& tag) const;
    // The topmost item whose box holds the point, or 0.
    CanvasItemId item_at(QPointF point) const;
    std::size_t item_count() const { return index_.size(); }
    QRectF item_rect(CanvasItemId id) const;
    QColor item_fill(CanvasItemId id) const;
    QString item_text(CanvasItemId id) const;
    QWidget* item_widget(CanvasItemId id) const;
    std::vector<CanvasItemId> all_items() const;

    // Called with the new size whenever the canvas is resized.
    std::function<void(int, int)> on_resized;
    // Called with the position of every left button press.
    std::function<void(QPointF)> on_left_click;
    // Called with every key press while the canvas has the focus; true when it was used.
    std::function<bool(QKeyEvent*)> on_key;
    // Called when the canvas gains (true) or loses the keyboard focus, with the reason.
    std::function<void(bool, Qt::FocusReason)> on_focus_changed;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    enum class Kind { Rectangle, Oval, Line, Image, Text, Window };
    struct Item {
        CanvasItemId id = 0;
        Kind kind = Kind::Rectangle;
        bool alive = true;
        QRectF rect;  // lines: topLeft/bottomRight are the two end points
        ShapeStyle shape;
        QPixmap pixmap;
        QString text;
        TextStyle text_style;
        QPointer<QWidget> widget;
        std::vector<std::string> tags;
    };

    CanvasItemId add(Item item);
    Item* find(CanvasItemId id);
    const Item* find(CanvasItemId id) const;
    QRectF bounds(const Item& item) const;
    void place_widget(Item& item);
    void kill(Item& item);
    void mark_dirty(const QRectF& rect);
    void compact();
    void paint_item(QPainter& painter, const Item& item) const;

    std::vector<Item> items_;  // bottom to top; dead entries are compacted away
    std::unordered_map<CanvasItemId, std::size_t> index_;
    std::size_t dead_ = 0;
    CanvasItemId next_id_ = 1;
    QRect dirty_;
    bool flush_posted_ = false;
};

QBrush stipple_brush(const QColor& color, Stipple stipple);

}  // namespace jorvo
