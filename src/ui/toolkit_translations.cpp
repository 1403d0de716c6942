/*
 * Keeps at most one Qt translator installed, removing the previous one before it loads the next.
 */
#include "ui/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace jorvo {

bool install_toolkit_translations(const std::string& language) {
    static QTranslator* installed = nullptr;
    if (!QCoreApplication::instance()) return false;
    if (installed) {
        // The old translator goes first, so a failed load below leaves the built-in texts rather
        // than the previous language.
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Qt's source texts are already English, so no file is loaded.
    if (language == "en") return true;
    // The toolkit names Chinese by its simplified script.
    const QString name =
        language == "zh" ? QStringLiteral("zh_CN") : QString::fromStdString(language);
    auto* translator = new QTranslator();
    if (!translator->load(QStringLiteral("qtbase_") + name,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace jorvo
