/*
 * Draws and animates a frameless celebration window: petals drift down over a flat background with
 * a centred golden message on top. The constructor fixes the size, the message and the petals;
 * show() then places the window and starts the song and the timer, whose ticks move the petals in
 * animate() and ask for a repaint in paintEvent(). A key or a late enough click ends in close(),
 * and closeEvent() stops the timer and the song. The flag running_ ties the song to show(), so a
 * popup that was built but not shown stops no song.
 */
#include "ui/effects/promotion_popup.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "base/lang.h"
#include "base/paths.h"
#include "base/server_settings.h"
#include "core/ratings.h"
#include "ui/resource_paths.h"
#include "ui/sound/sound.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace fs = std::filesystem;

namespace {

// scatter_petals() draws an index from 0 to 4, so a change in the number of colours must be made
// there too.
const char* const PETAL_COLOURS[] = {"#ff69b4", "#ffb7c5", "#ff85a1", "#ff1493", "#ffc0cb"};

// Falls back step by step: the primary screen without its task bars, then its full geometry, then
// a fixed size, so the sums for size and position get a positive width.
QRect work_area() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        if (area.width() > 0 && area.height() > 0) return area;
        if (screen->geometry().width() > 0) return screen->geometry();
    }
    return QRect(0, 0, 1920, 1080);
}

// The height fraction from the server settings fetched at start-up (never a new fetch here:
// the popup must not wait for an unreachable server).
double height_ratio() {
    if (auto settings = server_settings_snapshot(); settings && settings->is_object()) {
        auto it = settings->find("sakura_dialog_height");
        if (it != settings->end()) {
            // A value that cannot be read as a number, zero and negatives all fall through to the
            // default below.
            if (auto v = setting_as_number(*it); v && *v > 0) return *v;
        }
    }
    return 0.36;
}

}  // namespace

// The cap on the work width comes last, so a narrow screen wins over the proportion of 2.4.
// Example: 1920 x 1080 at 0.36 gives a height of 388 (388.8 cut) and a width of 931 (931.2 cut).
QSize promotion_popup_size(int work_width, int work_height, double ratio) {
    const int height = std::max(280, static_cast<int>(work_height * ratio));
    const int width = std::min(std::max(400, static_cast<int>(height * 2.4)), work_width);
    return QSize(width, height);
}

PromotionPopup::PromotionPopup(QWidget* master, const QString& rank, const QString& player_name)
    : QWidget(master, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      rng_(std::random_device{}()) {
    // Closing deletes the object, so it must live on the heap and a caller's pointer is not valid
    // for long after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    const QRect area = work_area();
    setFixedSize(promotion_popup_size(area.width(), area.height(), height_ratio()));

    const std::string r = rank.toStdString();
    const std::string name = player_name.toStdString();
    const bool dan = _is_dan_rank(r);
    // The templates with a name take the name first and the rank second; the _noname ones take the
    // rank alone.
    message_ = QString::fromStdString(
        name.empty() ? L(dan ? "promo_template_dan_noname" : "promo_template_kyu_noname", r)
                     : L(dan ? "promo_template_dan" : "promo_template_kyu", name, r));
    // The images come first, because scatter_petals() chooses between an image and a drawn shape
    // by whether any were loaded. It also needs the window size set above.
    load_petal_images();
    scatter_petals();
    connect(&animation_, &QTimer::timeout, this, [this] { animate(); });
    // The click grace counts from here, not from show().
    since_built_.start();
}

PromotionPopup::~PromotionPopup() {
    // Covers a popup destroyed without a close event, for example along with its parent. After
    // closeEvent() running_ is false and the song is not stopped a second time.
    animation_.stop();
    if (running_) stop_celebration_song();
}

void PromotionPopup::load_petal_images() {
    // The data folder's images first; the images installed with the program otherwise.
    std::vector<fs::path> folders = {_get_app_data_dir() / "image", ui_resource_dir()};
    // The first folder with at least one readable image wins; the two are not mixed. Missing
    // numbers are skipped, so sakura_0 and sakura_2 alone end up at indexes 0 and 1.
    for (const fs::path& folder : folders) {
        for (int i = 0; i < 4; ++i) {
            QPixmap pm(QString::fromStdString(
                (folder / ("sakura_" + std::to_string(i) + ".png")).string()));
            if (!pm.isNull()) images_.push_back(pm);
        }
        if (!images_.empty()) return;
    }
}

void PromotionPopup::scatter_petals() {
    std::uniform_real_distribution<double> ux(0, width());
    std::uniform_real_distribution<double> uy(0, height());
    std::uniform_real_distribution<double> speed(1.5, 3.0);
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    std::uniform_real_distribution<double> size(12, 20);
    for (int i = 0; i < PROMOTION_PETALS; ++i) {
        Petal p;
        p.x = ux(rng_);
        p.y = uy(rng_);
        p.speed = speed(rng_);
        p.phase = phase(rng_);
        // A petal gets either an image index or a size and colour. In the second case image stays
        // -1, which is how paintEvent() tells them apart.
        if (!images_.empty()) {
            p.image = std::uniform_int_distribution<int>(0, petal_image_count() - 1)(rng_);
        } else {
            p.size = size(rng_);
            p.colour = QColor(PETAL_COLOURS[std::uniform_int_distribution<int>(0, 4)(rng_)]);
        }
        petals_.push_back(p);
    }
}

// QWidget::show() is not virtual: called through a QWidget pointer, it would start neither the
// song nor the timer.
void PromotionPopup::show() {
    const QRect area = work_area();
    move(area.center() - QPoint(width() / 2, height() / 2));
    QWidget::show();
    raise();
    activateWindow();
    setFocus();
    play_celebration_song();
    running_ = true;
    animation_.start(33);
}

// The stopping is left to closeEvent(), so a close by the window system takes the same path.
void PromotionPopup::close() {
    QWidget::close();
}

void PromotionPopup::closeEvent(QCloseEvent* event) {
    animation_.stop();
    if (running_) stop_celebration_song();
    running_ = false;
    QWidget::closeEvent(event);
}

// At 33 ms a step, a petal falls about 45 to 90 pixels a second. The phase grows by 0.05, so one
// full sway takes about 126 steps, or roughly four seconds.
void PromotionPopup::animate() {
    std::uniform_real_distribution<double> ux(0, width());
    for (Petal& p : petals_) {
        p.phase += 0.05;
        p.y += p.speed;
        p.x += std::sin(p.phase) * 0.8;
        // A petal past the bottom edge is reused above the top in a new column, so the number of
        // petals stays the same.
        if (p.y > height()) {
            p.y = -20;
            p.x = ux(rng_);
        }
    }
    update();
}

void PromotionPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(PROMOTION_BG));
    for (const Petal& p : petals_) {
        if (p.image >= 0) {
            const QPixmap& pm = images_[static_cast<std::size_t>(p.image)];
            painter.drawPixmap(QPointF(p.x - pm.width() / 2.0, p.y - pm.height() / 2.0), pm);
        } else {
            painter.setPen(QPen(QColor("#c2185b"), 1));
            painter.setBrush(p.colour);
            painter.drawEllipse(QPointF(p.x, p.y), p.size, p.size * 0.6);
        }
    }
    // Gold lettering: a black outline, a dark gold shadow, then the gold itself.
    const QFont font = ui_font("メイリオ", 40, true);
    QPainterPath text;
    const QStringList lines = message_.split('\n');
    const QFontMetrics fm(font);
    const int line_h = fm.lineSpacing();
    // addText() places a line by its baseline, hence the ascent. Two lines with a spacing of 60
    // and an ascent of 48 in a height of 388 start at 194 - 60 + 48 = 182.
    const double top =
        height() / 2.0 - line_h * static_cast<double>(lines.size()) / 2.0 + fm.ascent();
    for (int i = 0; i < lines.size(); ++i) {
        const double x = width() / 2.0 - fm.horizontalAdvance(lines[i]) / 2.0;
        text.addText(QPointF(x, top + i * line_h), font, lines[i]);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Eight copies shifted by one pixel form the outline; the unshifted one is left out because
    // the gold covers it.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx != 0 || dy != 0) painter.drawPath(text.translated(dx, dy));
        }
    }
    painter.setBrush(QColor("#8B6914"));
    painter.drawPath(text.translated(2, 2));
    painter.setBrush(QColor("#ffd700"));
    painter.drawPath(text);
}

void PromotionPopup::keyPressEvent(QKeyEvent* event) {
    // Return is the key of the main block, Enter that of the keypad.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PromotionPopup::mousePressEvent(QMouseEvent*) {
    // The click that earned the promotion must not dismiss it at once.
    if (since_built_.elapsed() >= PROMOTION_CLICK_GRACE_MS) close();
}

}  // namespace jorvo
