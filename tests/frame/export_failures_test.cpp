// Excel exports that fail, as the Data Management window shows them: the window takes the
// user's input again before the box that says why (the box answered by a real click), a write
// that fails keeps an earlier workbook and leaves no scratch behind, and each export's bar
// starts from empty. A restore of a file that is no backup tells the reason in lines its box
// shows whole.
#include "store/dataform.h"
#include "store/sqldump.h"
#include "frame/ui/datamanagement.h"
#include "app/startform.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/qtdialogs.h"
#include "support/own_server.h"
#include "support/real_box.h"
#include "support/scratch_mount.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include <csignal>
#include <iostream>
#include <sys/resource.h>

using platform::db::quoteIdentifier;

namespace {

// A syllable table of `rows` rows whose features vary from row to row.
void MakeSyllables(platform::db::Connection& db, TDataForm& gateway, const QString& name,
                   int rows)
{
    gateway.CreateSyllableTable(name);
    db.exec(QStringLiteral("INSERT INTO %1 (bird_ID, duration, mean_pitch, mean_entropy, "
                           "file_name) SELECT CONCAT('b', seq MOD 7), seq * 1.25, 400 + seq MOD "
                           "997, -1.5 + (seq MOD 13) / 10, CONCAT('song', seq, '.wav') FROM "
                           "seq_1_to_%2")
                .arg(quoteIdentifier(name))
                .arg(rows));
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The files the process holds open under a folder ("(deleted)" cut off).
QStringList OpenFilesUnder(const QString& folder)
{
    QStringList out;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    const QString prefix = QDir(folder).absolutePath() + '/';
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        QString target = QFile::symLinkTarget(fds.filePath(fd));
        target.remove(QStringLiteral(" (deleted)"));
        if (target.startsWith(prefix))
            out << target;
    }
    return out;
}

// What a failed export showed in its real box, answered by a click.
struct FailedExport {
    QString box;
    bool tookClick = false;
    bool waitCursorOverBox = false;
    int barBeforeBox = -1; // the bar's highest value below 100 (-1: it never moved)
};

// Runs "Syllables to Excel" to `target` (answering Yes to "Replace?" when asked) with its box
// shown in the real window and clicked. `during` runs at the bar's first move past 0.
FailedExport ExportWithRealBox(TDataManagement& w, const QString& target,
                               const std::function<void()>& during = {})
{
    FailedExport seen;
    bool started = false;
    auto watch = QObject::connect(w.excel_progress, &QProgressBar::valueChanged,
                                  w.excel_progress, [&](int v) {
                                      if (v >= 100)
                                          return;
                                      seen.barBeforeBox = std::max(seen.barBeforeBox, v);
                                      if (v > 0 && !started) {
                                          started = true;
                                          if (during)
                                              during();
                                      }
                                  });
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(target);
    if (QFileInfo::exists(target))
        ui::DialogScript::answer(ui::mrYes);
    ui::DialogScript::answerInRealWindow();
    RealBoxClick click;
    MouseClick(w.ToExel);
    QObject::disconnect(watch);
    seen.box = click.text();
    seen.tookClick = click.tookClick();
    seen.waitCursorOverBox = click.waitCursorOverBox();
    return seen;
}

// After the box: the window takes a click again (a click on "Syllables to Excel" shows its
// save dialog) and no wait cursor is left.
void ExpectTheWindowTakesInput(TDataManagement& w)
{
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(QString());
    MouseClick(w.ToExel);
    ASSERT_EQ(ui::DialogScript::shown().size(), 1);
    EXPECT_EQ(ui::DialogScript::shown()[0].kind, "save");
}

// What an export test sets up around the data-management window: boxes in their real windows, no
// program started to open a workbook, and the window with the start form gone at the end.
struct ExportScene {
    ExportScene() : previousOpen(TDataForm::openDocument)
    {
        ui::installQtDialogs();
        TDataForm::openDocument = [](const QString&) { return true; };
    }
    ~ExportScene()
    {
        TDataForm::openDocument = previousOpen;
        w.reset();
        delete StartForm;
    }
    ExportScene(const ExportScene&) = delete;
    ExportScene& operator=(const ExportScene&) = delete;
    void openWindow()
    {
        w = std::make_unique<TDataManagement>();
        w->show();
        QApplication::setActiveWindow(w.get());
    }
    std::function<bool(const QString&)> previousOpen;
    std::unique_ptr<TDataManagement> w;
};

class ExportFailureTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        gateway();
        scene_.emplace();
        scene_->openWindow();
    }
    void TearDown() override
    {
        scene_.reset();
        DbTest::TearDown();
    }
    // Opens a table with "Open Syllables Table" and goes to the "Export data" page.
    void openForExport(const QString& name)
    {
        TDataManagement& w = *scene_->w;
        w.datapages->setCurrentWidget(w.data_table);
        QApplication::processEvents();
        gateway().tableChooser = [name](int) { return name; };
        w.openTable->click();
        gateway().tableChooser = nullptr;
        w.datapages->setCurrentWidget(w.Export);
        QApplication::processEvents();
    }
    std::optional<ExportScene> scene_;
};

// A target that is a folder fails once the rows are written: the window gives the input back
// before the box, which takes the user's click. Before, the box was shown while all input was
// still dropped: it took no click, no key, and the program had to be killed.
TEST_F(ExportFailureTest, AFailureAfterTheBarStartedShowsABoxThatTakesAClick)
{
    MakeSyllables(admin(), gateway(), "syll_fail", 3000);
    openForExport("syll_fail");
    QTemporaryDir out;
    const QString target = out.filePath("x.xlsx");
    ASSERT_TRUE(QDir().mkdir(target));
    QFile inside(target + "/kept.txt");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("mine");
    inside.close();

    const FailedExport seen = ExportWithRealBox(*scene_->w, target);
    EXPECT_GT(seen.barBeforeBox, 0) << "the export failed before its bar started";
    EXPECT_TRUE(seen.tookClick) << "the box took no click";
    EXPECT_FALSE(seen.waitCursorOverBox);
    EXPECT_EQ(seen.box.toStdString(),
              QStringLiteral("The table syll_fail could not be exported to %1: the written "
                             "workbook cannot take the file's place: Is a directory")
                  .arg(target)
                  .toStdString());
    ExpectTheWindowTakesInput(*scene_->w);
    // The folder and what it holds are as they were; no temporary workbook is left beside it.
    EXPECT_EQ(ReadAll(target + "/kept.txt"), "mine");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"x.xlsx"});
}

// Each export's bar starts from empty: an export refused before it begins shows its box beside
// an empty bar, not the 100 % of the export before it.
TEST_F(ExportFailureTest, EachExportsBarStartsFromEmpty)
{
    MakeSyllables(admin(), gateway(), "syll_bar", 2000);
    openForExport("syll_bar");
    QTemporaryDir out;
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(out.filePath("done.xlsx"));
    scene_->w->ToExel->click();
    ASSERT_EQ(scene_->w->excel_progress->value(), 100);

    int barAtBox = -1;
    auto look = QObject::connect(scene_->w->excel_progress, &QProgressBar::valueChanged,
                                 scene_->w->excel_progress, [&](int v) { barAtBox = v; });
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(out.filePath("none/x.xlsx"));
    scene_->w->ToExel->click();
    QObject::disconnect(look);
    ASSERT_EQ(ui::DialogScript::shown().size(), 2);
    EXPECT_TRUE(ui::DialogScript::shown()[1].text.contains("does not exist"))
        << ui::DialogScript::shown()[1].text.toStdString();
    EXPECT_EQ(scene_->w->excel_progress->value(), 0);
    EXPECT_EQ(barAtBox, 0);
}

// ---------------------------------------------------------------- writes that fail

// A limit on the size of the files the process writes, with SIGXFSZ ignored: a write past it
// fails with "File too large" instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_);
    }

private:
    rlimit before_{};
    void (*signal_)(int) = nullptr;
};

// The size of one part of a workbook, read back with the system's unzip.
qint64 PartSize(const QString& workbook, const QString& part)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, part});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().size();
}

// Writes that fail (the scratch files' or the workbook's) are told with their reason; an earlier
// workbook of the name stays byte for byte, and no scratch file is left, on the disk or open.
// Before, the library's scratch files were written unchecked: a full disk gave a workbook with
// empty parts and a sheet cut in the middle of a row, told as exported, in place of the good one.
TEST_F(ExportFailureTest, AWriteThatFailsKeepsTheEarlierWorkbook)
{
    // The set-up script installs unzip, which reads the workbook's sheet back.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        << "unzip is needed to read the workbook's sheet back";
    MakeSyllables(admin(), gateway(), "syll_full", 3000);
    openForExport("syll_full");
    QTemporaryDir out;
    const QString target = out.filePath("syllables.xlsx");
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(target);
    scene_->w->ToExel->click();
    const QByteArray good = ReadAll(target);
    ASSERT_FALSE(good.isEmpty());
    const qint64 sheet = PartSize(target, QStringLiteral("xl/worksheets/sheet1.xml"));
    // The sheet's rows are far more than the packed workbook: a limit between them lets the
    // workbook's own file be written and stops the scratch files.
    ASSERT_GT(sheet, 2 * good.size());
    const QString scratch = platform::scratchDir();

    struct Case {
        const char* what;
        qint64 limit;        // a file-size limit, or
        int tmpfsKilobytes;  // a small file system on the data root's tmp folder
        const char* reason;
    };
    const Case cases[] = {
        // The rows' scratch file reaches the limit while the rows are written.
        {"rows past the limit", (good.size() + sheet) / 2, 0, "File too large"},
        // The rows fit; the sheet's own scratch file, made when the workbook is packed, is cut
        // just before its end.
        {"sheet cut at its end", sheet - 8, 0, "File too large"},
        // The data root's tmp folder on a full file system of 1 MB.
        {"full file system", 0, 1024, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ScratchMount> full;
        if (c.tmpfsKilobytes > 0) {
            full = std::make_unique<ScratchMount>(c.tmpfsKilobytes, scratch);
            if (full->path().isEmpty()) {
                std::cout << "[ NOTE ] " << c.what << ": this machine does not allow a file "
                          << "system of the test's own\n";
                continue;
            }
        }
        ui::DialogScript::clear();
        ui::DialogScript::answerPath(target);
        ui::DialogScript::answer(ui::mrYes);
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.limit > 0)
                limit = std::make_unique<FileSizeLimit>(static_cast<rlim_t>(c.limit));
            scene_->w->ToExel->click();
        }
        const QVector<ui::Shown>& shown = ui::DialogScript::shown();
        ASSERT_EQ(shown.size(), 3); // the save dialog, "Replace?", the box
        EXPECT_EQ(shown[2].caption, "Error");
        EXPECT_TRUE(shown[2].text.startsWith(
            QStringLiteral("The table syll_full could not be exported to %1: ").arg(target)))
            << shown[2].text.toStdString();
        EXPECT_TRUE(shown[2].text.endsWith(QLatin1String(c.reason)))
            << shown[2].text.toStdString();
        EXPECT_TRUE(ReadAll(target) == good) << "the earlier workbook was changed";
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"syllables.xlsx"});
        EXPECT_TRUE(QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
        EXPECT_TRUE(OpenFilesUnder(scratch).isEmpty()) << OpenFilesUnder(scratch).join(", ").toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // With room again the same export replaces the workbook.
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(target);
    ui::DialogScript::answer(ui::mrYes);
    scene_->w->ToExel->click();
    EXPECT_EQ(ui::DialogScript::shown().back().text,
              QStringLiteral("The table syll_full was exported to %1 (3000 rows).").arg(target));
    EXPECT_EQ(PartSize(target, QStringLiteral("xl/worksheets/sheet1.xml")), sheet);
}

// ---------------------------------------------------------------- a restore of no backup

// A restore that stops at a statement tells why in lines its box shows whole: a file that is no
// backup is named as such, with a short excerpt and no raw bytes; a long statement line is broken.
// Before, up to 1000 characters of the statement stood in the box as read.
TEST_F(ExportFailureTest, ARestoreThatStopsTellsWhyInLinesTheBoxShowsWhole)
{
    QTemporaryDir dir;
    QByteArray binary("RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24);
    for (int i = 0; i < 3000; ++i)
        binary += char((i * 37) & 0xff);
    QString longLine = QStringLiteral("INSERT INTO `missing_table` VALUES ");
    for (int i = 0; i < 400; ++i)
        longLine += QStringLiteral("(%1,'song%1.wav'),").arg(i);
    longLine.chop(1);
    const struct {
        const char* what;
        QByteArray bytes;
        bool noBackup;
        const char* server; // a piece of the server's answer
    } cases[] = {
        {"a wave file", binary, true, "syntax"},
        {"a statement of one long line", longLine.toUtf8() + ";\n", false, "missing_table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QStringLiteral("restore.sql"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();

        QStringList fits; // what the box's lines need beyond its width
        QRect box;
        ui::DialogScript::clear();
        ui::DialogScript::answerPath(file);
        ui::DialogScript::answerInRealWindow();
        RealBoxClick click(QMessageBox::Ok, [&](QMessageBox& b) {
            box = b.frameGeometry();
            const auto* label = b.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (!label)
                return;
            const QFontMetrics metrics(label->font());
            for (const QString& word :
                 label->text().split(QRegularExpression(QStringLiteral("\\s+"))))
                if (metrics.horizontalAdvance(word) > label->width())
                    fits << word.left(40);
        });
        scene_->w->restore_table->click();
        while (scene_->w->DumpStep()) {
        }
        ASSERT_TRUE(click.shown());
        EXPECT_TRUE(click.tookClick());
        const QString text = click.text();
        EXPECT_TRUE(text.startsWith(QLatin1String("The restore stopped at statement 1; the 0 "
                                                  "statement(s) before it were run.")))
            << text.toStdString();
        EXPECT_EQ(text.contains(QLatin1String("is not a backup script")), c.noBackup)
            << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.server))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("The statement begins:")));
        EXPECT_LT(text.size(), 1200);
        for (QChar ch : text)
            EXPECT_FALSE(ch.unicode() < 0x20 && ch != u'\n') << "a raw byte " << int(ch.unicode());
        EXPECT_TRUE(fits.isEmpty()) << "wider than the box: " << fits.join(" | ").toStdString();
        EXPECT_TRUE(QApplication::primaryScreen()->geometry().contains(box));
    }
}

// ---------------------------------------------------------------- a server that stops

constexpr int kTimeout = 2; // seconds

class ExportServerStopTest : public OwnDatabaseTest {
protected:
    void SetUp() override
    {
        OwnDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        LoginValues login;
        login.user = testdb::user();
        login.database = database_;
        login.server = server_->server(kTimeout);
        gateway_ = std::make_unique<TDataForm>(login, QStringLiteral("the test's"));
        DataForm = gateway_.get();
        scene_.emplace();
    }
    void TearDown() override
    {
        scene_.reset();
        DataForm = nullptr;
        gateway_.reset();
        OwnDatabaseTest::TearDown();
    }
    std::unique_ptr<TDataForm> gateway_;
    std::optional<ExportScene> scene_;
};

// The server stops in the middle of an export: the export gives up after the statement timeout,
// and its box takes the user's click, before the server goes on and after.
TEST_F(ExportServerStopTest, AnExportWhoseServerStopsShowsABoxThatTakesAClick)
{
    MakeSyllables(admin_, *gateway_, "syll_stop", 20000);
    scene_->openWindow();
    scene_->w->datapages->setCurrentWidget(scene_->w->data_table);
    gateway_->tableChooser = [](int) { return QStringLiteral("syll_stop"); };
    scene_->w->openTable->click();
    gateway_->tableChooser = nullptr;
    scene_->w->datapages->setCurrentWidget(scene_->w->Export);
    QApplication::processEvents();
    QTemporaryDir out;
    const QString target = out.filePath("stop.xlsx");

    const FailedExport seen = ExportWithRealBox(*scene_->w, target, [] { server_->freeze(); });
    EXPECT_TRUE(server_->frozen());
    EXPECT_GT(seen.barBeforeBox, 0);
    EXPECT_TRUE(seen.tookClick) << "the box took no click";
    EXPECT_FALSE(seen.waitCursorOverBox);
    EXPECT_TRUE(seen.box.startsWith(
        QStringLiteral("The table syll_stop could not be exported to %1: The database server did "
                       "not answer within %2 seconds")
            .arg(target)
            .arg(kTimeout)))
        << seen.box.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    // The window takes input while the server stands, and once it goes on.
    ExpectTheWindowTakesInput(*scene_->w);
    server_->thaw();
    ExpectTheWindowTakesInput(*scene_->w);
}

}  // namespace
