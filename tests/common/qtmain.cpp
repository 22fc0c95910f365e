#include "formfonts.h"

#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Tests never need a display; widgets render offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The faces the programs draw with.
    jy::InstallFormFaces();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
