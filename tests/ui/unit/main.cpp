/*
 * Prepares the test environment before the QApplication exists, then passes the GoogleTest result
 * to end_after_background_work with a 60-second limit.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "base/background_work.h"
#include "ui_test_env.h"

int main(int argc, char** argv) {
    jorvo::test::prepare_ui_test_environment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return jorvo::end_after_background_work(RUN_ALL_TESTS(), std::chrono::seconds(60));
}
