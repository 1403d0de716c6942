#include <gtest/gtest.h>

#include <QApplication>

#include "ui_test_env.h"

int main(int argc, char** argv) {
    jorvo::test::prepare_ui_test_environment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
