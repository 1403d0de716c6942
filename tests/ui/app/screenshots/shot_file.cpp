/*
 * Waits 400 ms with the event loop running, then grabs the widget into a PNG; a null window skips
 * the grab and counts as failed.
 */
#include "shot_file.h"

#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <cstdio>

namespace jorvo::shots {

bool save(QWidget* window, const std::filesystem::path& out, const std::string& name) {
    QTest::qWait(400);
    const QString file = QString::fromStdString((out / (name + ".png")).string());
    const bool ok = window && window->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toStdString().c_str());
    std::fflush(stdout);
    return ok;
}

}  // namespace jorvo::shots
