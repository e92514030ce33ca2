// Opening a sound while the database server is stopped: the action waits for the server once and
// tells of it in one box; the next action asks the server again, also a press in the open-sound
// dialog the action shows. A sound's comment box never shows another sound's comment, and its
// Save never writes over a stored comment it did not show.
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

#include <QFile>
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
    // The user presses sound 1's "Open Sound", clicks the file in the dialog's list and OK.
    void OpenByClicks(const QString& file)
    {
        ui::DialogScript::answerModal([file](QObject* object) {
            auto& d = *qobject_cast<Topen_sound*>(object);
            d.FormActivate();
            d.setResult(QDialog::Rejected);
            d.show();
            const QFileInfo info(file);
            d.DirectoryListBox1->setDirectory(info.absolutePath());
            const auto items = d.sound_list->findItems(info.fileName(), Qt::MatchExactly);
            EXPECT_EQ(items.size(), 1) << info.fileName().toStdString();
            if (!items.isEmpty()) {
                LeftClickAt(d.sound_list->viewport(),
                            QPointF(d.sound_list->visualItemRect(items.first()).center()));
                Click(d.OKBtn);
            }
            d.hide();
            return d.result() == QDialog::Accepted ? static_cast<int>(ui::mrOk)
                                                   : static_cast<int>(ui::mrCancel);
        });
        Click(w->s1.open_button);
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

TEST_F(StoppedServerOpen, RawFeaturesAnOpeningCouldNotSaveAfterItsDialogAreTold)
{
    // The raw features of each sound opened are saved.
    Click(w->s1.raw_features->item(1));
    ASSERT_EQ(w->s1.raw_features->itemIndex(), 1);
    const QString song = QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav");
    OpenByClicks(song);
    ASSERT_TRUE(w->sound1_loaded);
    const int rows = admin_.scalar("SELECT COUNT(*) FROM raw_features_default").toInt();
    ASSERT_GT(rows, 0);

    // "Open Sound" with the server frozen: its box; in the dialog the song's click tells of the
    // server in a box of its own, and OK opens the song while the server is still frozen. The
    // raw features are not saved, and a box says so.
    server_->freeze();
    ui::DialogScript::clear();
    OpenByClicks(song);
    server_->thaw();
    ASSERT_EQ(w->s1.name->text(), QFileInfo(song).fileName());
    const QStringList boxes = MessagesShown();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.back().startsWith(
        "The raw features of bf_gy6or6_song_16bit_44k.wav could not be saved: "))
        << boxes.join("\n| ").toStdString();
    EXPECT_EQ(admin_.scalar("SELECT COUNT(*) FROM raw_features_default").toInt(), rows);
}

TEST_F(StoppedServerOpen, ACommentThatCouldNotBeReadIsNeitherShownNorWrittenOver)
{
    // Two songs with a comment each in the notebook.
    const QString a = home_->path() + "/bfa_first.wav", b = home_->path() + "/bfa_second.wav";
    for (const QString& copy : {a, b})
        ASSERT_TRUE(QFile::copy(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"),
                                copy));
    admin_.exec("INSERT INTO animal_actions_log (date, time, bird_name, file1, details) VALUES "
                "('2007-06-18', '10:00:00', 'bfa', 'bfa_first.wav', 'said of the first'), "
                "('2007-06-18', '10:00:00', 'bfa', 'bfa_second.wav', 'said of the second')");
    QPlainTextEdit* memo = w->s1.file_comments;
    const struct {
        const char* name;
        bool backBeforeSave;  // the server answers again before Save is pressed
        const char* shownAfterSave;
        const char* lastBox;  // the start of the box Save shows
    } cases[] = {
        {"the server still frozen at Save", false, "and a word of mine",
         "The comments were not saved: "},
        {"the server back before Save", true, "said of the second\nand a word of mine",
         "The notebook already holds a comment on bfa_second.wav that this box did not show"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->thaw();
        OpenByClicks(a);
        ASSERT_EQ(w->s1.name->text(), "bfa_first.wav");
        EXPECT_EQ(memo->toPlainText(), "said of the first");

        // The second song is opened with the server frozen: its comment cannot be read, so the
        // box is empty and says so.
        server_->freeze();
        ui::DialogScript::clear();
        OpenByClicks(b);
        ASSERT_EQ(w->s1.name->text(), "bfa_second.wav");
        EXPECT_FALSE(MessagesShown().isEmpty());
        EXPECT_EQ(memo->toPlainText(), "");
        EXPECT_TRUE(memo->placeholderText().startsWith(
            "The comment on bfa_second.wav could not be read: "))
            << memo->placeholderText().toStdString();

        // The user types a word and presses Save.
        if (c.backBeforeSave)
            server_->thaw();
        QTest::keyClicks(memo, QStringLiteral("and a word of mine"));
        ui::DialogScript::clear();
        Click(w->t1.save_comments);
        const QStringList boxes = MessagesShown();
        ASSERT_EQ(boxes.size(), 1) << boxes.join("\n| ").toStdString();
        EXPECT_TRUE(boxes[0].startsWith(QLatin1String(c.lastBox))) << boxes[0].toStdString();
        EXPECT_EQ(memo->toPlainText(), QLatin1String(c.shownAfterSave));

        // Nothing was written over: each song keeps its own comment.
        server_->thaw();
        EXPECT_EQ(StoredComment("bfa_second.wav").toString(), "said of the second");
        EXPECT_EQ(StoredComment("bfa_first.wav").toString(), "said of the first");

        // The box now shows the stored comment: the next Save stores what it shows.
        if (c.backBeforeSave) {
            ui::DialogScript::clear();
            Click(w->t1.save_comments);
            EXPECT_TRUE(MessagesShown().isEmpty()) << MessagesShown().join("\n| ").toStdString();
            EXPECT_EQ(StoredComment("bfa_second.wav").toString(),
                      "said of the second\nand a word of mine");
            admin_.exec("UPDATE animal_actions_log SET details='said of the second' WHERE "
                        "file1='bfa_second.wav'");
        }
    }

    // With the server back, the dialog shown again stands on the second song, whose comment its
    // box could not read: it shows the comment as stored now, not the note of the failed read.
    QString shown, note;
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        d.show();
        EXPECT_EQ(QFileInfo(d.sound_list->fileName()).fileName(), "bfa_second.wav");
        shown = d.file_comments->toPlainText();
        note = d.file_comments->placeholderText();
        d.hide();
        return static_cast<int>(ui::mrCancel);
    });
    Click(w->s1.open_button);
    EXPECT_EQ(shown, "said of the second");
    EXPECT_EQ(note, "");
}

TEST_F(StoppedServerOpen, TheDialogsSaveWritesOverNoCommentItDidNotShow)
{
    const QString song = home_->path() + "/bfa_song.wav";
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"), song));
    admin_.exec("INSERT INTO animal_actions_log (date, time, bird_name, file1, details) VALUES "
                "('2007-06-18', '10:00:00', 'bfa', 'bfa_song.wav', 'said before')");
    // The song is clicked in the dialog while the server is frozen; the server answers again,
    // and the user types a word and presses "Save comments".
    QString emptyText, shownAfterSave;
    QStringList boxes;
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        d.FormActivate();
        d.show();
        d.DirectoryListBox1->setDirectory(home_->path());
        const auto items = d.sound_list->findItems("bfa_song.wav", Qt::MatchExactly);
        EXPECT_EQ(items.size(), 1);
        if (!items.isEmpty()) {
            server_->freeze();
            LeftClickAt(d.sound_list->viewport(),
                        QPointF(d.sound_list->visualItemRect(items.first()).center()));
            emptyText = d.file_comments->toPlainText() + "|" + d.file_comments->placeholderText();
            server_->thaw();
            QTest::keyClicks(d.file_comments, QStringLiteral("and more"));
            ui::DialogScript::clear();
            Click(d.save_comments);
            boxes = MessagesShown();
            shownAfterSave = d.file_comments->toPlainText();
        }
        d.hide();
        return static_cast<int>(ui::mrCancel);
    });
    Click(w->s1.open_button);
    EXPECT_TRUE(emptyText.startsWith("|The comment on bfa_song.wav could not be read: "))
        << emptyText.toStdString();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n| ").toStdString();
    EXPECT_TRUE(boxes[0].startsWith(
        "The notebook already holds a comment on bfa_song.wav that this box did not show"))
        << boxes[0].toStdString();
    EXPECT_EQ(shownAfterSave, "said before\nand more");
    EXPECT_EQ(StoredComment("bfa_song.wav").toString(), "said before");
}

}  // namespace
