// The "Similarity batch" page: the two sets of sound files, the syllable tables and folders of
// the table modes, the run started by "Do it now!" (or the automation server) and taken one
// comparison per idle pass, "Break" and "Resume", and the log of the comparisons.
#include "explore/ui/exploration.h"

#include "processing/option.h"
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/builders.h"
#include "platform/ui/filelists.h"
#include "platform/ui/idle.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/reportlist.h"
#include "platform/ui/speedbuttons.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

using platform::db::DbError;

namespace {

// The window as the batch's comparator.
class WindowComparator : public explore::BatchComparator {
public:
    explicit WindowComparator(TForm1& w) : w_(w) {}
    bool FileExists(const QString& path) override { return QFileInfo(path).isFile(); }
    QString LoadSound(int sound, const QString& path, bool draw_images) override
    {
        return w_.BatchLoadSound(sound, path, draw_images);
    }
    float ScorePair(const explore::BatchPair& pair) override { return w_.BatchScorePair(pair); }
    bool Holds(int sound, const QString& path) override { return w_.BatchHolds(sound, path); }
    QString PairWarning() override { return w_.SpacingWarningText(); }

private:
    TForm1& w_;
};

// A list that reports presses and the Delete keys to the window.
class BatchList : public QListWidget {
public:
    BatchList(QWidget* parent, std::function<void()> pressed)
        : QListWidget(parent), pressed_(std::move(pressed))
    {
        setSelectionMode(QAbstractItemView::ExtendedSelection);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        pressed_();
        QListWidget::mousePressEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // Delete, or the keypad's decimal key, removes the current item.
        const bool keypad_decimal = (e->modifiers() & Qt::KeypadModifier)
                                    && (e->key() == Qt::Key_Period || e->key() == Qt::Key_Comma);
        if (e->key() == Qt::Key_Delete || keypad_decimal) {
            delete takeItem(currentRow());
            return;
        }
        QListWidget::keyPressEvent(e);
    }

private:
    std::function<void()> pressed_;
};

// The typed-path box: a click empties it (Edit1Click).
class ClickEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        clear();
        QLineEdit::mousePressEvent(e);
    }
};

const char* const kActiveList = "background: yellow;";
const char* const kOtherList = "background: white;";

QStringList ItemsOf(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

void SetLamp(QFrame* st, bool running)
{
    const QString sheet = QStringLiteral("background: %1; border: 1px solid black; border-radius: 9px;")
                              .arg(running ? QStringLiteral("red") : QStringLiteral("lime"));
    if (st->styleSheet() != sheet)
        st->setStyleSheet(sheet);
}

}  // namespace

// ---------------------------------------------------------------- the page

void TForm1::BuildSimilarityBatchPage()
{
    QWidget* body = DirectoryListBox1->parentWidget();
    body->setMinimumSize(1200, 660);

    // ---- the files: drive, folder, files, a typed path
    DriveComboBox1 = ui::Named(new ui::DriveComboBox(body), "DriveComboBox1", {8, 8, 300, 22});
    DriveComboBox1->setDirList(DirectoryListBox1);
    DirectoryListBox1->setGeometry(8, 34, 300, 140);
    soundList = ui::Named(new ui::FileListBox(body), "soundList", {8, 178, 300, 190});
    soundList->setMask(QStringLiteral("*.wav"));
    soundList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The typed path's hint stands whole: the box reaches under the two sets beside the files.
    Edit1 = ui::Named(new ClickEdit(body), "Edit1", {8, 372, 528, 22});
    Edit1->setText(QStringLiteral("For network connection, type address and click 'connect'"));
    Edit1->setCursorPosition(0);
    BitBtn2 = ui::Button(body, "BitBtn2", QStringLiteral("connect"), {540, 372, 76, 22});
    add = ui::Button(body, "add", QStringLiteral("Add"), {8, 398, 70, 24});
    add_all = ui::Button(body, "add_all", QStringLiteral("All"), {82, 398, 70, 24});
    // Beside them: the files of the folder the list does not offer (their names are not UTF-8
    // text), and why.
    unlisted_files = ui::Label(body, "unlisted_files", QString(), {156, 396, 460, 30});
    unlisted_files->setWordWrap(true);
    unlisted_files->setStyleSheet(QStringLiteral("background: yellow;"));
    soundList->setNoteLabel(unlisted_files);
    MtimesN = ui::Radio(body, "MtimesN", QStringLiteral("Batch mode"),
                        {QStringLiteral("Score by pairs"), QStringLiteral("M x N comparisons"),
                         QStringLiteral("Target clusters"), QStringLiteral("Table1 x Table2")},
                        0);
    MtimesN->setGeometry(8, 428, 300, 120);
    data_type = ui::Radio(body, "data_type", QStringLiteral("data type"),
                          {QStringLiteral("sound files"), QStringLiteral("binary feature files")},
                          0, 2);
    data_type->setGeometry(8, 552, 300, 44);
    data_type->hide();
    data_type->setEnabled(false);

    // ---- the two sets
    // Each list's caption comes and goes with its list (the table modes' panel takes their place).
    ui::Label(body, "List1_caption", QStringLiteral("Sound 1"), {316, 8, 300, 18});
    List1 = ui::Named(new BatchList(body, [this] { ListMouseDown(false); }), "List1",
                      {316, 26, 300, 160});
    ui::Label(body, "List2_caption", QStringLiteral("Sound 2"), {316, 190, 300, 18});
    List2 = ui::Named(new BatchList(body, [this] { ListMouseDown(true); }), "List2",
                      {316, 208, 300, 160});
    List1->setStyleSheet(QLatin1String(kActiveList));
    List2->setStyleSheet(QLatin1String(kOtherList));

    // ---- the table modes
    target_score = ui::Named(new QFrame(body), "target_score", {316, 8, 300, 360});
    static_cast<QFrame*>(target_score)->setFrameShape(QFrame::StyledPanel);
    QWidget* p = target_score;
    querry_text = ui::Label(p, "querry_text", QStringLiteral("select query:"), {4, 4, 200, 18});
    selection = ui::Edit(p, "selection", QString(), {4, 22, 290, 22});
    selection->setToolTip(QStringLiteral("A condition on the current syllable table, e.g. "
                                         "cluster=3 and duration>50"));
    BitBtn21 = ui::Button(p, "BitBtn21", QStringLiteral("Table 1"), {4, 50, 80, 24});
    table1L = ui::Label(p, "table1L", QStringLiteral("recs0"), {88, 50, 150, 24});
    table1_numL = ui::Label(p, "table1_numL", QStringLiteral("-"), {242, 50, 52, 24});
    batch_table2_open = ui::Button(p, "batch_table2_open", QStringLiteral("Table 2"), {4, 78, 80, 24});
    batch_tablename2 = ui::Label(p, "batch_tablename2", QString(), {88, 78, 0, 24});
    table2L = ui::Label(p, "table2L", QStringLiteral("recs0"), {88, 78, 150, 24});
    batch_count_table2 = ui::Label(p, "batch_count_table2", QString(), {242, 78, 0, 24});
    table2_numL = ui::Label(p, "table2_numL", QStringLiteral("-"), {242, 78, 52, 24});
    input2 = ui::Button(p, "input2", QStringLiteral("Table 1 input sounds folder"), {4, 108, 290, 24});
    ui::Label(p, nullptr, QStringLiteral("folder 1:"), {4, 134, 58, 22});
    folder = ui::Edit(p, "folder", QStringLiteral("c:\\"), {64, 134, 230, 22});
    folder2_btn =
        ui::Button(p, "folder2_btn", QStringLiteral("Table 2 input sounds folder"), {4, 162, 290, 24});
    batch_folder2 = ui::Label(p, "batch_folder2", QStringLiteral("folder 2:"), {4, 188, 58, 22});
    folder2 = ui::Edit(p, "folder2", QStringLiteral("c:\\"), {64, 188, 230, 22});
    ui::Label(p, nullptr, QStringLiteral("start divided by"), {4, 216, 150, 22});
    to_ms_start = ui::Edit(p, "to_ms_start", QStringLiteral("1.36"), {158, 216, 60, 22});
    ui::Label(p, nullptr, QStringLiteral("duration divided by"), {4, 242, 150, 22});
    to_ms = ui::Edit(p, "to_ms", QStringLiteral("1.36"), {158, 242, 60, 22});
    ui::Label(p, nullptr, QStringLiteral("By default, each time window is 1.36ms."), {4, 266, 290, 18});
    ui::Label(p, nullptr, QStringLiteral("Do not do more than"), {4, 290, 130, 22});
    iterations = ui::Edit(p, "iterations", QStringLiteral("1000000"), {136, 290, 72, 22});
    ui::Label(p, nullptr, QStringLiteral("comparisons"), {212, 290, 84, 22});
    ui::Label(p, nullptr, QStringLiteral("add before and after"), {4, 316, 130, 22});
    buffer = ui::Edit(p, "buffer", QStringLiteral("0"), {136, 316, 50, 22});
    ui::Label(p, nullptr, QStringLiteral("ms"), {190, 316, 30, 22});
    target_score->hide();

    // ---- the run
    DoBatch = ui::Button(body, "DoBatch", QStringLiteral("Do it now!"), {316, 434, 96, 28});
    breakIt = ui::Button(body, "breakIt", QStringLiteral("Break"), {416, 434, 70, 28});
    BitBtn22 = ui::Button(body, "BitBtn22", QStringLiteral("Resume"), {490, 434, 70, 28});
    BitBtn29 = ui::Button(body, "BitBtn29", QStringLiteral("?"), {564, 434, 28, 28});
    st = ui::Named(new QFrame(body), "st", {598, 439, 18, 18});
    SetLamp(st, false);

    // ---- the log and the result list
    ui::Label(body, nullptr, QStringLiteral("Batch log:"), {624, 8, 200, 18});
    copy14 = ui::Button(body, "copy14", QStringLiteral("Copy"), {1004, 6, 60, 22});
    cut14 = ui::Button(body, "cut14", QStringLiteral("Cut"), {1068, 6, 60, 22});
    paste14 = ui::Button(body, "paste14", QStringLiteral("Paste"), {1132, 6, 60, 22});
    copy14->setToolTip(QStringLiteral("copy"));
    cut14->setToolTip(QStringLiteral("cut"));
    paste14->setToolTip(QStringLiteral("paste"));
    batch_log = ui::Named(new QPlainTextEdit(body), "batch_log", {624, 32, 568, 150});
    batch_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    similarity_batch_view->setGeometry(624, 190, 568, 430);

    // ---- handlers
    connect(DirectoryListBox1, &ui::DirectoryListBox::changed, this,
            [this] { soundList->setDirectory(DirectoryListBox1->directory()); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(add, &QPushButton::clicked, this, [this] { addClick(); });
    connect(add_all, &QPushButton::clicked, this, [this] { add_allClick(); });
    connect(MtimesN, &RadioGroup::itemClicked, this, [this] { MtimesNClick(); });
    connect(BitBtn21, &QPushButton::clicked, this, [this] { openTableClick(BitBtn21); });
    connect(batch_table2_open, &QPushButton::clicked, this, [this] { batch_table2_openClick(); });
    connect(input2, &QPushButton::clicked, this, [this] { input2Click(); });
    connect(folder2_btn, &QPushButton::clicked, this, [this] { folder2_btnClick(); });
    connect(DoBatch, &QPushButton::clicked, this, [this] { DoBatchClick(); });
    connect(breakIt, &QPushButton::clicked, this, [this] { breakItClick(); });
    connect(BitBtn22, &QPushButton::clicked, this, [this] { BitBtn22Click(); });
    connect(BitBtn29, &QPushButton::clicked, this, [this] { BitBtn29Click(); });
    connect(copy14, &QPushButton::clicked, this, [this] {
        batch_log->selectAll();
        batch_log->copy();
    });
    connect(cut14, &QPushButton::clicked, this, [this] {
        batch_log->selectAll();
        batch_log->cut();
    });
    connect(paste14, &QPushButton::clicked, this, [this] { batch_log->paste(); });

    // One step of a run per idle pass while the window lives.
    ui::IdleDispatcher::instance().add(this,
                                       [this](bool& done) { ApplicationEvents1Idle(done); });
    // A run goes on in a closed window: the rows it holds when the program ends are stored.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { StoreBatchScores(); });
}

// ---------------------------------------------------------------- files and lists

void TForm1::addClick()
{
    QListWidget* target = list2_active ? List2 : List1;
    const QString dir = soundList->directory();
    for (int i = 0; i < soundList->count(); ++i) {
        QListWidgetItem* item = soundList->item(i);
        if (item->isSelected())
            target->addItem(QDir(dir).filePath(item->text()));
    }
}

void TForm1::add_allClick()
{
    soundList->selectAll();
}

void TForm1::ListMouseDown(bool second)
{
    list2_active = second;
    List1->setStyleSheet(QLatin1String(second ? kOtherList : kActiveList));
    List2->setStyleSheet(QLatin1String(second ? kActiveList : kOtherList));
}

void TForm1::BitBtn2Click()
{
    const QString typed = Edit1->text().trimmed();
    const QString path = platform::mapPath(typed);
    if (typed.isEmpty() || !QFileInfo(path).isDir()) {
        ui::showMessage(QStringLiteral("The folder %1 cannot be found. A network share is "
                                       "reached once it is mounted here.")
                            .arg(typed));
        return;
    }
    DirectoryListBox1->setDirectory(path);
    soundList->setDirectory(path);
}

void TForm1::input2Click()
{
    const QString chosen = ui::getOpenFileName(QStringLiteral("not relevant"),
                                               platform::mapPath(folder->text()), QString());
    if (!chosen.isEmpty())
        folder->setText(QFileInfo(chosen).absolutePath() + QLatin1Char('/'));
}

void TForm1::folder2_btnClick()
{
    const QString chosen = ui::getOpenFileName(QStringLiteral("not relevant"),
                                               platform::mapPath(folder2->text()), QString());
    if (!chosen.isEmpty())
        folder2->setText(QFileInfo(chosen).absolutePath() + QLatin1Char('/'));
}

void TForm1::batch_table2_openClick()
{
    if (!DataForm)
        return;
    TDataForm& g = *DataForm;
    platform::db::Table* was = g.current_table;
    try {
        g.current_table = &g.Records1;
        g.openTableClick();
        g.current_table = was;
        ShowBatchTables();
    } catch (const DbError& e) {
        g.current_table = was;
        TellProblem(e);
    }
}

void TForm1::MtimesNClick()
{
    const int mode = MtimesN->itemIndex();
    const bool tables = mode == 2 || mode == 3;
    target_score->setVisible(tables);
    for (QWidget* list : std::initializer_list<QWidget*>{List1, List2}) {
        list->setVisible(!tables);
        if (auto* caption = target_score->parentWidget()->findChild<QLabel*>(
                list->objectName() + QStringLiteral("_caption"), Qt::FindDirectChildrenOnly))
            caption->setVisible(!tables);
    }
    if (mode == 3 || mode == 2) {
        ShowBatchTables();
        for (QWidget* w : std::initializer_list<QWidget*>{batch_tablename2, table2L,
                                                          batch_count_table2, batch_table2_open,
                                                          batch_folder2, folder2, folder2_btn})
            w->setVisible(mode == 3);
        selection->setVisible(mode == 2);
        querry_text->setVisible(mode == 2);
    }
}

void TForm1::ShowBatchTables()
{
    if (!DataForm)
        return;
    TDataForm& g = *DataForm;
    const std::pair<platform::db::Table*, std::pair<QLabel*, QLabel*>> shown[] = {
        {&g.Records, {table1L, table1_numL}}, {&g.Records1, {table2L, table2_numL}}};
    for (const auto& [table, labels] : shown) {
        const QString name = table->tableName();
        labels.first->setText(name);
        QString count = QStringLiteral("-");
        try {
            if (!name.isEmpty() && g.HasTable(name))
                count = QString::number(g.CountRecords(name));
        } catch (const DbError&) {
            // The count is only shown; the run says why it cannot read the table.
        }
        labels.second->setText(count);
    }
}

void TForm1::BitBtn29Click()
{
    batch_text = QStringLiteral(
        "There are four batch modes: \r \r"
        "Score by pairs select two ordered set A, B, of sound files, and compare A1 against B1,"
        "A2 against B2 and so forth. The number of files in A and B must be the same. \r\r"
        "M x N comparisons performs all possible comparisons between the sets A and B."
        "The two sets do not have to be of equal length.\r\r"
        "Target clusters This mode reads the syllable table, find sound of specific"
        "type and compare them to a reference sound. For example, it can be used to compare"
        "sounds that belong to one cluster to a target sound (e.g., model song syllable). VL+"
        "reads the table, detect a syllable, find the file that contains it. Outline only this"
        "syllable and compare it to a target syllable.\r\r"
        "Table1 x Table2 compares all the syllables in one table to all the syllables"
        "in the other table. VL+ reads the tables, find the file that contains each syllable,"
        "and score similarity for all pairs of syllables across the two tables. For example,"
        "if table 1 contains several calls of one animal, and table 2 contains several calls"
        "from another animals, this mode will compare calls across the two animals.");
    ui::showMessageAt(batch_text, 100, 100);
}

// ---------------------------------------------------------------- what the automation calls

void TForm1::SoundList1Add(const QString& file)
{
    List1->addItem(file);
}

void TForm1::SoundList1Clear()
{
    List1->clear();
}

void TForm1::SoundList2Add(const QString& file)
{
    List2->addItem(file);
}

void TForm1::SoundList2Clear()
{
    List2->clear();
}

bool TForm1::SetBatchDir(const QString& dir)
{
    const QString path = platform::mapPath(dir);
    if (dir.trimmed().isEmpty() || !QFileInfo(path).isDir())
        return false;
    DirectoryListBox1->setDirectory(path);
    soundList->setDirectory(path);
    return true;
}

void TForm1::SetBatchMode(int mode)
{
    MtimesN->setItemIndex(mode < 0 || mode > 3 ? 1 : mode);
}

bool TForm1::DeleteRecords()
{
    if (!DataForm)
        return false;
    // The rows a run holds go first, as they would have gone before the table was emptied.
    if (const QString not_stored = StoreBatchScores(); !not_stored.isEmpty())
        TellProblem(not_stored);
    try {
        DataForm->EmptySimilarityTable();
        return true;
    } catch (const DbError& e) {
        TellProblem(e);
        return false;
    }
}

// ---------------------------------------------------------------- the run

namespace {

// A number typed in a box, or the message that refuses it.
bool ReadFloat(const QLineEdit* box, float& value, QString& problem)
{
    bool ok = false;
    value = box->text().trimmed().toFloat(&ok);
    if (!ok)
        problem = QStringLiteral("'%1' is not a valid floating point value").arg(box->text());
    return ok;
}

bool ReadInt(const QLineEdit* box, int& value, QString& problem)
{
    bool ok = false;
    value = box->text().trimmed().toInt(&ok);
    if (!ok)
        problem = QStringLiteral("'%1' is not a valid integer value").arg(box->text());
    return ok;
}

}  // namespace

void TForm1::DoBatchClick()
{
    if (const QString problem = StartBatch(); !problem.isEmpty())
        ui::showMessage(problem);
    else
        batch_for_caller = false;  // the batch the user starts tells its end in a box
}

QString TForm1::StartBatch()
{
    if (!option || !DataForm)
        return QStringLiteral("The batch does not start: there is no database connection.");
    TDataForm& g = *DataForm;
    if (batch.batch_running)
        return QStringLiteral("The batch does not start: the similarity batch is running.");
    // The batch compares on idle passes: while a box raised by one waits for its answer, a
    // batch started now would stand still, holding the program.
    if (ui::IdleDispatcher::instance().running()) {
        const QWidget* box = QApplication::activeModalWidget();
        return QStringLiteral("The batch does not start: the program waits for an answer to "
                              "its message%1. Answer it first.")
            .arg(box && !box->windowTitle().isEmpty()
                     ? QStringLiteral(" \"%1\"").arg(box->windowTitle())
                     : QString());
    }
    const int mode = std::max(MtimesN->itemIndex(), 0);
    explore::CSimilarityBatch& b = batch;
    // A run over the lists compares every file of one with every file of the other (or pairs
    // them): a list without a file leaves nothing to compare.
    if (mode == 0 || mode == 1)
        for (const auto& [list, caption] :
             {std::pair{List1, QStringLiteral("Sound 1")}, std::pair{List2, QStringLiteral("Sound 2")}})
            if (list->count() == 0)
                return QStringLiteral("The batch does not start: the list \"%1\" holds no sound "
                                      "file. Add the files to compare to both lists.")
                    .arg(caption);

    if (mode == 2 || mode == 3) {
        QString problem;
        float to_ms_value = 0, to_ms_start_value = 0;
        int limit = 0, buffer_value = 0;
        if (!ReadFloat(to_ms, to_ms_value, problem) || !ReadFloat(to_ms_start, to_ms_start_value, problem)
            || !ReadInt(iterations, limit, problem) || !ReadInt(buffer, buffer_value, problem))
            return problem;
        if (!(to_ms_value > 0) || !(to_ms_start_value > 0))
            return QStringLiteral("The times of the rows are divided by the two values: they "
                                  "must be above 0.");
        if (mode == 2)
            if (const QString problem = TargetOutlineProblem(); !problem.isEmpty())
                return problem;
        try {
            if (mode == 2) {
                b.rows1 = explore::ReadBatchSelection(g, g.Records.tableName(), selection->text());
                b.rows2.clear();
            } else {
                b.rows1 = explore::ReadBatchTable(g, g.Records.tableName());
                b.rows2 = explore::ReadBatchTable(g, g.Records1.tableName());
            }
        } catch (const DbError& e) {
            return e.message();
        }
        b.batch_to_ms = to_ms_value;
        b.batch_to_ms_start = to_ms_start_value;
        b.batch_limit = limit;
        b.batch_buffer = buffer_value;
    }

    // Paged display off for both sounds: the run's loads read whole sounds, and each load
    // says so of its own sound. A sound the run does not load (sound 1 of Target clusters, as
    // the user outlined it on a page) still holds its page: its rows count the file's frames
    // from the page's first.
    option->pagination1 = option->pagination2 = false;
    BatchResetScore();

    if (mode == 2 || mode == 3) {
        display->setTabVisible(display->indexOf(Similarity), true);
        display->setCurrentPage(Similarity);
    } else {
        calc1.draw_images = calc2.draw_images = 0;
        List1->setCurrentRow(-1);
        List2->setCurrentRow(-1);
        ShowSyllableCount();
    }
    b.list1 = ItemsOf(List1);
    b.list2 = ItemsOf(List2);
    b.Start(mode);
    batch_score_rows.clear();
    batch_stored_place = b.Place();
    option->stop_processing = false;
    try {
        if (!g.Records.active())
            g.Records.open();
    } catch (const DbError&) {
        // The run reads its own rows; the table component is only shown.
    }
    batch_running = true;
    ShowBatchState();
    return {};
}

void TForm1::ApplicationEvents1Idle(bool& done)
{
    if (!batch.batch_running) {
        SetLamp(st, false);
        return;
    }
    SetLamp(st, true);
    const bool lists = batch.mode == 0 || batch.mode == 1;
    // The folders as the edits hold them now (corrected after a missing file, for "Resume").
    batch.folder1 = folder->text();
    batch.folder2 = folder2->text();
    if (lists) {
        // The lists as they are now (an item may have been removed during a break).
        batch.list1 = ItemsOf(List1);
        batch.list2 = ItemsOf(List2);
        batch.item1 = List1->currentRow();
        batch.item2 = List2->currentRow();
    }
    explore::BatchComparator* comparator = batch_comparator;
    WindowComparator window(*this);
    if (!comparator)
        comparator = &window;
    // A score the Score button saves itself ("Automatically save similarity" checked during
    // the run) goes after the rows held, never before them.
    QString not_stored;
    if (!batch_score_rows.empty() && autosave_similarity->isChecked())
        not_stored = StoreBatchScores();
    explore::BatchStepResult r;
    if (not_stored.isEmpty()) {
        r = batch.Step(*comparator);
        if (!r.log.isEmpty()) {
            batch_text = r.log;
            batch_log->appendPlainText(r.log);
        }
        // The rows held are stored when the run stops (Break during a pair included) or the
        // first of them has waited long enough.
        if (batch_score_rows.empty())
            batch_stored_place = batch.Place();
        else if (!batch.batch_running || batch_rows_clock.elapsed() >= batch_store_ms)
            not_stored = StoreBatchScores();
    }
    if (lists) {
        List1->setCurrentRow(batch.item1);
        List2->setCurrentRow(batch.item2);
    }
    // (A run stopped by "Break" during the step ends here too.)
    if (r.stop == explore::BatchStop::None && not_stored.isEmpty() && batch.batch_running) {
        done = false;
        return;
    }
    batch_running = false;
    BatchStopped();
    ShowBatchState();
    QString told = not_stored;
    if (told.isEmpty() && !r.message.isEmpty())
        told = r.message + (r.reason.isEmpty() ? QString() : QStringLiteral("\n\n") + r.reason);
    if (told.isEmpty())
        return;
    // A batch a program started through automation is told in its log and on standard error:
    // a box there would wait for a click that may never come, holding the calls that follow
    // and the program's end.
    if (batch_for_caller)
        std::fprintf(stderr, "virelle: the similarity batch stopped: %s\n", qPrintable(told));
    else
        ui::messageBox(told, QString(), ui::btnOk, ui::Icon::Warning);
}

QString TForm1::StoreBatchScores()
{
    if (batch_score_rows.empty()) {
        batch_stored_place = batch.Place();
        return {};
    }
    std::vector<SimilarityScoreRow> rows;
    rows.swap(batch_score_rows);
    QString problem = QStringLiteral("there is no database connection");
    if (DataForm) {
        try {
            DataForm->SaveSimilarityScores(rows);
            batch_stored_place = batch.Place();
            return {};
        } catch (const DbError& e) {
            problem = e.message();
        }
    }
    // None of the rows is stored: their pairs are compared again after "Resume". The lists
    // show the place gone back to, as a step reads its items from them.
    batch.GoBack(batch_stored_place);
    batch.Break();
    batch_running = false;
    if (batch.mode == 0 || batch.mode == 1) {
        List1->setCurrentRow(batch_stored_place.item1);
        List2->setCurrentRow(batch_stored_place.item2);
    }
    // Between steps; a step under way ends the run when it returns.
    if (!scoring_running)
        BatchStopped();
    ShowBatchState();
    const QString which = rows.size() == 1
                              ? QStringLiteral("the score of the last comparison was")
                              : QStringLiteral("the scores of the last %1 comparisons were")
                                    .arg(rows.size());
    const QString text = QStringLiteral("the batch stopped: %1 not saved (%2); Resume "
                                        "compares again what was not saved")
                             .arg(which, problem);
    batch_text = text;
    batch_log->appendPlainText(text);
    return text;
}

void TForm1::breakItClick()
{
    // A scoring under way stops at its next step (the pair is not saved).
    if (scoring_running)
        scoring_stop = true;
    batch.Break();
    batch_running = false;
    if (batch.mode == 0 || batch.mode == 1)
        calc1.draw_images = calc2.draw_images = 1;
    const QString not_stored = StoreBatchScores();
    // The pages are brought up to date between steps; a step under way does it as it ends.
    if (!scoring_running)
        BatchStopped();
    ShowBatchState();
    if (!not_stored.isEmpty())
        ui::messageBox(not_stored, QString(), ui::btnOk, ui::Icon::Warning);
}

void TForm1::BitBtn22Click()
{
    if (batch.batch_running)
        return;
    if (batch.mode == 2)
        if (const QString problem = TargetOutlineProblem(); !problem.isEmpty()) {
            ui::showMessage(problem);
            return;
        }
    batch_for_caller = false;
    batch.Resume();
    batch_stored_place = batch.Place();
    if (batch.mode == 0 || batch.mode == 1)
        calc1.draw_images = calc2.draw_images = 0;
    if (option)
        option->stop_processing = false;
    batch_running = true;
    ShowBatchState();
}

void TForm1::ShowBatchState()
{
    SetLamp(st, batch.batch_running);
    DoBatch->setEnabled(!batch.batch_running);
    BitBtn22->setEnabled(!batch.batch_running);
}
