// Test entry point: a QApplication (offscreen in ctest) so that widgets,
// event loops and the SQL drivers behave as in the program.
#include "platform/gui/fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::use_chinese_faces();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
