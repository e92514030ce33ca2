// Opening a sound while the database server is stopped: the action waits for the server once and
// tells of it in one box; the next action asks the server again, also a press in the open-sound
// dialog the action shows.
#include "explore/ui/exploration.h"
#include "processing/option.h"
#include "app/startform.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "platform/ui/qtdialogs.h"
#include "store/dataform.h"
#include "support/left_click.h"
#include "support/open_sound_answer.h"
#include "support/own_server.h"
#include "support/real_box.h"
#include "support/scoped_env.h"
#include "support/testdb.h"

#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kTimeout = 2;  // seconds

QStringList MessagesShown()
{
    QStringList texts;
    for (const ui::Shown& s : ui::DialogScript::shown())
        if (s.kind == QLatin1String("message"))
            texts << s.text;
    return texts;
}

class StoppedServerOpen : public OwnDatabaseTest {
protected:
    void SetUp() override
    {
        OwnDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        ui::DialogScript::clear();
        testdb::writeProperties(home_->path(), database_);
        socket_ = std::make_unique<ScopedEnv>("VIRELLE_DB_SOCKET",
                                              QFile::encodeName(server_->server(0).socket));
        timeout_ = std::make_unique<ScopedEnv>("VIRELLE_DB_TIMEOUT", QByteArray::number(kTimeout));
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
        StartForm->single->click();
        w = Form1;
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        if (!server_ || !server_->problem().isEmpty())
            return;
        server_->thaw();
        delete w;
        DestroyStartupObjects();
        timeout_.reset();
        socket_.reset();
        OwnDatabaseTest::TearDown();
    }
    // The user presses sound 1's "Open Sound" and opens the song as a whole.
    void OpenSongByHand(const QString& file = QStringLiteral(VIRELLE_TEST_DATA
                                                             "/bf_gy6or6_song_16bit_44k.wav"))
    {
        AnswerOpenSoundWith(file);
        Click(w->s1.open_button);
    }
    static void Click(QWidget* button)
    {
        LeftClickAt(button, QPointF(button->width() / 2.0, button->height() / 2.0));
    }
    // The stored notebook comment of a file (null when it has none).
    QVariant StoredComment(const QString& file)
    {
        return admin_.scalar("SELECT details FROM animal_actions_log WHERE file1="
                             + platform::db::quoteText(file));
    }

    std::unique_ptr<ScopedEnv> socket_, timeout_;
    TForm1* w = nullptr;
};

TEST_F(StoppedServerOpen, OneActionAsksTheStoppedServerOnceAndShowsOneBox)
{
    platform::db::Connection& connection = DataForm->MyConnection1;
    ASSERT_TRUE(connection.isOpen());

    // The connection is open when the server stops: its first statement waits and is given up;
    // no later statement of the open connects again.
    server_->freeze();
    int attempts = connection.connectAttempts();
    ui::DialogScript::clear();
    OpenSongByHand();
    EXPECT_EQ(connection.connectAttempts() - attempts, 0);
    QStringList boxes = MessagesShown();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n| ").toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("did not answer within %1 seconds").arg(kTimeout)))
        << boxes[0].toStdString();

    // The next action finds the connection closed: one attempt to connect, which the stopped
    // server holds for the connect timeout, and again one box.
    attempts = connection.connectAttempts();
    ui::DialogScript::clear();
    OpenSongByHand();
    EXPECT_EQ(connection.connectAttempts() - attempts, 1);
    boxes = MessagesShown();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n| ").toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("could not be made again")))
        << boxes[0].toStdString();

    // Once the server goes on, the next action connects again and opens the sound without a box.
    server_->thaw();
    attempts = connection.connectAttempts();
    ui::DialogScript::clear();
    OpenSongByHand();
    EXPECT_EQ(connection.connectAttempts() - attempts, 1);
    EXPECT_TRUE(MessagesShown().isEmpty()) << MessagesShown().join("\n| ").toStdString();
    EXPECT_TRUE(connection.isOpen());
    EXPECT_TRUE(w->sound1_loaded);
}

TEST_F(StoppedServerOpen, EachPressInTheOpenDialogIsAnActionOfItsOwn)
{
    // The server stops while the open-sound dialog is open, and the user acts again inside it:
    // a click on a file, then "Save comments", then OK. Each press asks the stopped server once
    // and tells its own failure in a box; the click on a box's button is part of the action
    // that showed it, so the rest of the open after it does not wait for the server again.
    platform::db::Connection& connection = DataForm->MyConnection1;
    ASSERT_TRUE(connection.isOpen());
    int attempts = 0;
    ui::DialogScript::clear();
    ui::installQtDialogs();

    const QFileInfo song(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"));
    int attemptsAfterFile = -1, attemptsAfterSave = -1;
    QStringList boxesAfterFile, boxesAfterSave;
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        d.FormActivate();
        d.show();
        d.DirectoryListBox1->setDirectory(song.absolutePath());
        const auto items = d.sound_list->findItems(song.fileName(), Qt::MatchExactly);
        EXPECT_FALSE(items.isEmpty()) << "the dialog's list offers " << song.fileName().toStdString();
        if (items.isEmpty()) {
            d.hide();
            return static_cast<int>(ui::mrCancel);
        }
        server_->freeze();
        attempts = connection.connectAttempts();
        LeftClickAt(d.sound_list->viewport(),
                    QPointF(d.sound_list->visualItemRect(items.first()).center()));
        attemptsAfterFile = connection.connectAttempts() - attempts;
        boxesAfterFile = MessagesShown();

        LeftClickAt(d.save_comments,
                    QPointF(d.save_comments->width() / 2.0, d.save_comments->height() / 2.0));
        attemptsAfterSave = connection.connectAttempts() - attempts;
        boxesAfterSave = MessagesShown();

        // The open's own box, shown once the dialog has closed, is answered by a real click.
        ui::DialogScript::answerInRealWindow();
        LeftClickAt(d.OKBtn, QPointF(d.OKBtn->width() / 2.0, d.OKBtn->height() / 2.0));
        d.hide();
        return static_cast<int>(ui::mrOk);
    });
    RealBoxClick openBox;
    QPushButton* button = w->s1.open_button;
    LeftClickAt(button, QPointF(button->width() / 2.0, button->height() / 2.0));

    // The file's click: the open connection's statement waits and is given up, one box.
    EXPECT_EQ(attemptsAfterFile, 0);
    ASSERT_EQ(boxesAfterFile.size(), 1) << boxesAfterFile.join("\n| ").toStdString();
    EXPECT_TRUE(boxesAfterFile[0].contains(
        QStringLiteral("did not answer within %1 seconds").arg(kTimeout)))
        << boxesAfterFile[0].toStdString();
    // "Save comments": asked again, once, and its own failure told.
    EXPECT_EQ(attemptsAfterSave, 1);
    ASSERT_EQ(boxesAfterSave.size(), 2) << boxesAfterSave.join("\n| ").toStdString();
    EXPECT_TRUE(boxesAfterSave[1].startsWith(QStringLiteral("The comments were not saved: ")))
        << boxesAfterSave[1].toStdString();
    // OK: the open asks once more and shows one box, answered by a click; nothing after it
    // waits for the server again.
    EXPECT_TRUE(openBox.tookClick());
    EXPECT_EQ(connection.connectAttempts() - attempts, 2);
    const QStringList boxes = MessagesShown();
    EXPECT_EQ(boxes.size(), 3) << boxes.join("\n| ").toStdString();
}

TEST_F(StoppedServerOpen, EachPressInTheDialogOfAnOpeningThatFoundTheServerFrozenAsksItAgain)
{
    // Not the window's first opening: the first statement of the next is the paging threshold's.
    OpenSongByHand();
    ASSERT_TRUE(w->sound1_loaded);
    platform::db::Connection& connection = DataForm->MyConnection1;
    const QFileInfo song(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"));

    // "Open Sound" is pressed with the server frozen. In its dialog the user clicks the song and
    // presses "Save comments" with a comment typed, then again once the server answers.
    server_->freeze();
    ui::DialogScript::clear();
    QStringList boxesBeforeTheDialog, boxesAfterTheFirstSave, boxesAfterTheSecondSave;
    QVariant storedWhileFrozen;
    int attemptsOfTheFirstSave = -1;
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        boxesBeforeTheDialog = MessagesShown();
        d.FormActivate();
        d.show();
        d.DirectoryListBox1->setDirectory(song.absolutePath());
        const auto items = d.sound_list->findItems(song.fileName(), Qt::MatchExactly);
        EXPECT_FALSE(items.isEmpty());
        if (items.isEmpty()) {
            d.hide();
            return static_cast<int>(ui::mrCancel);
        }
        LeftClickAt(d.sound_list->viewport(),
                    QPointF(d.sound_list->visualItemRect(items.first()).center()));
        QTest::keyClicks(d.file_comments, QStringLiteral("sang at dawn"));
        const int attempts = connection.connectAttempts();
        Click(d.save_comments);
        attemptsOfTheFirstSave = connection.connectAttempts() - attempts;
        boxesAfterTheFirstSave = MessagesShown();
        server_->thaw();
        storedWhileFrozen = StoredComment(song.fileName());
        Click(d.save_comments);
        boxesAfterTheSecondSave = MessagesShown();
        d.hide();
        return static_cast<int>(ui::mrCancel);
    });
    Click(w->s1.open_button);

    // The paging threshold's wait is told before the dialog opens.
    EXPECT_EQ(boxesBeforeTheDialog.size(), 1) << boxesBeforeTheDialog.join("\n| ").toStdString();
    EXPECT_TRUE(boxesBeforeTheDialog.value(0).contains(
        QStringLiteral("did not answer within %1 seconds").arg(kTimeout)))
        << boxesBeforeTheDialog.value(0).toStdString();
    // The first "Save comments" asks the server, and says that nothing was saved.
    EXPECT_EQ(attemptsOfTheFirstSave, 1);
    ASSERT_FALSE(boxesAfterTheFirstSave.isEmpty());
    EXPECT_TRUE(boxesAfterTheFirstSave.back().startsWith(
        QStringLiteral("The comments were not saved: ")))
        << boxesAfterTheFirstSave.join("\n| ").toStdString();
    EXPECT_TRUE(storedWhileFrozen.isNull()) << storedWhileFrozen.toString().toStdString();
    // The second, with the server answering, stores the comment without a box.
    EXPECT_EQ(boxesAfterTheSecondSave, boxesAfterTheFirstSave)
        << boxesAfterTheSecondSave.join("\n| ").toStdString();
    EXPECT_EQ(StoredComment(song.fileName()).toString(), QStringLiteral("sang at dawn"));
}

}  // namespace
