// The test programs' main: a QApplication on the offscreen platform, scripted dialogs.
#include "platform/dialogs.h"
#include "platform/ui/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ui::Application app(argc, argv);
    ui::DialogScript::setScripted(true);
    return RUN_ALL_TESTS();
}
