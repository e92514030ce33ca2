/*
 * Checks the scripted dialog layer: queued answers are taken in the order dialogs ask for them, a
 * dialog with nothing queued gets the cautious answer and is counted as unanswered, and every
 * dialog shown is recorded. A modal dialog is handed to a queued callback. The idle dispatcher
 * keeps calling a handler until it sets done, and drops handlers whose owner is destroyed.
 */
#include "platform/dialogs.h"
#include "platform/ui/idle.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(Dialogs, ScriptedAnswersAndShownTexts)
{
    ui::DialogScript::clear();
    ui::DialogScript::answer(ui::mrYes);
    ui::DialogScript::answerText(QStringLiteral("abc"));
    // The second text answer is a refusal, so the second inputQuery fails and leaves v as the
    // first one set it.
    ui::DialogScript::answerText(QString(), false);
    ui::DialogScript::answerPath(QStringLiteral("/x/y.wav"));
    EXPECT_EQ(ui::messageBox("Replace?", "Q", ui::btnYes | ui::btnNo), ui::mrYes);
    QString v = "old";
    EXPECT_TRUE(ui::inputQuery("New Table", "name", v));
    EXPECT_EQ(v, "abc");
    EXPECT_FALSE(ui::inputQuery("New Table", "name", v));
    EXPECT_EQ(v, "abc");
    EXPECT_EQ(ui::getOpenFileName("Open", "", ""), "/x/y.wav");
    // Nothing queued: the safe answer, and the dialog is counted as unanswered.
    EXPECT_EQ(ui::messageBox("Sure?", "Q", ui::btnYes | ui::btnNo), ui::mrNo);
    EXPECT_EQ(ui::DialogScript::unanswered(), 1);
    // Five dialogs were shown: two message boxes, two input queries and the file chooser.
    EXPECT_EQ(ui::DialogScript::shown().size(), 5);
    EXPECT_EQ(ui::DialogScript::shown()[0].text, "Replace?");
    ui::DialogScript::clear();
}

TEST(Dialogs, ModalDialogIsHandedToTheTest)
{
    ui::DialogScript::clear();
    QDialog d;
    d.setObjectName("someDialog");
    ui::DialogScript::answerModal([](QObject* o) {
        EXPECT_EQ(o->objectName(), "someDialog");
        return int(ui::mrOk);
    });
    EXPECT_EQ(ui::execModal(&d), ui::mrOk);
    // The queued callback answers once; the second call finds nothing queued and gets mrCancel.
    EXPECT_EQ(ui::execModal(&d), ui::mrCancel); // unanswered
    ui::DialogScript::clear();
}

TEST(IdleDispatcher, RunsWhileHandlersAskForMore)
{
    auto& idle = ui::IdleDispatcher::instance();
    QObject owner;
    int steps = 0;
    idle.add(&owner, [&](bool& done) {
        ++steps;
        done = steps >= 5;
    });
    QEventLoop loop;
    // Bounds the loop at two seconds should the handler stop being called.
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (steps >= 5)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    EXPECT_GE(steps, 5);
    const int before = steps;
    EXPECT_EQ(idle.count(), 1);
    {
        QObject temp;
        idle.add(&temp, [](bool&) {});
        EXPECT_EQ(idle.count(), 2);
    }
    EXPECT_EQ(idle.count(), 1); // removed with its owner
    // The remaining handler runs once more and, with steps already past five, sets done, so
    // runOnce answers false.
    EXPECT_FALSE(idle.runOnce());
    EXPECT_EQ(steps, before + 1);
}

}  // namespace
