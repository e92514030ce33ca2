// Speed buttons: groups with at most one button down, groups that allow all up, `down` set
// from code without a click, and clicks that follow the group's rule.
#include "platform/ui/speedbuttons.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A page of feature buttons: three in group 1, one in group 2, one plain button (group 0).
struct FeatureButtons {
    QWidget page;
    ui::SpeedButton* amp = new ui::SpeedButton("Amp", 1, &page);
    ui::SpeedButton* pitch = new ui::SpeedButton("Pitch", 1, &page);
    ui::SpeedButton* fm = new ui::SpeedButton("FM", 1, &page);
    ui::SpeedButton* other = new ui::SpeedButton("DAS", 2, &page);
    ui::SpeedButton* plain = new ui::SpeedButton("Go", 0, &page);
    std::vector<QString> clicks;

    FeatureButtons()
    {
        for (ui::SpeedButton* b : {amp, pitch, fm, other, plain})
            QObject::connect(b, &QAbstractButton::clicked,
                             [this, b] { clicks.push_back(b->text()); });
    }

    QString Down() const
    {
        QString s;
        for (ui::SpeedButton* b : {amp, pitch, fm, other, plain})
            s += b->isDown() ? "1" : "0";
        return s;
    }
};

TEST(SpeedButtons, ClicksFollowTheGroupsRule)
{
    struct Case {
        bool allowAllUp;
        const char* afterSecondClick;  // after a click on Amp, then another on Amp
    };
    for (const Case c : {Case{true, "00010"}, Case{false, "10010"}}) {
        FeatureButtons w;
        w.amp->setAllowAllUp(c.allowAllUp);
        EXPECT_EQ(w.fm->allowAllUp(), c.allowAllUp) << "the whole group takes the setting";
        EXPECT_FALSE(w.other->allowAllUp());

        w.amp->click();
        EXPECT_EQ(w.Down(), "10000");
        w.pitch->click();
        EXPECT_EQ(w.Down(), "01000") << "pressing another raises the one down";
        w.other->click();
        EXPECT_EQ(w.Down(), "01010") << "another group is left alone";
        w.plain->click();
        EXPECT_EQ(w.Down(), "01010") << "a button of group 0 never stays down";

        w.amp->click();
        w.amp->click();
        EXPECT_EQ(w.Down(), c.afterSecondClick) << "allow all up " << c.allowAllUp;
        // Every click runs the handler, also the one that changed nothing.
        EXPECT_EQ(w.clicks, (std::vector<QString>{"Amp", "Pitch", "DAS", "Go", "Amp", "Amp"}));
    }
}

TEST(SpeedButtons, DownFromCodeRunsNoClick)
{
    FeatureButtons w;
    w.amp->setAllowAllUp(true);
    int changes = 0;
    QObject::connect(w.amp, &ui::SpeedButton::downChanged, [&] { ++changes; });

    w.amp->setDown(true);
    w.pitch->setDown(true);
    EXPECT_EQ(w.Down(), "01000");
    EXPECT_EQ(changes, 2) << "Amp went down and came up";
    w.pitch->setDown(false);
    EXPECT_EQ(w.Down(), "00000");
    EXPECT_TRUE(w.clicks.empty());

    // Click() runs the handler as a program's call does, without touching the state.
    w.fm->Click();
    EXPECT_EQ(w.Down(), "00000");
    EXPECT_EQ(w.clicks, (std::vector<QString>{"FM"}));
}

TEST(SpeedButtons, ARefusedStateIsKept)
{
    FeatureButtons w;  // group 1 does not allow all up
    w.fm->setDown(true);
    w.fm->setDown(false);
    EXPECT_TRUE(w.fm->isDown()) << "the down button of such a group cannot be raised";
    w.plain->setDown(true);
    EXPECT_FALSE(w.plain->isDown());
    EXPECT_FALSE(w.plain->isCheckable());

    // Leaving a group raises the button; joining a group with a button down raises the joiner.
    w.other->setDown(true);
    w.other->setGroupIndex(1);
    EXPECT_FALSE(w.other->isDown());
    EXPECT_TRUE(w.fm->isDown());
    w.fm->setGroupIndex(0);
    EXPECT_FALSE(w.fm->isDown());
    w.amp->click();
    EXPECT_EQ(w.Down(), "10000");
}

TEST(SpeedButtons, GroupsBelongToTheirParent)
{
    QWidget page1, page2;
    ui::SpeedButton a("A", 1, &page1), b("B", 1, &page2);
    a.setDown(true);
    b.setDown(true);
    EXPECT_TRUE(a.isDown());
    EXPECT_TRUE(b.isDown());
    EXPECT_TRUE(a.groupButtons().empty());
    ui::SpeedButton c("C", 1, &page1);
    EXPECT_EQ(a.groupButtons(), std::vector<ui::SpeedButton*>{&c});
    c.click();
    EXPECT_FALSE(a.isDown());
    EXPECT_TRUE(b.isDown());
}

}  // namespace
