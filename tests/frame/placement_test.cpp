// Windows on the screen under a window manager that frames them (the tests' frame, assumed by
// the window placement on the offscreen platform): each window opened from the launcher, hidden
// and shown again, and the launcher coming back when a module window closes, lies wholly on the
// 1280 x 800 screen with its frame and title bar.
#include "app/startform.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "processing/option.h"
#include "support/testdb.h"
#include "support/windowfit.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <vector>

namespace {

class WindowPlacementTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
    }
    void TearDown() override
    {
        for (const QPointer<QWidget>& w : made)
            delete w.data();
        DestroyStartupObjects();
        DbTest::TearDown();
    }
    // The window a launcher button opened: the one shown window that is neither the launcher
    // nor one seen before. Windows that start-up made (Options, data management) go with the
    // start-up objects; the test deletes the others.
    QWidget* press(QPushButton* button)
    {
        ui::DialogScript::clear();
        button->click();
        windowfit::Settle();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != StartForm && w->isVisible() && !seen.contains(w)) {
                seen << w;
                if (button != StartForm->options && button != StartForm->data_management)
                    made.push_back(w);
                return w;
            }
        return nullptr;
    }
    QList<QWidget*> seen;
    std::vector<QPointer<QWidget>> made;
};

TEST_F(WindowPlacementTest, EveryWindowLiesOnTheScreenWithItsFrameEachTimeItIsShown)
{
    StartForm->show();
    windowfit::Settle();
    EXPECT_TRUE(windowfit::FitsScreen(StartForm)) << "launcher at the start";
    // The launcher dragged to the lower right, its bottom below the screen's edge.
    StartForm->move(688, 338);
    windowfit::Settle();

    const struct {
        QPushButton* button;
        const char* name;
    } modules[] = {
        {StartForm->clusters, "clustering"}, {StartForm->batch, "batch"},
        {StartForm->batch, "second batch"},  {StartForm->single, "exploration"},
        {StartForm->dvd, "feature maps"},    {StartForm->live, "live"},
        {StartForm->options, "options"},     {StartForm->data_management, "data management"},
    };
    for (const auto& m : modules) {
        SCOPED_TRACE(m.name);
        QPointer<QWidget> w = press(m.button);
        ASSERT_TRUE(w) << m.name;
        EXPECT_TRUE(windowfit::FitsScreen(w)) << m.name << " opened";
        w->hide();
        windowfit::Settle();
        w->show();
        windowfit::Settle();
        EXPECT_TRUE(windowfit::FitsScreen(w)) << m.name << " shown again";
        // Closed: the launcher comes back, whole.
        w->close();
        windowfit::Settle();
        ASSERT_TRUE(StartForm->isVisible()) << m.name << " closed";
        EXPECT_TRUE(windowfit::FitsScreen(StartForm)) << "launcher after " << m.name;
        StartForm->move(688, 338);
        windowfit::Settle();
    }

    // Two batch windows at once: the second lies on the screen as the first does.
    QPointer<QWidget> first = press(StartForm->batch);
    QPointer<QWidget> second = press(StartForm->batch);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(windowfit::FitsScreen(first)) << "first batch";
    EXPECT_TRUE(windowfit::FitsScreen(second)) << "second batch";
    EXPECT_EQ(second->geometry(), first->geometry());
}

}  // namespace
