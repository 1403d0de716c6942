// Saved records go to the desktop's download folder, made when it is missing.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "app/app.h"
#include "ui/dialogs/kifu_dialog.h"

namespace jorvo {
namespace {

// Points XDG_CONFIG_HOME at a temporary folder whose user-dirs.dirs names a missing download
// folder, opens the record dialog as a logged-in user and checks that the dialog reports that
// folder and that it now exists.
TEST(DownloadFolderTest, TheRecordListWritesToTheXdgDownloadFolderAndMakesIt) {
    QTemporaryDir config;
    QTemporaryDir home;
    ASSERT_TRUE(config.isValid() && home.isValid());
    const std::filesystem::path wanted =
        std::filesystem::path(home.path().toStdString()) / "my saves";
    {
        // The inner scope closes the stream, so the line is in the file before the app is created.
        std::ofstream dirs(std::filesystem::path(config.path().toStdString()) / "user-dirs.dirs");
        dirs << "XDG_DOWNLOAD_DIR=\"" << wanted.string() << "\"\n";
    }
    // An unset variable comes back null, so the end can unset it again instead of leaving it
    // empty.
    const QByteArray old_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    App app;
    app.current_user = normalise_login_user({{"handle_name", "saver"}, {"elo", 1500}}, "ja");
    app.open_records_dialog();
    auto* dialog = qobject_cast<KifuDialog*>(app._current_kifu_dialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->download_dir(), wanted);
    EXPECT_TRUE(std::filesystem::is_directory(wanted)) << "the missing folder is made";
    dialog->close();
    if (old_config.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", old_config);
    }
    app._on_app_close();
}

}  // namespace
}  // namespace jorvo
