/*
 * Grabs a widget's picture into a PNG file, either at once or after letting events run for 400 ms.
 */
#include "shot_file.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <cstdio>

namespace jorvo::shots {

bool save(QWidget* window, const std::filesystem::path& out, const std::string& name) {
    QTest::qWait(400);
    return save_now(window, out, name);
}

bool save_now(QWidget* window, const std::filesystem::path& out, const std::string& name) {
    // Delivers layout requests alone, so that no other posted event changes the state before the
    // grab.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QString file = QString::fromStdString((out / (name + ".png")).string());
    const bool ok = window && window->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toStdString().c_str());
    std::fflush(stdout);
    return ok;
}

}  // namespace jorvo::shots
