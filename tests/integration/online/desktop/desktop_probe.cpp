// Looks at an X display for scripts that drive real clients there (with xdotool):
//   jorvo_desktop_probe shot FILE.png [X Y W H]   the screen, or that part of it, as a PNG
//   jorvo_desktop_probe grid X Y W H              the Go board's lines inside that part of the
//                                                 screen: prints "X0 Y0 STEP", the screen pixel
//                                                 of point (0, 0) and the spacing of the lines
//   jorvo_desktop_probe button X Y W H green|red  the middle of the largest patch of strong green
//                                                 (or red) there, a glossy button: prints "X Y"
//   jorvo_desktop_probe toolbar X Y W H           the game window's toolbar buttons there, left
//                                                 to right: prints "X Y" of each, one a line
// Exit status 0 on success, 1 when the screen cannot be read or no board is found, 2 on usage.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr int kLines = 19;

int usage() {
    std::fprintf(stderr,
                 "usage: jorvo_desktop_probe shot FILE.png [X Y W H]\n"
                 "       jorvo_desktop_probe grid X Y W H\n"
                 "       jorvo_desktop_probe button X Y W H green|red\n"
                 "       jorvo_desktop_probe toolbar X Y W H\n");
    return 2;
}

QImage grab(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect part = area.isValid() ? area : screen->geometry();
    return screen->grabWindow(0, part.x(), part.y(), part.width(), part.height()).toImage();
}

bool dark(QRgb pixel) {
    return qGray(pixel) < 90;
}

// The positions along one axis where a line of the board runs: for each row (or column), the
// longest run of dark pixels; a board line runs across most of the board, which nothing else
// in the game window does at the same spacing eighteen times over.
std::vector<int> long_runs(const QImage& image, bool rows) {
    const int outer = rows ? image.height() : image.width();
    const int inner = rows ? image.width() : image.height();
    std::vector<int> longest(outer, 0);
    for (int o = 0; o < outer; ++o) {
        int run = 0;
        for (int i = 0; i < inner; ++i) {
            const QRgb pixel = rows ? image.pixel(i, o) : image.pixel(o, i);
            run = dark(pixel) ? run + 1 : 0;
            longest[o] = std::max(longest[o], run);
        }
    }
    return longest;
}

// Nineteen evenly spaced centres among the candidate lines (runs of at least `length`), the
// first of them and the spacing; nothing when no such set exists.
std::optional<std::pair<double, double>> evenly_spaced(const std::vector<int>& longest,
                                                       int length) {
    std::vector<double> centres;
    for (std::size_t i = 0; i < longest.size();) {
        if (longest[i] < length) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < longest.size() && longest[end] >= length) ++end;
        centres.push_back((static_cast<double>(i) + static_cast<double>(end - 1)) / 2.0);
        i = end;
    }
    if (centres.size() < kLines) return std::nullopt;
    // The widest run of nineteen centres with equal gaps (within a pixel) is the board.
    for (std::size_t first = 0; first + kLines <= centres.size(); ++first) {
        for (std::size_t last = centres.size() - 1; last >= first + kLines - 1; --last) {
            const double step = (centres[last] - centres[first]) / (kLines - 1);
            if (step < 8) break;
            int matched = 0;
            for (int k = 0; k < kLines; ++k) {
                const double want = centres[first] + k * step;
                for (double c : centres) {
                    if (std::fabs(c - want) <= 1.5) {
                        ++matched;
                        break;
                    }
                }
            }
            if (matched == kLines) return std::make_pair(centres[first], step);
        }
    }
    return std::nullopt;
}

// Strongly coloured: the hue's channel well above both others (the pale banners and the wood
// are not).
bool of_colour(QRgb pixel, bool green) {
    const int r = qRed(pixel);
    const int g = qGreen(pixel);
    const int b = qBlue(pixel);
    return green ? g > r + 50 && g > b + 50 : r > g + 70 && r > b + 70;
}

// The centre of the largest 4-connected patch of the colour; nothing when there is none of a
// button's size.
std::optional<QPoint> largest_patch(const QImage& image, bool green) {
    const int w = image.width();
    const int h = image.height();
    std::vector<char> seen(static_cast<std::size_t>(w) * h, 0);
    std::size_t best = 0;
    QRect best_box;
    std::vector<QPoint> stack;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[y0 * w + x0] || !of_colour(image.pixel(x0, y0), green)) continue;
            std::size_t size = 0;
            QRect box(x0, y0, 1, 1);
            stack.assign(1, QPoint(x0, y0));
            seen[y0 * w + x0] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                ++size;
                box = box.united(QRect(p, QSize(1, 1)));
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h) continue;
                    if (seen[q.y() * w + q.x()] || !of_colour(image.pixel(q), green)) continue;
                    seen[q.y() * w + q.x()] = 1;
                    stack.push_back(q);
                }
            }
            if (size > best) {
                best = size;
                best_box = box;
            }
        }
    }
    if (best < 200) return std::nullopt;
    return best_box.center();
}

// The toolbar's buttons share one light grey face; along a row through them that grey comes in
// as many runs as there are buttons, separated by their borders and gaps.
bool button_face(QRgb pixel) {
    return std::abs(qRed(pixel) - 220) <= 6 && std::abs(qGreen(pixel) - 220) <= 6 &&
           std::abs(qBlue(pixel) - 220) <= 6;
}

std::vector<std::pair<int, int>> face_runs(const QImage& image, int y) {
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int x = 0; x <= image.width(); ++x) {
        const bool face = x < image.width() && button_face(image.pixel(x, y));
        if (face && start < 0) start = x;
        if (!face && start >= 0) {
            if (x - start >= 15) runs.emplace_back(start, x - 1);
            start = -1;
        }
    }
    return runs;
}

// The centres of the buttons of the topmost row of at least `count` buttons.
std::vector<QPoint> toolbar_buttons(const QImage& image, std::size_t count) {
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        const bool row = face_runs(image, y).size() >= count;
        if (row && first < 0) first = y;
        if (row) last = y;
        // The buttons' text interrupts the rows; a gap this long means the toolbar has ended.
        if (first >= 0 && !row && y - last > 20) break;
    }
    std::vector<QPoint> centres;
    if (first < 0) return centres;
    const int middle = first + 2;  // a clean row of face above the text
    for (const auto& [from, to] : face_runs(image, middle)) {
        centres.emplace_back((from + to) / 2, (first + last) / 2);
    }
    return centres;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    QGuiApplication application(argc, argv);
    const std::string command = argv[1];
    auto area_from = [&](int at) -> std::optional<QRect> {
        if (argc < at + 4) return std::nullopt;
        return QRect(std::atoi(argv[at]), std::atoi(argv[at + 1]), std::atoi(argv[at + 2]),
                     std::atoi(argv[at + 3]));
    };
    if (command == "shot" && argc >= 3) {
        const QImage image = grab(area_from(3).value_or(QRect()));
        if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
            std::fprintf(stderr, "jorvo_desktop_probe: no screenshot\n");
            return 1;
        }
        return 0;
    }
    if (command == "grid") {
        const auto area = area_from(2);
        if (!area) return usage();
        const QImage image = grab(*area);
        if (image.isNull()) return 1;
        const auto rows = long_runs(image, true);
        const auto columns = long_runs(image, false);
        // A line spans at least a third of the smaller side of the window part.
        const int length = std::min(image.width(), image.height()) / 3;
        const auto y = evenly_spaced(rows, length);
        const auto x = evenly_spaced(columns, length);
        if (!x || !y) {
            std::fprintf(stderr, "jorvo_desktop_probe: no board found\n");
            return 1;
        }
        std::printf("%d %d %.2f\n", area->x() + static_cast<int>(std::lround(x->first)),
                    area->y() + static_cast<int>(std::lround(y->first)),
                    (x->second + y->second) / 2.0);
        return 0;
    }
    if (command == "button" && argc >= 7) {
        const auto area = area_from(2);
        const std::string colour = argv[6];
        if (!area || (colour != "green" && colour != "red")) return usage();
        const QImage image = grab(*area);
        if (image.isNull()) return 1;
        const auto centre = largest_patch(image, colour == "green");
        if (!centre) {
            std::fprintf(stderr, "jorvo_desktop_probe: no %s button found\n", colour.c_str());
            return 1;
        }
        std::printf("%d %d\n", area->x() + centre->x(), area->y() + centre->y());
        return 0;
    }
    if (command == "toolbar") {
        const auto area = area_from(2);
        if (!area) return usage();
        const QImage image = grab(*area);
        if (image.isNull()) return 1;
        const auto buttons = toolbar_buttons(image, 8);
        if (buttons.empty()) {
            std::fprintf(stderr, "jorvo_desktop_probe: no toolbar found\n");
            return 1;
        }
        for (const QPoint& centre : buttons) {
            std::printf("%d %d\n", area->x() + centre.x(), area->y() + centre.y());
        }
        return 0;
    }
    return usage();
}
