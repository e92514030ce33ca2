// The Data Management window on long tables and long work: the grid's count past its row limit,
// the progress of the Excel export and of the reading before a restore, where their scratch
// files go, and the length of a typed table name.
#include "store/dataform.h"
#include "store/sqldump.h"
#include "frame/ui/datamanagement.h"
#include "app/startform.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "support/testdb.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

using platform::db::quoteIdentifier;

namespace {

class LongDataTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        gateway();
        w_ = std::make_unique<TDataManagement>();
        w_->show();
        QApplication::setActiveWindow(w_.get());
    }
    void TearDown() override
    {
        w_.reset();
        delete StartForm;
        DbTest::TearDown();
    }
    // Opens a syllable table with "Open Syllables Table", the focus on the "Manage tables" page.
    void openSyllables(const QString& name)
    {
        TDataManagement& w = *w_;
        w.datapages->setCurrentWidget(w.data_table);
        w.CountRecs->setFocus();
        QApplication::processEvents();
        gateway().tableChooser = [name](int) { return name; };
        w.openTable->click();
        gateway().tableChooser = nullptr;
    }
    // A syllable table of `rows` rows: bird_ID "a" and the row's last digit up to `split`, "b"
    // and the last digit after it; duration the row's number.
    void makeSyllables(const QString& name, int rows, int split)
    {
        gateway().CreateSyllableTable(name);
        admin().exec(QStringLiteral("INSERT INTO %1 (bird_ID, duration) SELECT "
                                    "CONCAT(IF(seq <= %2, 'a', 'b'), seq MOD 10), seq "
                                    "FROM seq_1_to_%3")
                         .arg(quoteIdentifier(name))
                         .arg(split)
                         .arg(rows));
    }
    QString gridCount() const
    {
        return w_->CRDBGrid1->findChild<QLabel*>("record_count")->text();
    }
    std::unique_ptr<TDataManagement> w_;
};

// The files the process holds open, by path ("(deleted)" cut off).
QStringList openFiles()
{
    QStringList out;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (!target.startsWith('/'))
            continue;
        target.remove(QStringLiteral(" (deleted)"));
        out << target;
    }
    return out;
}

// Points TMPDIR at an empty folder of the test's own while it lives, and watches where the
// process keeps files open: in the data root's tmp folder, in the system's temp folder ("/tmp"
// itself, not a folder below it such as the test's data root) or in TMPDIR.
class TempWatch {
public:
    TempWatch() : previous_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(dir_.path()));
    }
    ~TempWatch()
    {
        if (had_)
            qputenv("TMPDIR", previous_);
        else
            qunsetenv("TMPDIR");
    }
    void look()
    {
        const QString scratch = QDir(platform::scratchDir()).absolutePath() + '/';
        for (const QString& f : openFiles()) {
            const QString folder = QFileInfo(f).absolutePath();
            if (f.startsWith(scratch))
                inDataRoot.insert(f);
            if (folder == QLatin1String("/tmp") || f.startsWith(dir_.path() + '/'))
                inSystemTemp.insert(f);
        }
    }
    QStringList leftInTmpdir() const
    {
        return QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }
    std::set<QString> inDataRoot, inSystemTemp;

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool had_;
};

std::string joined(const std::set<QString>& files)
{
    QStringList l(files.begin(), files.end());
    return l.join(", ").toStdString();
}

// The grid reads a table up to its row limit (60000 rows). Under a filter its count is of the
// whole table's matching rows, and says how many the grid shows when that is fewer.
TEST_F(LongDataTest, TheGridCountsAFilterOverTheWholeTable)
{
    TDataManagement& w = *w_;
    // 100000 rows: "a0".."a9" up to the limit, "b0".."b9" past it.
    makeSyllables("syll_long", 100000, 60000);
    openSyllables("syll_long");
    ASSERT_EQ(w.CRDBGrid1->dataSet(), &gateway().Records);
    EXPECT_EQ(gridCount(), "Records: 60000 (row limit reached)");
    QLineEdit* edit = w.CRDBGrid1->filterEdit("bird_ID");
    ASSERT_NE(edit, nullptr);
    auto type = [&](const QString& condition) {
        edit->setFocus();
        edit->selectAll();
        edit->insert(condition);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
        QApplication::processEvents();
    };
    const struct {
        const char* condition;
        int shown;
        const char* count;
    } cases[] = {
        // Rows only past the limit: none shown, 4000 in the table.
        {"b3", 0, "Records: 4000 (row limit reached, 0 shown)"},
        // Rows on both sides: 6000 shown, 10000 in the table.
        {"3", 6000, "Records: 10000 (row limit reached, 6000 shown)"},
        // Rows only before the limit: all of them shown.
        {"a3", 6000, "Records: 6000"},
        {"=b7", 0, "Records: 4000 (row limit reached, 0 shown)"},
        // No filter.
        {"", 60000, "Records: 60000 (row limit reached)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        type(QString::fromLatin1(c.condition));
        EXPECT_EQ(w.CRDBGrid1->VisibleRows(), c.shown);
        EXPECT_EQ(gridCount(), c.count);
    }

    // Two conditions count together; a sort by a title's click leaves the count as it is, and
    // so does the poll that follows the table.
    type("3");
    QLineEdit* duration = w.CRDBGrid1->filterEdit("duration");
    ASSERT_NE(duration, nullptr);
    duration->setFocus();
    duration->insert(">90000");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(duration, &press);
    EXPECT_EQ(w.CRDBGrid1->VisibleRows(), 0);
    EXPECT_EQ(gridCount(), "Records: 1000 (row limit reached, 0 shown)");
    duration->clear();
    QApplication::sendEvent(duration, &press);
    // A click on the title of "duration".
    QHeaderView* titles = w.CRDBGrid1->view()->horizontalHeader();
    const int section = w.CRDBGrid1->link()->model()->fieldColumn("duration");
    w.CRDBGrid1->view()->scrollTo(w.CRDBGrid1->view()->model()->index(0, section));
    const QPoint at(titles->sectionViewportPosition(section) + titles->sectionSize(section) / 2,
                    titles->height() / 2);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(t, at, titles->viewport()->mapToGlobal(at), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(titles->viewport(), &click);
    }
    EXPECT_EQ(w.CRDBGrid1->link()->proxy()->sortColumn(), section);
    ui::SyncDataControls();
    EXPECT_EQ(gridCount(), "Records: 10000 (row limit reached, 6000 shown)");

    // The count is of the table as it is now: rows deleted past the limit are no longer counted
    // once the table is read again.
    admin().exec("DELETE FROM syll_long WHERE recnum > 95000");
    w.update_display->click();
    ui::SyncDataControls();
    EXPECT_EQ(w.CRDBGrid1->VisibleRows(), 6000);
    EXPECT_EQ(gridCount(), "Records: 9500 (row limit reached, 6000 shown)");
}

// The Excel export shows its progress on the window's bar while it runs, and keeps its scratch
// files under the data root's tmp folder.
TEST_F(LongDataTest, TheExportShowsItsProgressAndKeepsItsScratchInTheDataRoot)
{
    TDataManagement& w = *w_;
    makeSyllables("syll_x", 30000, 30000);
    openSyllables("syll_x");
    w.datapages->setCurrentWidget(w.Export);
    QApplication::processEvents();

    QTemporaryDir out; // made before TMPDIR points at the watched folder
    const QString target = out.filePath("syll_x.xlsx");
    TempWatch temp;
    std::vector<int> values;
    QObject::connect(w.excel_progress, &QProgressBar::valueChanged, w.excel_progress,
                     [&](int v) {
                         values.push_back(v);
                         temp.look();
                     });
    bool waitCursor = false;
    QObject::connect(w.excel_progress, &QProgressBar::valueChanged, w.excel_progress, [&](int v) {
        if (v > 0 && v < 100)
            waitCursor = waitCursor
                         || (QApplication::overrideCursor()
                             && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    const auto previousOpen = TDataForm::openDocument;
    TDataForm::openDocument = [](const QString&) { return true; };
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(target);
    w.ToExel->click();
    TDataForm::openDocument = previousOpen;

    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(ui::DialogScript::shown().back().text,
              QStringLiteral("The table syll_x was exported to %1 (30000 rows).").arg(target));
    std::set<int> steps;
    for (int v : values)
        if (v > 0 && v < 100)
            steps.insert(v);
    EXPECT_GE(steps.size(), 5u) << "the bar moved through " << steps.size() << " steps";
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100);
    EXPECT_EQ(w.excel_progress->maximum(), 100);
    EXPECT_TRUE(waitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(temp.inDataRoot.empty())
        << "no scratch file under " << platform::scratchDir().toStdString();
    EXPECT_TRUE(temp.inSystemTemp.empty()) << joined(temp.inSystemTemp);
    EXPECT_TRUE(temp.leftInTmpdir().isEmpty());
    // Nothing is left behind in the data root's tmp folder either.
    EXPECT_TRUE(QDir(platform::scratchDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Clicks and keys given while the export runs are dropped: a double-click on "Syllables to
// Excel" exports once, and nothing starts when the export has ended. Before, the input was held
// back during the export and delivered after it, which started a second export.
TEST_F(LongDataTest, InputGivenDuringTheExportIsDroppedNotReplayed)
{
    TDataManagement& w = *w_;
    makeSyllables("syll_d", 20000, 20000);
    openSyllables("syll_d");
    w.datapages->setCurrentWidget(w.Export);
    QApplication::processEvents();
    QTemporaryDir out;
    const QString target = out.filePath("syll_d.xlsx");

    // At the bar's first move the user clicks the button again and presses space on it.
    bool clicked = false;
    QObject::connect(w.excel_progress, &QProgressBar::valueChanged, w.excel_progress, [&](int v) {
        if (clicked || v <= 0 || v >= 100)
            return;
        clicked = true;
        const QPoint at = w.ToExel->rect().center();
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                               QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            QApplication::postEvent(
                w.ToExel, new QMouseEvent(t, at, w.ToExel->mapToGlobal(at), Qt::LeftButton,
                                          t == QEvent::MouseButtonRelease ? Qt::NoButton
                                                                          : Qt::LeftButton,
                                          Qt::NoModifier));
        w.ToExel->setFocus();
        for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            QApplication::postEvent(w.ToExel, new QKeyEvent(t, Qt::Key_Space, Qt::NoModifier, " "));
    });
    const auto previousOpen = TDataForm::openDocument;
    TDataForm::openDocument = [](const QString&) { return true; };
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(target);
    ui::DialogScript::answerPath(target);  // what a second export would be given
    w.ToExel->click();
    // The export has ended: whatever input was kept would arrive now.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    TDataForm::openDocument = previousOpen;

    ASSERT_TRUE(clicked);
    QStringList kinds;
    for (const auto& shown : ui::DialogScript::shown())
        kinds << shown.kind;
    EXPECT_EQ(kinds.join(", ").toStdString(), "save, message");
    EXPECT_EQ(ui::DialogScript::shown().back().text,
              QStringLiteral("The table syll_d was exported to %1 (20000 rows).").arg(target));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Input after the work reaches the window again.
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(QString());
    const QPoint at = w.ToExel->rect().center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(t, at, w.ToExel->mapToGlobal(at), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w.ToExel, &click);
    }
    ASSERT_EQ(ui::DialogScript::shown().size(), 1u);
    EXPECT_EQ(ui::DialogScript::shown()[0].kind, "save");
}

// Before a restore asks whether to replace tables, it reads the whole script: the restore's bar
// shows the reading, then stands at 0 for the restore itself.
TEST_F(LongDataTest, TheReadingBeforeARestoreShowsItsProgress)
{
    TDataManagement& w = *w_;
    makeSyllables("syll_r", 30000, 30000);
    QTemporaryDir dir;
    const QString script = dir.filePath("syll_r.sql");
    CSqlDumper dumper(gateway().MyConnection1, {"syll_r"}, script);
    ASSERT_TRUE(dumper.run()) << dumper.error().toStdString();
    ASSERT_GT(QFileInfo(script).size(), 2 << 20); // many blocks of the reading

    TempWatch temp;
    std::vector<int> beforeQuestion;
    QObject::connect(w.restore_progress, &QProgressBar::valueChanged, w.restore_progress,
                     [&](int v) {
                         temp.look();
                         if (ui::DialogScript::shown().size() < 2) // the file dialog only
                             beforeQuestion.push_back(v);
                     });
    ui::DialogScript::clear();
    ui::DialogScript::answerPath(script);
    ui::DialogScript::answer(ui::mrYes);
    w.restore_table->click();
    ASSERT_EQ(ui::DialogScript::shown().size(), 2);
    EXPECT_TRUE(ui::DialogScript::shown()[1].text.contains("replaces these tables"));
    EXPECT_EQ(w.restore_progress->value(), 0);
    while (w.DumpStep()) {
    }
    EXPECT_EQ(w.restore_progress->value(), 100);
    EXPECT_EQ(admin().scalar("SELECT COUNT(*) FROM syll_r").toInt(), 30000);

    std::set<int> steps;
    for (int v : beforeQuestion)
        if (v > 0 && v < 100)
            steps.insert(v);
    EXPECT_GE(steps.size(), 5u) << "the bar moved through " << steps.size() << " steps";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(temp.inSystemTemp.empty()) << joined(temp.inSystemTemp);
    EXPECT_TRUE(temp.leftInTmpdir().isEmpty());
}

// "Create syllable table" puts "syll_" before the typed name; the whole name may have 64
// characters, the server's limit, and a longer one is refused with a message that names it.
TEST_F(LongDataTest, ASyllableTableNameKeepsToTheServersLimit)
{
    TDataManagement& w = *w_;
    w.datapages->setCurrentWidget(w.data_table);
    w.manage_tables->setCurrentWidget(w.create_tables);
    const QString refused = QStringLiteral(
        "Error: table name must start with a letter, hold only letters, digits and _, and have "
        "at most 64 characters (59 after the prefix syll_).");
    const struct {
        int whole; // characters of the table's name, with the prefix
        bool made;
    } cases[] = {{63, true}, {64, true}, {65, false}, {67, false}, {70, false}, {75, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whole);
        const QString typed = QStringLiteral("T") + QString(c.whole - 6, QChar('n'));
        const QString name = QStringLiteral("syll_") + typed;
        ASSERT_EQ(name.size(), c.whole);
        ui::DialogScript::clear();
        ui::DialogScript::answerText(typed);
        w.new_table->click();
        EXPECT_EQ(tables().contains(name.toLower()), c.made);
        if (c.made) {
            EXPECT_EQ(ui::DialogScript::shown().size(), 1);
            EXPECT_EQ(gateway().Records.tableName(), name);
        } else {
            ASSERT_EQ(ui::DialogScript::shown().size(), 2);
            EXPECT_EQ(ui::DialogScript::shown()[1].text, refused);
        }
    }
}

}  // namespace
