#pragma once
// Tests of a module window opened from the launcher, as the program opens it: the start-up
// objects exist for each test, a launcher button makes the window, and every window a test made
// goes before the start-up objects do.
#include "app/startup.h"
#include "platform/dialogs.h"
#include "processing/option.h"
#include "support/testdb.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include <vector>

template <typename Window>
class LauncherWindowTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
    }
    void TearDown() override
    {
        for (Window* w : windows)
            delete w;
        windows.clear();
        DestroyStartupObjects();
        DbTest::TearDown();
    }
    // Presses the launcher's button and answers the window it made (`newest` names it).
    Window* openFrom(QPushButton* button, Window*& newest)
    {
        ui::DialogScript::clear();
        button->click();
        Window* w = newest;
        EXPECT_NE(w, nullptr);
        windows.push_back(w);
        return w;
    }
    std::vector<Window*> windows;
};
