#pragma once
// What the fixtures of both live windows share: the windows they opened (deleted at the end), the
// test's clock, the settings rows, the channels' folders and tables, and the recorder imitation.
#include "app/startform.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "processing/option.h"
#include "store/dataform.h"
#include "support/testdb.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QTest>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Pastes `text` into an edit over whatever it held, as Ctrl+V does.
inline void Paste(QLineEdit* edit, const QString& text)
{
    QApplication::clipboard()->setText(text);
    edit->setFocus();
    edit->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(edit, &press);
}

// While it stands, the launcher starts no recorder before the window with slave channels (and
// says that it did); the start it replaced is put back after.
struct NoRecorderStarted {
    NoRecorderStarted()
    {
        TStartForm::startDetached = [](const QString&, const QStringList&) { return true; };
    }
    ~NoRecorderStarted() { TStartForm::startDetached = start; }
    NoRecorderStarted(const NoRecorderStarted&) = delete;
    NoRecorderStarted& operator=(const NoRecorderStarted&) = delete;
    decltype(TStartForm::startDetached) start = TStartForm::startDetached;
};

// Ends the edit of a box as Enter does.
inline void EndEdit(QLineEdit* edit)
{
    QTest::keyClick(edit, Qt::Key_Return);
}

// How the files of a filing gone from both places (its rows not stored) turn up at their noted
// places again, and what notices it.
struct TurnUp {
    bool copied;      // put back by plain copies made an hour later (else moved back as they were)
    bool next_start;  // the next program's Start notices it (else the look 30 s apart)
};

inline std::ostream& operator<<(std::ostream& os, const TurnUp& t)
{
    return os << (t.copied ? "copied back" : "moved back") << ", noticed by "
              << (t.next_start ? "the next Start" : "a look");
}

inline std::string TurnUpName(const ::testing::TestParamInfo<TurnUp>& info)
{
    return std::string(info.param.copied ? "CopiedBack" : "MovedBack")
           + (info.param.next_start ? "AtTheNextStart" : "AtALook");
}

inline const auto kTurnUps =
    ::testing::Values(TurnUp{false, false}, TurnUp{true, false}, TurnUp{true, true});

template <class Window>
class LiveTestBase : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
    }
    void TearDown() override
    {
        for (Window* window : windows_)
            delete window;
        DestroyStartupObjects();
        DbTest::TearDown();
    }
    // Runs after start-up, before the window opens.
    virtual void BeforeOpening() {}

    // A window the launcher just opened, deleted when the test ends.
    Window* Keep(Window* window)
    {
        EXPECT_NE(window, nullptr);
        windows_.push_back(window);
        return window;
    }

    // Ticks of the engine timer, 250 ms of the test's clock apart (of `w` unless another
    // window is named).
    void Tick(int n = 1, Window* window = nullptr)
    {
        Window* t = window ? window : w;
        for (int i = 0; i < n; ++i) {
            now_ms += 250;
            t->Timer1Timer();
        }
    }
    void Start(Window* window = nullptr) { (window ? window : w)->startClick(); }

    QString RowText(int row, const char* key)
    {
        return DataForm->ReadSettingText(row, QLatin1String(key));
    }

    // The real folder of channel k's input, and the output folder of its files of age `age`.
    QString In(int k) const { return platform::mapPath(w->chan_in[static_cast<size_t>(k)]->text()); }
    QString Out(int k, int age) const
    {
        return QDir(platform::mapPath(w->chan_out[static_cast<size_t>(k)]->text()))
            .filePath(QString::number(age));
    }
    static QStringList Files(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The rows of a table; 0 when there is no such table.
    int Count(const QString& table)
    {
        if (!tables().contains(table.toLower()))
            return 0;
        return column("SELECT COUNT(*) FROM " + table)[0];
    }

    // Runs the recorder imitation with these arguments on the test's data root.
    void RunRecorder(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral(VIRELLE_RECORDER_SIM),
                QStringList({"--home", platform::brxHome(), "--quiet"}) + arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // A live window in a process of its own (tests/helpers/live_filer_child.cpp, given
    // `arguments`), which dies where they say while it files.
    void RunFilerThatDies(const QStringList& arguments)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(VIRELLE_LIVE_FILER_CHILD), arguments);
        ASSERT_TRUE(child.waitForFinished(180000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "exit code " << child.exitCode();
    }

    // The boxes shown say of the recording `file`, whose rows are stored but which neither its
    // day folder `out` nor the rescue folder could take, that it stays in channel 0's input
    // folder and will not be filed again, and what to do; none says it could not be saved.
    void ExpectToldItStays(const QString& file, const QString& out)
    {
        const QString said = ui::DialogScript::shownTexts().join("\n");
        const QStringList parts{
            file + " could not be moved: ",
            "Its rows are stored, so it stays in " + In(0) + " and will not be filed again.",
            "Free space for it", "then press Start: Start moves it into " + out};
        for (const QString& part : parts)
            EXPECT_TRUE(said.contains(part))
                << part.toStdString() << "\nshown: " << said.toStdString();
        EXPECT_FALSE(said.contains("could not be saved")) << said.toStdString();
    }

    // Neither channel 0's output folder nor the rescue folder can be made: their places are
    // files.
    void BlockOutputAndRescue()
    {
        const QString out = platform::mapPath(w->chan_out[0]->text());
        QDir(out).removeRecursively();
        for (const QString& blocker : {out, platform::brxHome() + "/rescue"}) {
            QFile f(blocker);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    // The window's state line says that the filing note could not be written, and why.
    void ExpectStateLineSaysTheNoteCouldNotBeWritten(const char* why)
    {
        const QString line = w->startup_state->text();
        EXPECT_TRUE(line.startsWith("exception had happened, error number: the note of the file "
                                    "being filed cannot be written to "))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith(QLatin1String(": ") + QLatin1String(why))) << line.toStdString();
    }
    // The window's state line says that `folder` was not saved because another program holds
    // the settings table.
    void ExpectStateLineSaysTheFolderIsHeld(const QString& folder)
    {
        const QString line = w->startup_state->text();
        EXPECT_TRUE(line.startsWith("The output_folder_sound \"" + folder
                                    + "\" is not saved: another program is using the settings "
                                      "table settings"))
            << line.toStdString();
    }

    // The time of change of `file` as a disk that keeps it to whole seconds (FAT, exFAT, HFS+: a
    // lab's external drive) gives a copy moved onto it: rounded up to the next whole second, so
    // never the time it had.
    static void RoundTimeToTheSecond(const QString& file)
    {
        const qint64 ms = QFileInfo(file).lastModified().toMSecsSinceEpoch();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << file.toStdString();
        ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch((ms / 1000 + 1) * 1000),
                                  QFileDevice::FileModificationTime));
        f.close();
        ASSERT_NE(QFileInfo(file).lastModified().toMSecsSinceEpoch(), ms);
    }

    // The rows of the animal `bird` (its file table, its syllable table and its frame table of
    // age 48) name the files `stored` alone, each under one file row.
    void ExpectRowsNameOnly(const QString& bird, const QStringList& stored)
    {
        QSqlQuery q = admin().run("SELECT file_name FROM file_table_" + bird);
        QStringList named;
        while (q.next())
            named << q.value(0).toString();
        named.sort();
        QStringList files = stored;
        files.sort();
        EXPECT_EQ(named, files);
        EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM syll_%1 WHERE file_name NOT IN "
                                        "(SELECT file_name FROM file_table_%1)")
                             .arg(bird))[0],
                  0);
        EXPECT_EQ(column(QStringLiteral("SELECT COUNT(DISTINCT file_index) FROM raw_%1_48")
                             .arg(bird))[0],
                  files.size());
    }

    // The bytes of `file`.
    static QByteArray Bytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes `bytes` to `file` (a new file) with the time of change `ms`.
    static void WriteFile(const QString& file, const QByteArray& bytes, qint64 ms)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::NewOnly)) << file.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms),
                                  QFileDevice::FileModificationTime));
    }
    // Another recording of the length of `file` at `place`, with a time of change a second after
    // its own (as two recordings of one time and length can have): the song of `file` with one
    // sample in its middle changed.
    static void PutAnotherRecordingOfItsLength(const QString& file, const QString& place)
    {
        QByteArray other = Bytes(file);
        ASSERT_GT(other.size(), 1000);
        other[other.size() / 2] = static_cast<char>(other[other.size() / 2] ^ 0x55);
        WriteFile(place, other,
                  QFileInfo(file).lastModified().toMSecsSinceEpoch() + 1000);
    }
    // `file` put at `place` again by a plain copy made an hour after it was written: its bytes,
    // under a time of change of its own.
    static void CopyBackLater(const QString& file, const QString& place)
    {
        WriteFile(place, Bytes(file),
                  QFileInfo(file).lastModified().toMSecsSinceEpoch() + 3600 * 1000);
    }

    // No box shown was empty or a channel's name alone ("Channel 1: ").
    static void ExpectNoEmptyBox()
    {
        for (const QString& t : ui::DialogScript::shownTexts())
            EXPECT_FALSE(t.trimmed().isEmpty() || t.trimmed().endsWith(QLatin1Char(':')))
                << "a box said \"" << t.toStdString() << "\"";
    }

    Window* w = nullptr;
    qint64 now_ms = 0;

private:
    std::vector<Window*> windows_;
};
