// The open-sound dialog's paging proposal and comments, and the animal a sound file belongs to
// with the tables the exploration window then uses.
#include "explore_fixture.h"
#include "engine/wav_builder.h"
#include "explore/exploration_store.h"
#include "platform/ui/mediaplayer.h"
#include "support/left_click.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>

namespace {

using platform::db::quoteText;

class DialogTest : public ExploreWindowTest {
protected:
    void BeforeOpening() override { seed(1, "input_folder", QStringLiteral(VIRELLE_TEST_DATA)); }
};

TEST_F(DialogTest, PagingFollowsTheThresholdAndTheRow)
{
    Choice c;
    c.file = Song44k();
    c.ok = false;
    QList<int> proposed;
    c.look = [&](Topen_sound& d) { proposed << d.pagination->itemIndex() << option->pagination1; };

    // Nine seconds reach a threshold of 7: the row's choice, "page by page".
    seed(1, "pagination", "1");
    open(1, c);
    // Above the file's length the dialog proposes the whole file.
    w->dialog->paginate_tb->setValue(12);
    EXPECT_EQ(setting(1, "pagination_thresh"), "12");
    seed(1, "pagination_thresh", "12");
    open(1, c);
    // A row whose choice is no number leaves the radio as it stands (and the flag follows it).
    seed(1, "pagination_thresh", "7");
    admin().exec("ALTER TABLE settings MODIFY pagination varchar(8) NOT NULL default '0'");
    seed(1, "pagination", "both");
    open(1, c);
    EXPECT_EQ(proposed, (QList<int>{1, 1, 0, 0, 0, 0}));
}

TEST_F(DialogTest, ShowsNoRateBeforeAFileIsClicked)
{
    openWhole(1, Song44k());
    ASSERT_EQ(w->dialog->sampling->text(), "44100");
    ASSERT_FALSE(w->dialog->Image1->Picture().isNull());
    // Shown again (for sound 2): the rate and picture of the file clicked last time are not this
    // showing's.
    QString title, rate, seconds;
    bool preview_empty = false;
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        d.FormActivate();
        title = d.windowTitle();
        rate = d.sampling->text();
        seconds = d.duration->text();
        preview_empty = d.Image1->Picture().isNull();  // as a fresh dialog's
        d.reject();
        return static_cast<int>(ui::mrCancel);
    });
    w->s2.open_button->click();
    EXPECT_EQ(title, "Dialog");  // the stock caption the dialog form keeps
    EXPECT_EQ(rate, "-");
    EXPECT_EQ(seconds, "0");
    EXPECT_TRUE(preview_empty);
}

TEST_F(DialogTest, CommentsOfASelectedFile)
{
    Topen_sound& d = *w->dialog;
    d.FormActivate();
    d.DirectoryListBox1->setDirectory(QStringLiteral(VIRELLE_TEST_DATA));
    // Nothing selected: nothing to save the comments of.
    EXPECT_FALSE(d.save_comments->isEnabled());
    const auto items = d.sound_list->findItems("bf_gy6or6_song_16bit_32k.wav", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    d.sound_list->setCurrentItem(items.first());
    d.sound_listClick();
    EXPECT_TRUE(d.save_comments->isEnabled());
    d.file_comments->setPlainText("quiet it's \"fine\"");
    d.save_comments->click();
    EXPECT_EQ(admin().scalar("SELECT bird_name FROM animal_actions_log WHERE "
                             "file1='bf_gy6or6_song_16bit_32k.wav'").toString(), "bf");
    d.file_comments->setPlainText("louder");
    d.save_comments->click();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM animal_actions_log").toInt(), 1);
    // A comment its column cannot hold whole is refused, and the stored one stays.
    ui::DialogScript::clear();
    d.file_comments->setPlainText(QString(81, 'x'));
    d.save_comments->click();
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(admin().scalar("SELECT details FROM animal_actions_log").toString(), "louder");
    // Clicking the file again shows its comments.
    d.file_comments->clear();
    d.sound_listClick();
    EXPECT_EQ(d.file_comments->toPlainText(), "louder");
}

// A notebook table an older version made latin1 cannot hold Cyrillic: the dialog's "Save
// comments" refuses such a comment with a word naming the set and the letters, and the comment
// stored before stays as it was (never "?????").
TEST_F(DialogTest, ACommentTheNotebookCannotHoldIsRefusedWithAWord)
{
    admin().exec("ALTER TABLE animal_actions_log CONVERT TO CHARACTER SET latin1");
    Topen_sound& d = *w->dialog;
    d.FormActivate();
    d.DirectoryListBox1->setDirectory(QStringLiteral(VIRELLE_TEST_DATA));
    const auto items = d.sound_list->findItems("bf_gy6or6_song_16bit_32k.wav", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    d.sound_list->setCurrentItem(items.first());
    d.sound_listClick();
    d.file_comments->insertPlainText(QString::fromUtf8("Müller's bird"));
    d.save_comments->click();
    ui::DialogScript::clear();
    d.file_comments->clear();
    d.file_comments->insertPlainText(QString::fromUtf8("пение хорошее"));
    d.save_comments->click();
    EXPECT_EQ(messages(),
              QStringList{QString::fromUtf8(
                  "The comments were not saved: The comment \"пение хорошее\" has letters that "
                  "its column's character set latin1 cannot hold: п е н и х о р ш.")});
    EXPECT_EQ(admin().scalar("SELECT GROUP_CONCAT(details) FROM animal_actions_log").toString(),
              QString::fromUtf8("Müller's bird"));
}

// Files whose names differ only in letter case or accents are different files: each keeps and
// shows its own notebook comment, in the dialog, in the window that opens it, and after the
// window's Save of one of them.
TEST_F(DialogTest, FilesDifferingInCaseOrAccentsKeepTheirOwnComments)
{
    QTemporaryDir dir;
    const QString excerpt = wavtest::FirstPart(Song44k(), 300, dir.path());
    ASSERT_FALSE(excerpt.isEmpty());
    const QString folder = dir.filePath("pairs");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList names = {"Song_1.wav",  "song_1.wav",
                               "Amsel_e.wav", QString::fromUtf8("Amsel_\xC3\xA9.wav"),
                               "Muller.wav",  QString::fromUtf8("M\xC3\xBCller.wav")};
    for (const QString& name : names)
        ASSERT_TRUE(QFile::copy(excerpt, folder + "/" + name)) << name.toStdString();

    Topen_sound& d = *w->dialog;
    d.FormActivate();
    d.DirectoryListBox1->setDirectory(folder);
    auto select = [&](const QString& name) {
        const auto items = d.sound_list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        d.sound_list->setCurrentItem(items.first());
        d.sound_listClick();
    };
    for (const QString& name : names) {
        select(name);
        EXPECT_TRUE(d.file_comments->toPlainText().isEmpty()) << name.toStdString();
        d.file_comments->setPlainText("said of " + name);
        d.save_comments->click();
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM animal_actions_log").toInt(), 6);
    for (const QString& name : names) {
        select(name);
        EXPECT_EQ(d.file_comments->toPlainText(), "said of " + name);
    }

    for (const QString& name : names) {
        openWhole(1, folder + "/" + name);
        ASSERT_EQ(w->s1.name->text(), name);
        EXPECT_EQ(w->s1.file_comments->toPlainText(), "said of " + name);
    }
    // The window's Save changes the open file's entry only (the last one, "Müller.wav").
    w->s1.file_comments->setPlainText("changed in the window");
    w->t1.save_comments->click();
    EXPECT_EQ(admin()
                  .scalar("SELECT GROUP_CONCAT(details ORDER BY session_ID SEPARATOR '|') FROM "
                          "animal_actions_log")
                  .toString(),
              "said of Song_1.wav|said of song_1.wav|said of Amsel_e.wav|said of " + names[3]
                  + "|said of Muller.wav|changed in the window");
}

// A file the reader refuses is named so in the yellow label with the reader's reason, which
// reads whole at the dialog's size; a move to a folder where no file is selected clears it.
TEST_F(DialogTest, AnUnreadableFileIsToldWithTheReadersReason)
{
    using namespace wavtest;
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    const QByteArray second(8820, '\0');  // a second of zeros at 16 bits, mono
    struct Kind {
        const char* file;
        QByteArray bytes;
        QString reason;
    };
    const Kind kinds[] = {
        {"eight_bit.wav", riff(chunk("fmt ", fmtBody(1, 1, 44100, 8)) + chunk("data", second)),
         "The wave file holds 8-bit samples; only 16-bit PCM sound can be read."},
        {"twenty_four_bit.wav",
         riff(chunk("fmt ", fmtBody(1, 1, 44100, 24)) + chunk("data", second)),
         "The wave file holds 24-bit samples; only 16-bit PCM sound can be read."},
        {"float.wav", riff(chunk("fmt ", fmtBody(3, 1, 44100, 32)) + chunk("data", second)),
         "The wave file holds floating-point samples; only 16-bit PCM sound can be read."},
        {"notes.wav", QByteArray("08:15 first song of the day, two bouts\n"),
         "The file is not a wave file (no RIFF/WAVE header)."},
        {"three_channels.wav",
         riff(chunk("fmt ", fmtBody(1, 3, 44100, 16)) + chunk("data", second + second.left(2))),
         "The wave file has 3 channels; only mono and stereo files can be read."},
    };
    for (const Kind& k : kinds)
        ASSERT_TRUE(writeFile(dir.filePath(k.file), k.bytes));

    struct Seen {
        bool shown = false;
        QString text, tooltip;
        bool whole = false, clear = false, ok = true;
    };
    QList<Seen> seen;
    bool cleared = false;
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        d.FormActivate();
        d.DirectoryListBox1->setDirectory(dir.path());
        QLabel* label = d.invalid;
        for (const Kind& k : kinds) {
            const auto items = d.sound_list->findItems(k.file, Qt::MatchExactly);
            if (items.size() != 1)
                break;
            d.sound_list->setCurrentItem(items.first());
            emit d.sound_list->itemClicked(items.first());
            Seen s;
            s.shown = !label->isHidden();
            s.text = label->text();
            s.tooltip = label->toolTip();
            // Its lines stand whole in the label's room, and no control shown lies under it.
            const QRect room = label->contentsRect();
            const QRect needed = label->fontMetrics().boundingRect(
                QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, s.text);
            s.whole = label->wordWrap() && needed.width() <= room.width()
                      && needed.height() <= room.height()
                      && d.rect().contains(label->geometry());
            s.clear = true;
            for (QWidget* other : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (other != label && !other->isHidden()
                    && other->geometry().intersects(label->geometry()))
                    s.clear = false;
            s.ok = d.OKBtn->isEnabled();
            seen << s;
        }
        // The user opens another folder; no file is selected there.
        for (int i = 0; i < d.DirectoryListBox1->count(); ++i) {
            QListWidgetItem* item = d.DirectoryListBox1->item(i);
            if (item->text().trimmed() == "elsewhere")
                emit d.DirectoryListBox1->itemActivated(item);
        }
        cleared = d.DirectoryListBox1->directory() == dir.filePath("elsewhere")
                  && d.sound_list->fileName().isEmpty() && d.invalid->isHidden()
                  && d.too_long->isHidden();
        d.reject();
        return static_cast<int>(ui::mrCancel);
    });
    w->s1.open_button->click();

    ASSERT_EQ(seen.size(), std::size(kinds));
    for (int i = 0; i < seen.size(); ++i) {
        const Kind& k = kinds[i];
        const Seen& s = seen[i];
        SCOPED_TRACE(k.file);
        EXPECT_TRUE(s.shown);
        EXPECT_EQ(s.text, QString(15, ' ') + "Cannot open wave file\n" + k.reason);
        EXPECT_TRUE(s.tooltip.startsWith(k.reason)) << s.tooltip.toStdString();
        EXPECT_TRUE(s.whole);
        EXPECT_TRUE(s.clear);
        EXPECT_FALSE(s.ok);
    }
    EXPECT_TRUE(cleared);
}

// "Search file" can choose any file. A wave file elsewhere is previewed as if clicked in the
// list; a file the list does not show (its name does not end in .wav, or it is hidden) is refused
// with its reason, and the file clicked before is no longer offered.
TEST_F(DialogTest, SearchFileTakesAWaveFileAndTellsWhyAnyOtherIsRefused)
{
    QTemporaryDir dir;
    const QString song = dir.filePath("found.wav");
    const QString renamed = dir.filePath("song.wave");
    const QString notes = dir.filePath("notes.txt");
    const QString recording = dir.filePath("channel_1.lvd");
    const QString hidden = dir.filePath(".take_2.wav");
    // A wave file given a .lvd name: the reader tells what it holds, and which name opens it.
    const QString wave_lvd = dir.filePath("channel_2.lvd");
    ASSERT_TRUE(QFile::copy(Song44k(), song));
    ASSERT_TRUE(QFile::copy(Song44k(), wave_lvd));
    ASSERT_TRUE(QFile::copy(Song44k(), renamed));
    ASSERT_TRUE(wavtest::writeFile(notes, QByteArray("08:15 first song of the day\n")));
    // A .lvd recording the reader reads well, and a wave file the list leaves out as hidden:
    // for neither would a name ending in .wav help.
    ASSERT_TRUE(wavtest::writeFile(recording, wavtest::lvd(44100, 1, std::vector<int16_t>(44100))));
    ASSERT_TRUE(QFile::copy(Song44k(), hidden));

    struct Case {
        QString chosen;
        bool ok;
        QString label;  // empty: hidden
    };
    const Case cases[] = {
        {song, true, {}},
        {notes, false,
         QString(15, ' ') + "Cannot open wave file\nThe file is not a wave file (no RIFF/WAVE header)."},
        {song, true, {}},
        {renamed, false,
         QString(15, ' ') + "Cannot open wave file\nOnly files whose names end in .wav are listed "
                            "and opened; rename the file to open it."},
        {song, true, {}},
        {recording, false,
         QString(15, ' ') + "Cannot open wave file\nOnly files whose names end in .wav are listed "
                            "and opened; a .lvd recording is not opened here."},
        {wave_lvd, false,
         QString(15, ' ') + "Cannot open wave file\nNot a .lvd recording: it holds a wave header; "
                            "name it .wav to open it."},
        {hidden, false,
         QString(15, ' ') + "Cannot open wave file\nHidden files are not listed or opened; rename "
                            "the file so that its name does not begin with a dot to open it."},
    };
    struct Seen {
        bool ok = false, comments = false;
        QString label, duration, selected;
    };
    QList<Seen> seen;
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        d.FormActivate();
        for (const Case& c : cases) {
            ui::DialogScript::answerPath(c.chosen);
            d.BitBtn1->click();
            Seen s;
            s.ok = d.OKBtn->isEnabled();
            s.comments = d.save_comments->isEnabled();
            s.label = d.invalid->isHidden() ? QString() : d.invalid->text();
            s.duration = d.duration->text();
            s.selected = d.sound_list->fileName();
            seen << s;
        }
        d.reject();
        return static_cast<int>(ui::mrCancel);
    });
    w->s1.open_button->click();

    ASSERT_EQ(seen.size(), std::size(cases));
    for (int i = 0; i < seen.size(); ++i) {
        const Case& c = cases[i];
        const Seen& s = seen[i];
        SCOPED_TRACE(c.chosen.toStdString());
        EXPECT_EQ(s.ok, c.ok);
        EXPECT_EQ(s.comments, c.ok);
        EXPECT_EQ(s.label, c.label);
        EXPECT_EQ(s.duration, c.ok ? "9" : "0");
        EXPECT_EQ(s.selected, c.ok ? song : QString());
    }
}

// With "enable playbacks" ticked a clicked file is loaded for playing; a file refused after it,
// chosen with "Search file" or clicked in the list, leaves none loaded: the play button never
// plays the file chosen before under a refusal.
// A file whose name is not UTF-8 text (written by a recorder on another system) cannot be opened
// under its name: the dialog's list and the similarity batch's list leave it out and say so,
// naming it with the bytes that are no text as "\xNN".
TEST_F(DialogTest, AFileWhoseNameIsNotTextIsNotOfferedAndTheListsSayWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    ASSERT_TRUE(QFile::copy(Song44k(), dir.filePath("s_June_18_2007_08_00_01.wav")));
    const QByteArray odd =
        QFile::encodeName(dir.path()) + "/s_Zaunk\xf6nig_June_18_2007_08_00_00.wav";
    std::FILE* f = std::fopen(odd.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF", f);
    ASSERT_EQ(std::fclose(f), 0);
    const QString why = "s_Zaunk\\xf6nig_June_18_2007_08_00_00.wav is not offered: its name is "
                        "not UTF-8 text, so it cannot be opened under its name. Rename it to "
                        "open it.";

    struct Seen {
        QStringList offered;
        bool shown = false, whole = false, clear = false, hidden_elsewhere = false;
        QString said;
    } seen;
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        d.FormActivate();
        d.DirectoryListBox1->setDirectory(dir.path());
        for (int i = 0; i < d.sound_list->count(); ++i)
            seen.offered << d.sound_list->item(i)->text();
        QLabel* label = d.unlisted_files;
        seen.shown = !label->isHidden();
        seen.said = label->toolTip();
        // The label shows the whole text within its room, and no control shown lies under it.
        const QRect room = label->contentsRect();
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label->text());
        seen.whole = QString(label->text()).remove(QChar(0x200b)) == seen.said
                     && needed.width() <= room.width() && needed.height() <= room.height();
        seen.clear = true;
        for (QWidget* other : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != label && !other->isHidden()
                && other->geometry().intersects(label->geometry()))
                seen.clear = false;
        d.DirectoryListBox1->setDirectory(dir.filePath("elsewhere"));
        seen.hidden_elsewhere = label->isHidden() && d.sound_list->height() == 180;
        d.reject();
        return static_cast<int>(ui::mrCancel);
    });
    w->s1.open_button->click();
    EXPECT_EQ(seen.offered, QStringList{"s_June_18_2007_08_00_01.wav"});
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.said, why);
    EXPECT_TRUE(seen.whole);
    EXPECT_TRUE(seen.clear);
    EXPECT_TRUE(seen.hidden_elsewhere);

    // The similarity batch's list of the same folder.
    w->display->setCurrentPage(w->simlilarity_batch);
    w->DirectoryListBox1->setDirectory(dir.path());
    ASSERT_EQ(w->soundList->count(), 1);
    EXPECT_EQ(w->soundList->item(0)->text(), "s_June_18_2007_08_00_01.wav");
    EXPECT_FALSE(w->unlisted_files->isHidden());
    EXPECT_EQ(w->unlisted_files->toolTip(), why);
    EXPECT_EQ(QString(w->unlisted_files->text()).remove(QChar(0x200b)), why);
}

TEST_F(DialogTest, ARefusedFileLeavesNoEarlierFileLoadedForPlayback)
{
    QTemporaryDir dir;
    const QString song = dir.filePath("found.wav");
    const QString notes = dir.filePath("notes.txt");
    const QString broken = dir.filePath("broken.wav");
    ASSERT_TRUE(QFile::copy(Song44k(), song));
    ASSERT_TRUE(wavtest::writeFile(notes, QByteArray("08:15 first song of the day\n")));
    ASSERT_TRUE(wavtest::writeFile(broken, QByteArray("RIFF")));

    QList<bool> loaded, refused;
    QList<QString> labels;
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        d.FormActivate();
        d.play->setOutputProbe([] { return true; });  // a machine with an audio output
        d.playbacks->click();
        auto search = [&](const QString& file) {
            ui::DialogScript::answerPath(file);
            d.BitBtn1->click();
        };
        auto click = [&](const QString& name) {
            const auto items = d.sound_list->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            d.sound_list->setCurrentItem(items.first());
            emit d.sound_list->itemClicked(items.first());
        };
        auto look = [&](QList<bool>& into) {
            into << (d.play->isOpen() && d.play->fileName() == song);
            labels << (d.invalid->isHidden() ? QString() : d.invalid->text().section('\n', 0, 0));
        };
        search(song);
        look(loaded);
        search(notes);
        look(refused);
        click("found.wav");
        look(loaded);
        click("broken.wav");
        look(refused);
        d.reject();
        return static_cast<int>(ui::mrCancel);
    });
    w->s1.open_button->click();

    const QString cannot = QString(15, ' ') + "Cannot open wave file";
    EXPECT_EQ(labels, (QList<QString>{{}, cannot, {}, cannot}));
    EXPECT_EQ(loaded, (QList<bool>{true, true}));
    EXPECT_EQ(refused, (QList<bool>{false, false}));
}

// The notebook comment a comment box shows stays with its file: a dialog shown again on another
// file does not show the comment of the file clicked before, and neither the window's Save nor the
// dialog's writes over a comment stored since the box read its own.
class CommentBoxTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const QString& name : {QStringLiteral("bfa_first.wav"), QStringLiteral("bfa_second.wav")}) {
            QFile::remove(home_->path() + "/" + name);
            ASSERT_TRUE(QFile::copy(Song44k(), home_->path() + "/" + name));
        }
    }
    QString path(const char* name) const { return home_->path() + "/" + name; }
    static void press(QWidget* w) { LeftClickAt(w, QPointF(w->width() / 2.0, w->height() / 2.0)); }
    // The user clicks `name` in the dialog's list.
    static void clickFile(Topen_sound& d, const QString& name)
    {
        const auto items = d.sound_list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        LeftClickAt(d.sound_list->viewport(),
                    QPointF(d.sound_list->visualItemRect(items.first()).center()));
    }
    // Presses sound 1's "Open Sound"; `act` is what the user does in the dialog, which is then
    // cancelled.
    void inDialog(const std::function<void(Topen_sound&)>& act)
    {
        ui::DialogScript::answerModal([this, act](QObject* object) {
            auto& d = *qobject_cast<Topen_sound*>(object);
            d.FormActivate();
            d.show();
            d.DirectoryListBox1->setDirectory(home_->path());
            act(d);
            d.hide();
            return static_cast<int>(ui::mrCancel);
        });
        press(w->s1.open_button);
    }
    // The user types `text` at the end of a comment box.
    static void typeAtEnd(QPlainTextEdit* box, const QString& text)
    {
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    }
    QVariant stored(const char* file)
    {
        return admin().scalar(QStringLiteral("SELECT details FROM animal_actions_log WHERE file1=")
                              + quoteText(QLatin1String(file)));
    }
};

TEST_F(CommentBoxTest, TheWindowsSaveKeepsACommentTheDialogStoredMeanwhile)
{
    openWhole(1, path("bfa_first.wav"));
    ASSERT_EQ(w->s1.name->text(), "bfa_first.wav");
    ASSERT_EQ(w->s1.file_comments->toPlainText(), "");

    // In the dialog of the next "Open Sound" the user clicks the open song, types a comment and
    // saves it, then cancels.
    inDialog([](Topen_sound& d) {
        clickFile(d, "bfa_first.wav");
        QTest::keyClicks(d.file_comments, "said in the dialog");
        press(d.save_comments);
    });
    ASSERT_EQ(stored("bfa_first.wav").toString(), "said in the dialog");

    // The window's box still holds what it read at the opening. A comment typed there is saved
    // after the dialog's, not over it.
    ui::DialogScript::clear();
    QTest::keyClicks(w->s1.file_comments, "said in the window");
    press(w->t1.save_comments);
    EXPECT_EQ(stored("bfa_first.wav").toString(), "said in the dialog");
    EXPECT_EQ(w->s1.file_comments->toPlainText(), "said in the dialog\nsaid in the window");
    ASSERT_EQ(messages().size(), 1) << messages().join("|").toStdString();
    EXPECT_TRUE(messages()[0].startsWith("The notebook already holds a comment on bfa_first.wav"))
        << messages()[0].toStdString();
    // The next Save stores the box as it stands, and so does a Save after it.
    press(w->t1.save_comments);
    EXPECT_EQ(stored("bfa_first.wav").toString(), "said in the dialog\nsaid in the window");
    typeAtEnd(w->s1.file_comments, "!");
    press(w->t1.save_comments);
    EXPECT_EQ(stored("bfa_first.wav").toString(), "said in the dialog\nsaid in the window!");
    EXPECT_EQ(messages().size(), 1) << messages().join("|").toStdString();

    // So does the dialog's "Save comments" with a comment that another program stored after the
    // click read the file's.
    QString shown;
    inDialog([&](Topen_sound& d) {
        clickFile(d, "bfa_first.wav");
        admin().exec("UPDATE animal_actions_log SET details='changed elsewhere' WHERE "
                     "file1='bfa_first.wav'");
        typeAtEnd(d.file_comments, " and more");
        press(d.save_comments);
        shown = d.file_comments->toPlainText();
    });
    EXPECT_EQ(stored("bfa_first.wav").toString(), "changed elsewhere");
    EXPECT_EQ(shown, "changed elsewhere\nsaid in the dialog\nsaid in the window! and more");
}

TEST_F(CommentBoxTest, ADialogShownAgainOnAnotherFileDoesNotShowTheCommentOfTheOneClickedBefore)
{
    admin().exec("INSERT INTO animal_actions_log (date, time, bird_name, file1, details) VALUES "
                 "('2007-06-18', '10:00:00', 'bfa', 'bfa_first.wav', 'said of the first')");
    openWhole(1, path("bfa_second.wav"));
    ASSERT_EQ(w->s1.name->text(), "bfa_second.wav");

    // The user clicks the first song in the dialog (its comment shown) and cancels.
    QString shownForTheFirst;
    inDialog([&](Topen_sound& d) {
        clickFile(d, "bfa_first.wav");
        shownForTheFirst = d.file_comments->toPlainText();
    });
    EXPECT_EQ(shownForTheFirst, "said of the first");

    // Shown again, the dialog stands on sound 1's song: the first song's comment is not shown as
    // its, and "Save comments" waits for a click on a file.
    QString current, shown;
    bool saveOffered = true;
    inDialog([&](Topen_sound& d) {
        current = QFileInfo(d.sound_list->fileName()).fileName();
        shown = d.file_comments->toPlainText();
        saveOffered = d.save_comments->isEnabled();
        press(d.save_comments);
    });
    EXPECT_EQ(current, "bfa_second.wav");
    EXPECT_EQ(shown, "");
    EXPECT_FALSE(saveOffered);
    EXPECT_TRUE(stored("bfa_second.wav").isNull()) << stored("bfa_second.wav").toString().toStdString();
    EXPECT_EQ(stored("bfa_first.wav").toString(), "said of the first");

    // Clicked, the second song shows its own comment (none), and the first keeps its own.
    inDialog([&](Topen_sound& d) {
        clickFile(d, "bfa_second.wav");
        shown = d.file_comments->toPlainText();
        saveOffered = d.save_comments->isEnabled();
    });
    EXPECT_EQ(shown, "");
    EXPECT_TRUE(saveOffered);
}

TEST_F(CommentBoxTest, ADialogShownAgainOnTheSameFileShowsItsCommentAsStoredNow)
{
    openWhole(1, path("bfa_second.wav"));
    QString shown;
    inDialog([&](Topen_sound& d) {
        clickFile(d, "bfa_second.wav");
        shown = d.file_comments->toPlainText();
    });
    EXPECT_EQ(shown, "");

    // Another window stores a comment on the song; the dialog shown again shows it, and a text
    // typed there and not saved is still there at the next showing.
    admin().exec("INSERT INTO animal_actions_log (date, time, bird_name, file1, details) VALUES "
                 "('2007-06-18', '10:00:00', 'bfa', 'bfa_second.wav', 'stored elsewhere')");
    inDialog([&](Topen_sound& d) {
        shown = d.file_comments->toPlainText();
        typeAtEnd(d.file_comments, QStringLiteral(", typed here"));
    });
    EXPECT_EQ(shown, "stored elsewhere");
    inDialog([&](Topen_sound& d) { shown = d.file_comments->toPlainText(); });
    EXPECT_EQ(shown, "stored elsewhere, typed here");
    EXPECT_EQ(stored("bfa_second.wav").toString(), "stored elsewhere");
}

// ---------------------------------------------------------------- animals and tables

class AnimalTest : public ExploreWindowTest {
protected:
    // A copy of the 32 kHz song named after the animal, written `age` days after its hatching.
    QString songOf(const QString& name, const QDate& hatched, int age)
    {
        const QString folder = home_->path() + "/animals";
        QDir().mkpath(folder);
        const QString file = folder + "/" + name;
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(Song32k(), file));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(QDateTime(hatched.addDays(age), QTime(12, 0)),
                                  QFileDevice::FileModificationTime));
        return file;
    }
    void addAnimal(const QString& name, const QDate& hatched, const QString& details)
    {
        admin().exec("INSERT INTO animals (bird_name, hatched, details) VALUES (" + quoteText(name)
                     + "," + quoteText(hatched.toString(Qt::ISODate)) + "," + quoteText(details)
                     + ")");
    }
};

TEST_F(AnimalTest, TheAnimalOfTheFileAndItsTables)
{
    const QDate hatched(2010, 3, 1);
    addAnimal("bf1", hatched, "tutored");
    Choice c;
    c.file = songOf("bf1_song.wav", hatched, 40);
    c.paging = 0;
    // Sound 2 uses its own settings row and labels.
    w->display->setCurrentPage(w->Song2);
    open(2, c);
    ASSERT_TRUE(w->sound2_loaded);
    EXPECT_EQ(w->s2.bird_name->text(), "bf1");
    EXPECT_EQ(w->s2.age->text(), "40");
    EXPECT_EQ(w->s2.details->text(), "tutored");
    EXPECT_EQ(setting(2, "syllable_table"), "syll_bf1");
    EXPECT_EQ(setting(1, "syllable_table"), "syll_R0");
    EXPECT_TRUE(tables().contains("syll_bf1"));
    EXPECT_EQ(w->s2.table_name->text(), "syll_bf1");
    EXPECT_EQ(w->s2.RecordsNum->text(), "0");
    EXPECT_EQ(w->s1.table_name->text(), "recs0");
    EXPECT_EQ(option->syllable_table, "syll_bf1");
    EXPECT_EQ(option->bird_ID, "bf1");
    EXPECT_EQ(w->s2.raw_features_edit->text(), "raw_bf1");
    EXPECT_EQ(option->raw_features_table, "raw_bf1");
    EXPECT_EQ(DataForm->file_table_name, "file_table_bf1");
    EXPECT_EQ(DataForm->Records.tableName(), "syll_bf1");
    // The lookup went to the main database by name; the connection stayed where it was.
    EXPECT_EQ(DataForm->MyConnection1.database(), dbName_);
}

TEST_F(AnimalTest, AnAgeOutOfRangeShowsNoAnimal)
{
    const QDate hatched(2010, 3, 1);
    addAnimal("bf2", hatched, "late");
    openWhole(1, songOf("bf2_song.wav", hatched, -3));
    ASSERT_TRUE(w->sound1_loaded);
    for (QLabel* l : {w->s1.bird_name, w->s1.age, w->s1.details})
        EXPECT_EQ(l->text(), "-");
    EXPECT_EQ(option->bird_ID, "bird");
    EXPECT_EQ(setting(1, "syllable_table"), "syll_R0");
}

TEST_F(AnimalTest, ARefusedTableNameIsToldAndTheSoundStillOpens)
{
    const QDate hatched(2010, 3, 1);
    addAnimal("x-1", hatched, "");
    Choice c;
    c.file = songOf("zz1_song.wav", hatched, 10);
    c.paging = 0;
    ui::DialogScript::clear();
    open(1, c);
    ASSERT_TRUE(w->sound1_loaded);
    EXPECT_EQ(w->s1.bird_name->text(), "x-1");
    EXPECT_EQ(messages().size(), 1) << messages().join('|').toStdString();
    EXPECT_TRUE(messages().value(0).contains("x-1"));
    EXPECT_EQ(setting(1, "syllable_table"), "syll_R0");
    EXPECT_FALSE(tables().contains("syll_x-1"));

    // A stored table name that is no name is refused where the tables are chosen.
    seed(1, "syllable_table", "bad name");
    ui::DialogScript::clear();
    w->SelectAnimalTables(false);
    EXPECT_EQ(w->s1.RecordsNum->text(), "NA");
    EXPECT_EQ(messages().size(), 1);
}

}  // namespace
