// The test programs' main: a QApplication on the offscreen platform (one 1280 x 800 screen),
// scripted dialogs.
#include "platform/dialogs.h"
#include "platform/ui/application.h"
#include "platform/ui/placement.h"
#include "support/windowfit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The offscreen platform with one screen of 1280 x 800, the smallest the windows must fit.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VIRELLE_TEST_SCREEN);
    ::testing::InitGoogleTest(&argc, argv);
    ui::Application app(argc, argv);
    ui::DialogScript::setScripted(true);
    // Windows are placed as under a window manager that frames them.
    ui::SetAssumedFrame(windowfit::kFrame);
    return RUN_ALL_TESTS();
}
