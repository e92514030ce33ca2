// A recording that a live channel filed is never taken again as a new recording: no input folder
// is taken that a live channel files into or could file into (its output folder, a day folder
// in it), whether that channel files now, is on "Pause", or belongs to another run of the
// program on another data root; folders are told apart by what the system resolves them to, so
// an output folder typed through a link and ".." is the folder the move reaches. And a folder
// that a settings row cannot keep leaves the row with the folder it held before the edit.
#include "live_fixture.h"
#include "sal_fixture.h"

#include "live/folder_claim.h"
#include "platform/ui/radiogroup.h"

#include <QCoreApplication>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kSharedOutVariable[] = "VIRELLE_TEST_FILED_OUT";
constexpr char kFiling[] = "OTHER RUN FILES DAILY";
constexpr char kOtherModeVariable[] = "VIRELLE_TEST_OTHER_MODE";
constexpr char kOpen[] = "OTHER RUN HOLDS ITS WINDOW OPEN";
constexpr char kClosed[] = "OTHER RUN CLOSED ITS WINDOW";

// What a refusal of an input folder that an open live window files into, or could file into,
// advises: stopping that window does not free it.
const QString kFiledIntoAdvice =
    "A live window holds the folders its channels file into, or could file into, for as long as "
    "it is open, whether it monitors or not: close the other window, or give this channel "
    "another input folder.";

// Types `text` key by key at the cursor of the box `edit`, as a user does (a letter beyond ASCII
// as its key's text).
void TypeOn(QLineEdit* edit, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClicks(edit, QString(c));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

// The same over what the box holds.
void TypeKeyByKey(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    TypeOn(edit, text);
}

// The user clicks the tab of the page that holds `box`, in its window made the active one.
void ShowPageOf(QWidget* box)
{
    QApplication::setActiveWindow(box->window());
    for (QWidget* page = box; page->parentWidget(); page = page->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
        if (!tabs || tabs->indexOf(page) < 0)
            continue;
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
        ASSERT_EQ(tabs->currentWidget(), page);
    }
}

// The user turns from the window of `box` to another window, and back: the box has the focus
// again.
void TurnAwayAndBack(QLineEdit* box, const std::function<void()>& meanwhile = {})
{
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    if (meanwhile)
        meanwhile();
    QApplication::setActiveWindow(box->window());
    ASSERT_TRUE(box->hasFocus());
}

}  // namespace

class FiledAgain : public LiveWindowTest {
protected:
    // Channel 1 files one recording with its raw rows under the folder policy `policy` (0 size,
    // 1 daily), then is paused; answers the folder the recording lies in.
    QString FileOneThenPause(int policy)
    {
        w->folder_choice->setItemIndex(policy);
        w->save[0]->setCurrentIndex(live::kAll);
        Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start",
                "2007-06-18 10:15:00"});
        Start();
        EXPECT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
        TickUntilFiled();
        Tick(3);
        w->stopClick();
        w->save[0]->setCurrentIndex(live::kPause);
        return policy == 1 ? Out(0, kAge) : platform::mapPath(w->chan_out[0]->text());
    }

    // Channel 1's file rows name the files in `folder`, and nothing else was filed.
    void ExpectFiledOnceInto(const QString& folder, const QStringList& files)
    {
        EXPECT_EQ(Files(folder), files);
        EXPECT_EQ(Count("file_table_b1"), files.size());
        for (const QString& name : FileRows("file_table_b1"))
            EXPECT_TRUE(QFile::exists(folder + "/" + name)) << name.toStdString();
        for (const char* other : {"file_table_b2", "syll_b2"})
            EXPECT_EQ(Count(other), 0) << other;
    }

    QStringList FileRows(const QString& table)
    {
        QStringList names;
        QSqlQuery q = admin().run("SELECT file_name FROM " + table);
        while (q.next())
            names << q.value(0).toString().trimmed();
        return names;
    }
};

// Channel 1 filed a recording and is on "Pause"; channel 2 is given, as its input folder, the
// folder that recording lies in: channel 1's output folder under the size policy, its day folder
// under the daily policy. The state line says that monitoring cannot start, and Start agrees: it
// refuses, and the recording is not filed again under channel 2's animal (before, Start took it,
// filed it under bird 2 with the time 0:00:00 read from the program's own name, and bird 1's row
// named a file that was gone).
TEST_F(FiledAgain, TheFolderOfAPausedChannelsRecordingsIsNotAnInputFolder)
{
    for (const int policy : {0, 1}) {
        SCOPED_TRACE(policy == 0 ? "size policy: the output folder" : "daily: the day folder");
        const QString filed = FileOneThenPause(policy);
        const QStringList files = Files(filed);
        ASSERT_EQ(files.size(), 1);
        ExpectFiledOnceInto(filed, files);

        Paste(w->chan_in[1], filed + "/");
        w->save[1]->setCurrentIndex(live::kAll);
        const QString line = w->startup_state->text();
        EXPECT_TRUE(line.startsWith("Monitoring cannot start while the output folder of channel 1 ("))
            << line.toStdString();
        EXPECT_TRUE(line.contains("the input folder of channel 2")) << line.toStdString();

        ui::DialogScript::clear();
        Start();
        EXPECT_FALSE(w->monitoring);
        const QStringList shown = ui::DialogScript::shownTexts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith("Monitoring cannot start:\n\nThe input folder of channel 2 ("
                                        + filed + "/) "))
            << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(policy == 0 ? "is the output folder of channel 1, which files "
                                                    "into it"
                                                  : "lies inside the output folder of channel 1 ("))
            << shown[0].toStdString();
        ExpectFiledOnceInto(filed, files);

        // The next round starts from empty tables and folders.
        admin().exec("DROP TABLE IF EXISTS file_table_b1, syll_b1");
        QDir(platform::mapPath(w->chan_out[0]->text())).removeRecursively();
        Paste(w->chan_in[1], In(0) + "2/");
        w->save[1]->setCurrentIndex(live::kPause);
    }
}

// An output folder typed as "<link>/../in2x": the system follows the link and then goes up from
// its target, so the recordings would land in the "in2x" beside the link's target, which is
// channel 2's input folder. The folders are compared as the system resolves them: the pair is
// told and Start refuses, and no recording is filed under two animals (before, the text's ".."
// cancelled the link, Start filed, and channel 2 filed each recording again under bird 2).
TEST_F(FiledAgain, AnOutputFolderThroughALinkAndDotDotIsTheFolderTheMoveReaches)
{
    const QString root = platform::brxHome();
    ASSERT_TRUE(QDir().mkpath(root + "/room_b/deep/target"));
    ASSERT_TRUE(QDir().mkpath(root + "/room_b/deep/in2x"));
    ASSERT_TRUE(QFile::link(root + "/room_b/deep/target", root + "/lnk"));
    const QString typed = root + "/lnk/../in2x/";
    EXPECT_EQ(live::FolderClaims::FolderKey(typed), root + "/room_b/deep/in2x");

    w->folder_choice->setItemIndex(0);
    for (int ch : {0, 1})
        w->save[ch]->setCurrentIndex(live::kAll);
    Paste(w->chan_out[0], typed);
    Paste(w->chan_in[1], root + "/room_b/deep/in2x/");
    const QString pair = "the output folder of channel 1 (" + typed + ") is the input folder of "
                         "channel 2";
    EXPECT_EQ(w->startup_state->text(), "Monitoring cannot start while " + pair);
    Record({"--channels", "1", "--files", "2", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    ui::DialogScript::clear();
    Start();
    EXPECT_FALSE(w->monitoring);
    ASSERT_EQ(ui::DialogScript::shownTexts().size(), 1);
    EXPECT_TRUE(ui::DialogScript::shownTexts()[0].contains("The" + pair.mid(3)))
        << ui::DialogScript::shownTexts()[0].toStdString();
    EXPECT_EQ(Files(In(0)).size(), 2);
    EXPECT_TRUE(Files(root + "/room_b/deep/in2x").isEmpty());
    for (const char* table : {"file_table_b1", "file_table_b2"})
        EXPECT_EQ(Count(table), 0) << table;
}

// How folders are told apart: each step that exists with its links resolved, ".." after a link
// leaving the link's target, the steps after the first missing one as written.
TEST(FolderKeyTest, AFolderIsWhatTheSystemResolvesItTo)
{
    testdb::ScopedHome home;
    const QString root = QFileInfo(platform::brxHome()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + "/a/b/c"));
    ASSERT_TRUE(QFile::link(root + "/a/b/c", root + "/to_c"));
    const struct {
        QString typed, key;
    } cases[] = {
        {root + "/to_c/../x", root + "/a/b/x"},
        {root + "/to_c/./../../y/", root + "/a/y"},
        {root + "/to_c", root + "/a/b/c"},
        {root + "/to_c/missing/../z", root + "/a/b/c/z"},
        {root + "//a/./b/", root + "/a/b"},
        {"c:\\brx\\to_c\\", root + "/a/b/c"},
        {root + "/a/../../..", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(live::FolderClaims::FolderKey(c.typed), c.key) << c.typed.toStdString();
}

// Whether recordings filed into an output folder land in a folder recordings are taken from:
// the folder itself and every folder inside it (its day folders among them), whatever the policy.
TEST(FolderPairsTest, AnOutputFolderFilesIntoItselfAndEveryFolderInsideIt)
{
    const struct {
        const char* input;
        bool files_into;
    } cases[] = {
        {"/d/out1", true},      {"/d/out1/48", true}, {"/d/out1/48/in", true},
        {"/d/out1/x48", true},  {"/d/out10", false},  {"/d", false},
        {"/d/out", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(live::FilesInto("/d/out1", c.input), c.files_into) << c.input;
    // Under the size policy a channel of animal b1 opens folders beside its output folder.
    EXPECT_TRUE(live::IsQuotaFolderOf("/d", "b1", "/d/b1_6_18_10_15"));
    EXPECT_TRUE(live::IsQuotaFolderOf("/d", "b1", "/d/b1_6_18_10_15/in"));
    EXPECT_FALSE(live::IsQuotaFolderOf("/d", "b1", "/d/b12_6_18_10_15"));
    EXPECT_FALSE(live::IsQuotaFolderOf("/d", "b1", "/d/b1_6_18_10"));
    EXPECT_FALSE(live::IsQuotaFolderOf("/d", "b1", "/d"));
}

// The run of the program that files daily into a folder shared with the test's run: a window in
// a program of its own (this test program started again) on a data root and database of its
// own, monitoring channel 1 whose output folder is the shared one, until its input ends.
class OtherRunFiling : public LiveWindowTest {};

TEST_F(OtherRunFiling, DISABLED_FilesDailyIntoTheSharedFolder)
{
    w->folder_choice->setItemIndex(1);
    Paste(w->chan_out[0], qEnvironmentVariable(kSharedOutVariable));
    w->save[0]->setCurrentIndex(live::kRaw);
    ui::DialogScript::clear();
    Start();
    ASSERT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    std::cout << kFiling << std::endl;
    std::string line;
    std::getline(std::cin, line);
    w->stopClick();
}

// Two runs of the program on two data roots: run A files daily into out_a, so into out_a/48;
// run B's channel 2 is given out_a/48 as its input folder. B refuses to start it, naming A's
// process, and the recording A filed there is not filed again under B's bird 2 (before, each
// run kept its claims under its own data root, and the claim covered out_a itself, not the
// folders filed into under it).
TEST_F(FiledAgain, ADayFolderAnotherRunFilesIntoIsNotAnInputFolder)
{
    const QString shared = platform::brxHome() + "/out_a/";
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kSharedOutVariable, shared);
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=OtherRunFiling.DISABLED_FilesDailyIntoTheSharedFolder",
                 "--gtest_also_run_disabled_tests"});
    QElapsedTimer t;
    t.start();
    QByteArray output;
    while (!output.contains(kFiling) && t.elapsed() < 120000
           && other.state() != QProcess::NotRunning) {
        other.waitForReadyRead(500);
        output += other.readAll();
    }
    ASSERT_TRUE(output.contains(kFiling)) << output.toStdString();

    // A recording run A filed into its day folder.
    Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start", "2007-06-18 10:15:00"});
    const QString day = shared + QString::number(kAge);
    ASSERT_TRUE(QDir().mkpath(day));
    const QStringList recorded = Files(In(0));
    ASSERT_EQ(recorded.size(), 1);
    ASSERT_TRUE(QFile::rename(In(0) + "/" + recorded[0], day + "/" + recorded[0]));

    Paste(w->chan_in[1], day + "/");
    w->save[1]->setCurrentIndex(live::kAll);
    ui::DialogScript::clear();
    Start();
    EXPECT_FALSE(w->monitoring);
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({"Monitoring cannot start:\n\nChannel 2: the input folder " + day
                           + "/ lies inside the output folder "
                           + live::FolderClaims::FolderKey(shared)
                           + QString(" of a live window (process %1) that files into it")
                                 .arg(other.processId())
                           + "\n\n" + kFiledIntoAdvice}));
    EXPECT_EQ(Files(day), recorded);
    EXPECT_EQ(Count("file_table_b2"), 0);

    other.write("\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(60000));
    output += other.readAll();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();

    // Once run A has ended, the folder is free.
    ui::DialogScript::clear();
    Start();
    EXPECT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    w->stopClick();
}

// The run of the program whose window is open while its channel 1, whose output folder is the
// shared one, files nothing: "paused": the window monitors channel 2 and channel 1 is on "Pause"
// (daily policy); "open": the window does not monitor (size policy). It says when its window is
// open, closes the window at the first line it reads, and ends at the second.
class OtherRunOpen : public LiveWindowTest {};

TEST_F(OtherRunOpen, DISABLED_KeepsItsWindowOpen)
{
    const bool paused = qEnvironmentVariable(kOtherModeVariable) == "paused";
    w->folder_choice->setItemIndex(paused ? 1 : 0);
    Paste(w->ID[0], "a1");
    EndEdit(w->ID[0]);
    Paste(w->chan_out[0], qEnvironmentVariable(kSharedOutVariable));
    EndEdit(w->chan_out[0]);
    if (paused) {
        w->save[1]->setCurrentIndex(live::kRaw);
        ui::DialogScript::clear();
        Start();
        ASSERT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
        Tick(3);
    }
    EXPECT_EQ(w->save[0]->currentIndex(), live::kPause);
    std::cout << kOpen << ' ' << w->ID[0]->text().toStdString() << std::endl;
    std::string line;
    std::getline(std::cin, line);
    if (paused)
        w->stopClick();
    EXPECT_TRUE(w->close());
    std::cout << kClosed << std::endl;
    std::getline(std::cin, line);
}

// Two runs of the program on two data roots: run A's window is open and its channel 1 files
// nothing now, though it files, or could file, into the shared folder: it is on "Pause" in a
// window that monitors, or its window does not monitor. Run B is given, as channel 2's input
// folder, a folder channel 1 files into or could file into: its output folder, its day folder,
// and under the size policy a folder it opens beside its output folder. B refuses each at Start,
// naming A's process, and the recording that lies there is not filed again under B's bird 2
// (before, only a channel of a window that monitors and files counted across runs). Once A's
// window is closed, the folder is free.
TEST_F(FiledAgain, AFolderAPausedOrIdleChannelOfAnotherRunFilesIntoIsNotAnInputFolder)
{
    const QString shared = platform::brxHome() + "/out_a/";
    // The folders given to channel 2, below this run's data root ("a1": A's animal), with
    // what the refusal says of each.
    using Inputs = std::vector<std::pair<QString, QString>>;
    const struct {
        const char* mode;
        Inputs inputs;
    } cases[] = {
        {"paused",
         {{"out_a/", "is the output folder "}, {"out_a/48/", "lies inside the output folder "}}},
        {"open",
         {{"out_a/", "is the output folder "},
          {"a1_6_18_10_15/", "opens in " + live::FolderClaims::FolderKey(platform::brxHome())
                                 + " for the animal a1 when its size limit is reached"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kSharedOutVariable, shared);
        env.insert(kOtherModeVariable, c.mode);
        other.setProcessEnvironment(env);
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=OtherRunOpen.DISABLED_KeepsItsWindowOpen",
                     "--gtest_also_run_disabled_tests"});
        const auto waitFor = [&other](QByteArray& output, const char* mark) {
            QElapsedTimer t;
            t.start();
            while (!output.contains(mark) && t.elapsed() < 120000
                   && other.state() != QProcess::NotRunning) {
                other.waitForReadyRead(500);
                output += other.readAll();
            }
            return output.contains(mark);
        };
        QByteArray output;
        ASSERT_TRUE(waitFor(output, kOpen)) << output.toStdString();
        ASSERT_TRUE(output.contains(QByteArray(kOpen) + " a1\n")) << output.toStdString();

        for (const auto& [input, said] : c.inputs) {
            SCOPED_TRACE(input.toStdString());
            const QString folder = platform::brxHome() + "/" + input;
            // A recording lies there, as one A filed.
            Record({"--channels", "1", "--files", "1", "--seconds", "4", "--start",
                    "2007-06-18 10:15:00"});
            ASSERT_TRUE(QDir().mkpath(folder));
            const QStringList recorded = Files(In(0));
            ASSERT_EQ(recorded.size(), 1);
            ASSERT_TRUE(QFile::rename(In(0) + "/" + recorded[0], folder + recorded[0]));
            const QStringList there = Files(folder);

            w->save[1]->setCurrentIndex(live::kAll);
            Paste(w->chan_in[1], folder);
            // The state line says what Start says.
            const QString line_head = "Monitoring cannot start: Channel 2: the input folder "
                                      + folder + " ";
            EXPECT_TRUE(w->startup_state->text().startsWith(line_head))
                << w->startup_state->text().toStdString();
            const QString line = w->startup_state->text();
            // So does the box of the folder button, the folder picked.
            ui::DialogScript::clear();
            ui::DialogScript::answerPath(folder + "not relevant");
            w->input[1]->click();
            // The file dialog, then the box.
            const QStringList picked = ui::DialogScript::shownTexts();
            ASSERT_EQ(picked.size(), 2) << picked.join("\n----\n").toStdString();
            EXPECT_TRUE(picked[1].startsWith("Monitoring cannot start:\n\n"
                                             + line.mid(line.indexOf("Channel 2: "))))
                << picked[1].toStdString();
            ui::DialogScript::clear();
            Start();
            EXPECT_FALSE(w->monitoring);
            const QStringList shown = ui::DialogScript::shownTexts();
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].contains(line.mid(line.indexOf("Channel 2: "))))
                << shown[0].toStdString() << "\n" << line.toStdString();
            EXPECT_TRUE(shown[0].startsWith("Monitoring cannot start:\n\nChannel 2: the input "
                                            "folder " + folder + " "))
                << shown[0].toStdString();
            EXPECT_TRUE(shown[0].contains(QString(" a live window (process %1) ")
                                              .arg(other.processId())))
                << shown[0].toStdString();
            EXPECT_TRUE(shown[0].contains(said)) << shown[0].toStdString();
            // Stopping A would not free it (a paused A monitors, an idle one does not).
            EXPECT_TRUE(shown[0].endsWith("\n\n" + kFiledIntoAdvice)) << shown[0].toStdString();
            EXPECT_EQ(Files(folder), there);
            EXPECT_EQ(Count("file_table_b2"), 0);
            w->save[1]->setCurrentIndex(live::kPause);
        }

        // A closes its window: its channels' folders are free, while A still runs; the state
        // line follows at its next look.
        w->save[1]->setCurrentIndex(live::kAll);
        Paste(w->chan_in[1], platform::brxHome() + "/" + c.inputs.back().first);
        EXPECT_TRUE(w->startup_state->text().startsWith("Monitoring cannot start: Channel 2: "))
            << w->startup_state->text().toStdString();
        other.write("\n");
        ASSERT_TRUE(waitFor(output, kClosed)) << output.toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(!w->startup_state->text().startsWith("Monitoring cannot start"),
                                 3 * Tsound_live::kOtherRunsLookMs);
        ui::DialogScript::clear();
        Start();
        EXPECT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
        w->stopClick();
        w->save[1]->setCurrentIndex(live::kPause);

        other.write("\n");
        other.closeWriteChannel();
        ASSERT_TRUE(other.waitForFinished(60000));
        output += other.readAll();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
        for (const auto& input : c.inputs)
            QDir(platform::brxHome() + "/" + input.first).removeRecursively();
    }
}

// Every open live window claims the output folders of its channels, whether they file or not,
// from its opening until it closes: a folder typed anew is claimed once its edit ends, and the
// one it replaces is free then; while it is typed, the folder before the edit stays claimed and
// no prefix of the new one ("/", "/tmp") is claimed at all, so no other run's input folder is
// refused by a folder nobody chose, also while the user has turned to another window (the
// other run's, say) in the middle of typing: that ends no edit (before, it claimed the prefix). The window with slave channels claims its master's and its
// slaves' too. No descriptor of those claims is handed to a program the window starts (each is
// closed on exec).
TEST_F(LiveWindowTest, AnOpenWindowClaimsItsChannelsOutputFoldersUntilItCloses)
{
    const auto refusal = [](const QString& folder) {
        live::FolderClaims probe;
        return probe.Claim(folder);
    };
    const auto heldAsOutput = [&refusal](const QString& folder) {
        return refusal(folder).contains("is the output folder of a live window of this program");
    };
    const QString first = platform::mapPath(w->chan_out[0]->text());
    EXPECT_TRUE(heldAsOutput(first));
    EXPECT_TRUE(heldAsOutput(platform::mapPath(w->chan_out[7]->text())));

    const QString typed = platform::brxHome() + "/out_typed/";
    // Another folder, as another run's input folder, while the prefixes are typed.
    const QString elsewhere = platform::brxHome() + "/in_elsewhere/";
    ShowPageOf(w->chan_out[0]);
    for (const QString& prefix : {typed.left(1), typed.left(typed.indexOf('/', 1) + 1)}) {
        SCOPED_TRACE(prefix.toStdString());
        TypeKeyByKey(w->chan_out[0], prefix);
        EXPECT_EQ(refusal(elsewhere), "");
        TurnAwayAndBack(w->chan_out[0], [&] {
            EXPECT_EQ(refusal(elsewhere), "");
            EXPECT_TRUE(heldAsOutput(first));
        });
        EXPECT_TRUE(heldAsOutput(first));
    }
    TypeKeyByKey(w->chan_out[0], typed);
    EXPECT_FALSE(heldAsOutput(typed));
    EndEdit(w->chan_out[0]);
    EXPECT_TRUE(heldAsOutput(typed));
    EXPECT_FALSE(heldAsOutput(first));
    // Turned away from and back to, the box ends its edit when the focus leaves it.
    TypeKeyByKey(w->chan_out[0], first);
    TurnAwayAndBack(w->chan_out[0]);
    EXPECT_TRUE(heldAsOutput(typed));
    w->chan_out[1]->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(heldAsOutput(first));
    EXPECT_FALSE(heldAsOutput(typed));

    int claim_descriptors = 0;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files)) {
        if (!fd.symLinkTarget().startsWith(live::FolderClaims::ClaimFolder() + "/"))
            continue;
        ++claim_descriptors;
        EXPECT_TRUE(::fcntl(fd.fileName().toInt(), F_GETFD) & FD_CLOEXEC)
            << fd.symLinkTarget().toStdString();
    }
    EXPECT_GT(claim_descriptors, 0);

    ASSERT_TRUE(w->close());
    EXPECT_FALSE(heldAsOutput(typed));

    // The window with slave channels.
    const NoRecorderStarted no_recorder;
    StartForm->brainClick();
    std::unique_ptr<Tsal> slaves(sal);
    ASSERT_NE(slaves, nullptr);
    slaves->start_timerTimer();
    for (int k : {0, 1}) {
        const QString out = platform::mapPath(slaves->chan_out[static_cast<size_t>(k)]->folder());
        EXPECT_TRUE(heldAsOutput(out)) << k << ' ' << out.toStdString();
    }
    const QString master = platform::mapPath(slaves->chan_out[0]->folder());
    ui::DialogScript::answer(ui::mrNo);
    ASSERT_TRUE(slaves->close());
    EXPECT_FALSE(heldAsOutput(master));
}

// A folder that its settings row cannot keep, typed key by key into channel 1's output folder
// box: every part of it that fits is stored on its way, but once the folder cannot be kept (past
// the 255 characters a row keeps, or with letters the column's character set lacks) the row
// holds the folder it held before the edit, not a part of the one typed (before, a later run
// filed into that part, a folder nobody chose), also when the user turned to another window in
// the middle of typing: that ends no edit. The window still says which folder is not saved.
TEST_F(LiveWindowTest, AFolderTheRowCannotKeepLeavesItWithTheFolderOfBeforeTheEdit)
{
    const QString before = RowText(3, "output_folder_sound");
    QString past = platform::brxHome() + "/a_long_folder_name_for_zebra";
    while (past.size() < 256)
        past += QLatin1Char('f');
    const struct {
        QString typed;
        bool latin1;
        QString told;
    } cases[] = {
        {past, false, "has 256 characters, more than the 255 its column holds"},
        {platform::brxHome() + QString::fromUtf8("/a_long_folder_name_for_zebra_\xD0\xBF\xD0\xB5/"),
         true, "has letters that its column's character set latin1 cannot hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        if (c.latin1)
            admin().exec("ALTER TABLE settings CONVERT TO CHARACTER SET latin1");
        // The user turns to another window in the middle and comes back: the edit goes on.
        const int middle = static_cast<int>(platform::brxHome().size()) + 8;
        ShowPageOf(w->chan_out[0]);
        TypeKeyByKey(w->chan_out[0], c.typed.left(middle));
        TurnAwayAndBack(w->chan_out[0]);
        TypeOn(w->chan_out[0], c.typed.mid(middle));
        ASSERT_EQ(w->chan_out[0]->text(), c.typed);
        EXPECT_EQ(RowText(3, "output_folder_sound"), before);
        // The box keeps what was typed, and the window says it is not saved.
        ui::DialogScript::clear();
        w->Save_config->click();
        const QString said = ui::DialogScript::shownTexts().join("\n") + w->startup_state->text();
        EXPECT_TRUE(said.contains(c.told)) << said.toStdString();
        EXPECT_EQ(RowText(3, "output_folder_sound"), before);
        // A window opened after a kill reads the folder of before the edit.
        Tsound_live* later = Open();
        EXPECT_EQ(later->chan_out[0]->folder(), before);
        w->chan_out[0]->setFolder(before);
    }
}

// The window with slave channels refuses, at Start, a master's input folder that an open live
// window files into, and advises what frees it: closing that window, not stopping it. A slave's
// input folder that another window monitors keeps its own advice, after it.
TEST_F(SalTest, AnInputFolderAnOpenWindowFilesIntoIsRefusedWithWhatFreesIt)
{
    const QString filed = platform::brxHome() + "/out_open/";
    const QString monitored = platform::brxHome() + "/in_monitored/";
    ASSERT_TRUE(QDir().mkpath(filed) && QDir().mkpath(monitored));
    live::FolderClaims other_window;
    ASSERT_EQ(other_window.ClaimOutput(filed), "");
    ASSERT_EQ(other_window.Claim(monitored), "");
    // The master's folder boxes take a change while the window saves nothing.
    w->save1->setItemIndex(3);
    Paste(w->chan_in[0], filed);
    EndEdit(w->chan_in[0]);
    ui::DialogScript::clear();
    Start();
    EXPECT_FALSE(w->monitoring);
    EXPECT_EQ(ui::DialogScript::shownTexts(),
              QStringList({"Monitoring cannot start:\n\nMaster channel: the input folder " + filed
                           + " is the output folder of a live window of this program that files "
                             "into it\n\n"
                           + kFiledIntoAdvice}));
    // Both kinds at once: both pieces of advice.
    w->slave_active[0]->setChecked(true);
    Paste(w->chan_in[1], monitored);
    EndEdit(w->chan_in[1]);
    ui::DialogScript::clear();
    Start();
    EXPECT_FALSE(w->monitoring);
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].endsWith("\n\nA folder is monitored by one live window at a time: stop "
                                  "the other window, or give this channel another input "
                                  "folder.\n"
                                  + kFiledIntoAdvice))
        << shown[0].toStdString();
    other_window.Release();
    ui::DialogScript::clear();
    Start();
    EXPECT_TRUE(w->monitoring) << ui::DialogScript::shownTexts().join("\n").toStdString();
    w->stopClick();
}

// The same rule in the window with slave channels, whose output boxes store the master's
// output folder at every key; a turn to another window ends no edit there either.
TEST_F(SalTest, AFolderTheRowCannotKeepLeavesItWithTheFolderOfBeforeTheEdit)
{
    admin().exec("ALTER TABLE settings CONVERT TO CHARACTER SET latin1");
    const QString before = RowText(2, "output_folder_sound");
    // The master's edits take a change while the window saves nothing.
    w->save1->setItemIndex(3);
    const QString typed =
        platform::brxHome() + QString::fromUtf8("/a_long_folder_name_for_zebra_\xD0\xBF/");
    // Typed with a turn to another window in the middle.
    const int middle = static_cast<int>(platform::brxHome().size()) + 8;
    ShowPageOf(w->chan_out[0]);
    TypeKeyByKey(w->chan_out[0], typed.left(middle));
    TurnAwayAndBack(w->chan_out[0]);
    TypeOn(w->chan_out[0], typed.mid(middle));
    ASSERT_EQ(w->chan_out[0]->text(), typed);
    EXPECT_EQ(RowText(2, "output_folder_sound"), before);
    EXPECT_TRUE(w->startup_state->text().contains("has letters that its column's character set "
                                                  "latin1 cannot hold"))
        << w->startup_state->text().toStdString();
}
