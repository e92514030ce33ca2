// The page control: named pages under captions, tabs hidden while their pages stay reachable
// from code, and the signals of a user's choice against those of code.
#include "platform/ui/pagecontrol.h"
#include "support/left_click.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

// The exploration window's pages, with the tabs of Similarity and Combined hidden as at start.
struct ExplorePages {
    ui::PageControl control;
    std::vector<QString> log;

    ExplorePages()
    {
        const std::pair<const char*, const char*> pages[] = {
            {"Song1", "Sound 1"},
            {"Song2", "Sound 2"},
            {"Features_space", "feature space"},
            {"Similarity", "Similarity"},
            {"Combined", "Segmented comparisons"},
            {"simlilarity_batch", "Similarity batch"},
            {"Rhythm", "Rhythm"},
            {"Viewer", "Viewer"},
            {"options", "Options && Settings"},
        };
        for (const auto& [name, caption] : pages) {
            ui::Page* p = control.addPage(QString::fromLatin1(name), QString::fromLatin1(caption));
            QObject::connect(p, &ui::Page::entered,
                             [this, p] { log.push_back("entered " + p->objectName()); });
        }
        control.setTabVisible(3, false);
        control.setTabVisible(4, false);
        QObject::connect(&control, &ui::PageControl::changing, [this](int from, int to, bool*) {
            log.push_back(QStringLiteral("changing %1 %2").arg(from).arg(to));
        });
        QObject::connect(&control, &ui::PageControl::changed,
                         [this](int i) { log.push_back(QStringLiteral("changed %1").arg(i)); });
        QObject::connect(&control, &ui::PageControl::currentChanged,
                         [this](int i) { log.push_back(QStringLiteral("current %1").arg(i)); });
        control.resize(1000, 600);
        control.show();
    }

    // A press of the left button on a tab, as the user clicks it.
    void ClickTab(int index)
    {
        QTabBar* bar = control.tabBar();
        LeftClickAt(bar, bar->tabRect(index).center());
    }
};

TEST(PageControl, PagesHaveNamesCaptionsAndHiddenTabs)
{
    ExplorePages w;
    ASSERT_EQ(w.control.count(), 9);
    EXPECT_EQ(w.control.currentIndex(), 0);
    EXPECT_EQ(w.control.currentPage()->objectName(), "Song1");
    EXPECT_EQ(w.control.indexOf(w.control.findPage("Combined")), 4);
    EXPECT_EQ(w.control.findPage("nothing"), nullptr);
    EXPECT_EQ(w.control.indexOf(&w.control), -1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(w.control.isTabVisible(i), i != 3 && i != 4) << i;
    // A hidden tab takes no room in the row, so the user cannot click it.
    EXPECT_TRUE(w.control.tabBar()->tabRect(3).isEmpty());
    EXPECT_FALSE(w.control.tabBar()->tabRect(5).isEmpty());
    EXPECT_EQ(w.control.caption(8), "Options && Settings");
    EXPECT_EQ(ui::ShownCaption(w.control.caption(8)), "Options & Settings");
}

TEST(PageControl, ShownCaptions)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Options && Settings", "Options & Settings"},
        {"Auto-segment && save all syllables", "Auto-segment & save all syllables"},
        {"&Open", "Open"},
        {"a&&&b", "a&b"},
        {"ends with &", "ends with &"},
        {"", ""},
    };
    for (const auto& [caption, shown] : cases)
        EXPECT_EQ(ui::ShownCaption(QString::fromLatin1(caption)), QString::fromLatin1(shown))
            << caption;
}

TEST(PageControl, CodeReachesAHiddenPageWithoutTheChangeHandler)
{
    ExplorePages w;
    w.log.clear();
    w.control.setCurrentPage(w.control.findPage("Similarity"));
    EXPECT_EQ(w.control.currentIndex(), 3);
    EXPECT_TRUE(w.control.findPage("Similarity")->isVisible());
    EXPECT_FALSE(w.control.findPage("Song1")->isVisible());
    EXPECT_FALSE(w.control.isTabVisible(3));
    EXPECT_EQ(w.log, (std::vector<QString>{"current 3", "entered Similarity"}));

    // Showing its tab later leaves it current, its tab now the chosen one.
    w.control.setTabVisible(3, true);
    EXPECT_EQ(w.control.currentIndex(), 3);
    EXPECT_EQ(w.control.tabBar()->currentIndex(), 3);

    // The same page again, or no page, changes nothing.
    w.log.clear();
    w.control.setCurrentIndex(3);
    w.control.setCurrentIndex(9);
    w.control.setCurrentIndex(-1);
    w.control.setCurrentPage(nullptr);
    EXPECT_EQ(w.control.currentIndex(), 3);
    EXPECT_TRUE(w.log.empty());
}

TEST(PageControl, UserChoiceRunsChangingEnteredAndChanged)
{
    ExplorePages w;
    w.log.clear();
    w.ClickTab(1);
    EXPECT_EQ(w.control.currentIndex(), 1);
    EXPECT_TRUE(w.control.findPage("Song2")->isVisible());
    EXPECT_EQ(w.log, (std::vector<QString>{"changing 0 1", "current 1", "entered Song2",
                                           "changed 1"}));

    // From a hidden current page, a click on a tab is an ordinary choice.
    w.control.setCurrentIndex(4);
    w.log.clear();
    w.ClickTab(8);
    EXPECT_EQ(w.control.currentIndex(), 8);
    EXPECT_EQ(w.log, (std::vector<QString>{"changing 4 8", "current 8", "entered options",
                                           "changed 8"}));
}

TEST(PageControl, ChangingCanRefuseTheUsersChoice)
{
    ExplorePages w;
    QObject::connect(&w.control, &ui::PageControl::changing,
                     [](int, int to, bool* allow) { *allow = to != 6; });
    w.log.clear();
    w.ClickTab(6);
    EXPECT_EQ(w.control.currentIndex(), 0);
    EXPECT_EQ(w.control.tabBar()->currentIndex(), 0);
    EXPECT_TRUE(w.control.findPage("Song1")->isVisible());
    EXPECT_EQ(w.log, (std::vector<QString>{"changing 0 6"}));
    // Another tab is still allowed.
    w.ClickTab(7);
    EXPECT_EQ(w.control.currentIndex(), 7);
}

TEST(PageControl, HidingTheCurrentTabMovesToAVisibleNeighbour)
{
    struct Case {
        int current;
        std::vector<int> hidden;  // hidden in this order, after the window's own two
        int expected;
    };
    const Case cases[] = {
        {2, {2}, 5},                      // the next visible page after it (3, 4 are hidden)
        {8, {8}, 7},                      // the last: the one before it
        {1, {1, 0}, 2},                   // then hiding another page's tab keeps it
        {0, {0, 1, 2, 5, 6, 7, 8}, 8},    // the last visible page stays when none is left
        {3, {3}, 3},                      // an already hidden current page stays
    };
    for (const Case& c : cases) {
        ExplorePages w;
        w.control.setCurrentIndex(c.current);
        for (int i : c.hidden)
            w.control.setTabVisible(i, false);
        EXPECT_EQ(w.control.currentIndex(), c.expected) << "from " << c.current;
        EXPECT_TRUE(w.control.currentPage()->isVisible());
    }
    // With no visible tab left, the page stays current.
    ExplorePages w;
    for (int i : {0, 1, 2, 5, 6, 7})
        w.control.setTabVisible(i, false);
    ASSERT_EQ(w.control.currentIndex(), 8);
    w.control.setTabVisible(8, false);
    EXPECT_EQ(w.control.currentIndex(), 8);
    EXPECT_TRUE(w.control.findPage("options")->isVisible());
}

}  // namespace
