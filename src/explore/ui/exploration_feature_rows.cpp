// Rows of the feature lists: the features at a point, the vectors of an outlined interval and
// its statistics; the lists' editing commands; the marked column of the feature curve shown;
// and the way back from a selected row to its place on the sound.
#include "explore/ui/exploration.h"

#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "explore/feature_lists.h"
#include "explore/paging.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/reportlist.h"
#include "platform/ui/speedbuttons.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Message shown by DeleteFeatureRows when a delete command finds no selected row in the list.
const QString kNoRowSelected =
    QStringLiteral("No row selected. Please click on a row to highlight it and try again");

// The number in a cell of a data row of the list; none for a row outside the data rows or a
// cell that holds no number.
std::optional<double> CellNumber(const ui::ReportList& list, int row, int column)
{
    // Row 0 and rows at or past the row count are not data rows. For example, with a row count of
    // 4 only rows 1 to 3 are read.
    if (row < 1 || row >= list.rowCount())
        return std::nullopt;
    bool ok = false;
    // An empty or non-numeric cell leaves ok false and gives nullopt, so the select handlers
    // return without moving the display.
    const double value = list.cell(row, column).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- rows

void TForm1::save_features_at_pointerClick(QObject* sender)
{
    Q_UNUSED(sender);
    // The sound is chosen by the page on show, not by the sender.
    const int n = display->currentPage() == Song1 ? 1 : 2;
    Sound s = S(n);
    // Tab 0, the pointer list, is brought forward before the row is written.
    s.c.features_display->setCurrentIndex(0);
    // The x of the last click on that sound's image picks the frame whose features are read.
    const int x = n == 1 ? click_x1 : click_x2;
    const explore::PointerValues p =
        explore::FeaturesAt(ArraysOf(n), x, s.calc.bin_width, SoundMsPerFrame(n), s.pagination,
                            s.page_start);
    ui::ReportList& list = *PointerList(n);
    // A reference to the per-sound counter, so the increment at the end moves the stored counter.
    // After a clear it is 1, so the first save writes row 1.
    int& row = n == 1 ? pointer_row1 : pointer_row2;
    list.beginUpdate();
    // The list grows by one row before the cells are filled. The counter, not the row count,
    // chooses which row takes the values.
    list.addRow();
    list.setCell(row, 1, explore::ListCellText(p.time, explore::kTimeCellLength));
    // Columns 2 to 11 take the ten features. Column 12 (k = 10) is written only when p.has_das;
    // otherwise it stays empty.
    for (int k = 0; k < 11; ++k)
        if (k < 10 || p.has_das)
            list.setCell(row, k + 2, explore::ListCellText(p.values[k]));
    list.setCell(row, 13, (n == 1 ? m1 : m2).comments->text());
    list.endUpdate();
    // Scrolls so the last eight rows show. For example, 12 rows gives a first visible row of 4.
    if (list.rowCount() > 8)
        list.setFirstVisibleRow(list.rowCount() - 8);
    ++row;
}

void TForm1::add_raw_featuresClick(QObject* sender)
{
    // Each sound's own button picks that sound. Any other sender, such as this form, falls back to
    // the page on show.
    const int n = SoundOfSender(sender, m1.add_raw_features, m2.add_raw_features);
    Sound s = S(n);
    // Outline state 2 is required, which is the state the message asks for: two clicks on the
    // sonogram.
    if ((n == 1 ? outline_state1 : outline_state2) != 2) {
        ui::messageBox(QStringLiteral("You need to outline an interval first, use mouse to click "
                                      "in two location on sonogram image"),
                       QString(), ui::btnOk);
        return;
    }
    const int first = s.start, last = s.end;
    // VectorRowCount turns the outlined frame bounds into the number of rows to append.
    const int count = explore::VectorRowCount(first, last);
    // Times are the file's: a page's columns start at the page's first frame.
    const int offset = PageOffset(n);
    const double ms = SoundMsPerFrame(n);
    const explore::FeatureArrays f = ArraysOf(n);
    // The page is stored as page_start - 1000. feature_vector_listSelectCell reads column 13 back
    // as an integer and passes it to VectorReturn.
    const QString page = QString::number(s.page_start - 1000);
    ui::ReportList& list = *VectorList(n);
    // Counter of rows already filled. New rows go below it, at filled + 1 and on.
    int& filled = n == 1 ? vector_row1 : vector_row2;
    list.beginUpdate();
    double values[11];
    // Row r and frame first + i advance together. For example, with filled 0 and first 100, row 1
    // gets frame 101 and its time comes from offset + 101.
    for (int i = 1; i <= count; ++i) {
        const int r = filled + i;
        list.setCell(r, 1, explore::ListCellText(explore::FrameTime(offset + first + i, ms),
                                                 explore::kTimeCellLength));
        explore::VectorValues(f, first + i, values);
        for (int k = 0; k < 11; ++k)
            list.setCell(r, k + 2, explore::ListCellText(values[k]));
        list.setCell(r, 13, page);
        // One row is added after each row is filled, keeping an empty row below the data.
        list.addRow();
    }
    list.endUpdate();
    // Advancing by count makes the next interval append after this one.
    filled += count;
}

void TForm1::save_rawfeaturesClick()
{
    (display->currentPage() == Song1 ? s1 : s2).features_display->setCurrentIndex(1);
    // Tab 1, the vector list, is shown first. Passing this as sender makes add_raw_featuresClick
    // choose the sound by page.
    add_raw_featuresClick(this);
}

void TForm1::Saverawfeatures1Click()
{
    s1.features_display->setCurrentIndex(1);
    // Sound 1 only. interval_stats1 is checked here, and add_raw_featuresClick still checks
    // outline_state1 after this.
    if (!interval_stats1) {
        ui::messageBox(QStringLiteral("Before you can save raw features you must outline the "
                                      "sound interval. Click on the sonogram in two different "
                                      "locations and then try again"),
                       QString(), ui::btnOk, ui::Icon::Error);
        return;
    }
    // Passing sound 1's button as sender makes SoundOfSender return 1 whatever page is shown.
    add_raw_featuresClick(m1.add_raw_features);
}

void TForm1::save_mean_featuresClick()
{
    (display->currentPage() == Song1 ? s1 : s2).features_display->setCurrentIndex(2);
    // Tab 2, the statistics list, is shown before AddBtClick runs.
    AddBtClick(this);
}

void TForm1::AddStatisticsRow(int sound)
{
    MeasureControls& m = sound == 1 ? m1 : m2;
    Sound s = S(sound);
    ui::ReportList& list = *StatisticsList(sound);
    int& row = sound == 1 ? stats_row1 : stats_row2;
    // Every write lands in the row named by the per-sound counter. Time cells take the longer
    // kTimeCellLength.
    auto cell = [&list, &row](int column, double value, int length = explore::kValueCellLength) {
        list.setCell(row, column, explore::ListCellText(value, length));
    };
    // The labels by list column: amplitude, pitch, mean frequency, contour, goodness, FM, AM,
    // entropy, continuity in time and in frequency.
    static const int order[10] = {7, 2, 0, 1, 8, 3, 5, 6, 9, 10};
    const QString comment = m.comments->text();
    list.beginUpdate();
    cell(1, m.duration->value());
    // Four blocks of twelve columns: averages in 2 to 11, minima in 14 to 23, maxima in 26 to 35,
    // variances in 38 to 47.
    for (int k = 0; k < 10; ++k) {
        const StatLabels& l = m.stats[static_cast<size_t>(order[k])];
        cell(2 + k, l.avg->value());
        cell(14 + k, l.min->value());
        cell(26 + k, l.max->value());
        cell(38 + k, l.var->value());
    }
    // The last column of each block holds the comment, so it shows whichever block is scrolled to.
    for (int column : {12, 24, 36, 48})
        list.setCell(row, column, comment);
    // Begin and end go to columns 13 and 25, the cells feature_statistics_ViewSelectCell reads to
    // return to the interval.
    cell(13, m.begin->value(), explore::kTimeCellLength);
    cell(25, m.end->value(), explore::kTimeCellLength);
    list.setCell(row, 37, QString());
    // Column 49 holds the page, stored as page_start - 1000 as in the vector list.
    list.setCell(row, 49, QString::number(s.page_start - 1000));
    // The counter moves before addRow, so the next call writes the row that is added here.
    ++row;
    list.addRow();
    list.endUpdate();
    // Keeps the last five rows in view.
    if (list.rowCount() > 5)
        list.setFirstVisibleRow(list.rowCount() - 5);
}

// ---------------------------------------------------------------- the marked column

void TForm1::HighlightFeatureColumn(int column, int sound)
{
    // The same column index is marked in all three lists of the sound. A missing list is skipped.
    for (ui::ReportList* list : {PointerList(sound), VectorList(sound), StatisticsList(sound)}) {
        // Lists with only their empty row are left alone.
        if (!list || list->rowCount() <= 1)
            continue;
        list->beginUpdate();
        list->setHighlightedColumn(column);
        list->endUpdate();
    }
}

// ---------------------------------------------------------------- editing

namespace {

// Columns 1 .. last of rows 1 .. the row count as tab-separated text, the column names first.
QString ListText(const ui::ReportList& list, int last)
{
    // Reads the underlying table, so the copy is the stored cell text rather than what is drawn.
    const platform::ReportTable& t = list.table();
    // Clamps to the table's width. For example, asking for 49 columns of a 40-column table copies
    // 40.
    last = std::min(last, t.columnCount());
    QStringList names;
    for (int c = 1; c <= last; ++c)
        names << t.columnName(c);
    // The first line holds the column names. Column 0 is never copied.
    QString text = names.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int r = 1; r <= t.rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c <= last; ++c)
            cells << t.cell(r, c);
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

}  // namespace

int TForm1::SoundOfPage() const
{
    return display->currentPage() == Song1 ? 1 : 2;
}

int TForm1::SoundOfSender(const QObject* sender, const QObject* of1, const QObject* of2) const
{
    // A sender matching neither button falls back to the page on show.
    return sender == of1 ? 1 : sender == of2 ? 2 : SoundOfPage();
}

void TForm1::CopyFeatureList(ui::ReportList* list, int last_column)
{
    // Replaces whatever text the clipboard held.
    QGuiApplication::clipboard()->setText(ListText(*list, last_column));
}

void TForm1::ClearFeatureList(ui::ReportList* list, int& counter, int empty_value)
{
    list->clear();
    // One row is left, the empty row that HighlightFeatureColumn treats as no data.
    list->setRowCount(1);
    // Clearing a list takes its column names: the lists are named again.
    NameListColumns();
    // empty_value is 1 for the pointer and statistics lists, which write at the counter's row. It
    // is 0 for the vector list, which writes at counter + i.
    counter = empty_value;
}

void TForm1::DeleteFeatureRows(ui::ReportList* list, int& counter)
{
    if (list->selectedRowNumbers().empty()) {
        ui::messageBox(kNoRowSelected, QString(), ui::btnOk, ui::Icon::Error);
        return;
    }
    // The counter drops by the number of rows removed so appends follow the rows left. For
    // example, counter 5 with two rows removed becomes 3.
    counter -= list->removeSelectedRows();
}

void TForm1::features_to_clipboardClick(QObject* sender)
{
    // Sound 1 when the sender is sound 1's copy button or page 1 is shown; otherwise sound 2.
    const int n = sender == features_to_clipboard || SoundOfPage() == 1 ? 1 : 2;
    CopyFeatureList(PointerList(n), 12);
}

void TForm1::cutClick()
{
    const int n = SoundOfPage();
    // Columns 1 to 12 are copied. Column 13, the comment, is left out.
    CopyFeatureList(PointerList(n), 12);
    // Copy happens before clear, so the cut text is on the clipboard when the list empties.
    Clear_featurelistClick();
}

void TForm1::delete_feature_rowClick()
{
    const int n = SoundOfPage();
    DeleteFeatureRows(PointerList(n), n == 1 ? pointer_row1 : pointer_row2);
}

void TForm1::Clear_featurelistClick()
{
    const int n = SoundOfPage();
    ClearFeatureList(PointerList(n), n == 1 ? pointer_row1 : pointer_row2, 1);
}

void TForm1::clear_selectionClick()
{
    const int n = SoundOfPage();
    for (ui::ReportList* list : {PointerList(n), VectorList(n), StatisticsList(n)})
        list->clearSelection();
}

void TForm1::feature_vector_to_clipboardClick(QObject* sender)
{
    const int n = sender == feature_vector_to_clipboard || SoundOfPage() == 1 ? 1 : 2;
    CopyFeatureList(VectorList(n), 12);
}

void TForm1::feature_vector_cutClick(QObject* sender)
{
    // Only sound 2's cut button forces sound 2. Anything else goes by the page.
    const int n = sender == feature_vector_cut2 ? 2 : SoundOfPage();
    CopyFeatureList(VectorList(n), 12);
    ClearFeatureList(VectorList(n), n == 1 ? vector_row1 : vector_row2, 0);
}

void TForm1::delete_featurevector_rowsClick(QObject* sender)
{
    // Sound 1's delete-rows button picks sound 1; every other sender picks sound 2.
    const int n = sender == delete_featurevector_rows ? 1 : 2;
    DeleteFeatureRows(VectorList(n), n == 1 ? vector_row1 : vector_row2);
}

void TForm1::delete_featurevectorClick(QObject* sender)
{
    // Either sound's own button decides the sound. Any other sender goes by the page.
    const int n = sender == delete_featurevector || (sender != delete_featurevector2
                                                     && SoundOfPage() == 1)
                      ? 1
                      : 2;
    ClearFeatureList(VectorList(n), n == 1 ? vector_row1 : vector_row2, 0);
}

void TForm1::copy_statsClick(QObject* sender)
{
    // 49 columns reach through the page column, so all four blocks, their comments and begin/end
    // are copied.
    CopyFeatureList(StatisticsList(sender == copy_stats ? 1 : 2), 49);
}

void TForm1::cut_featurestatviewClick()
{
    const int n = SoundOfPage();
    CopyFeatureList(StatisticsList(n), 49);
    ClearFeatureList(StatisticsList(n), n == 1 ? stats_row1 : stats_row2, 1);
}

void TForm1::delete_row_statsClick()
{
    const int n = SoundOfPage();
    DeleteFeatureRows(StatisticsList(n), n == 1 ? stats_row1 : stats_row2);
}

void TForm1::Clear_featurestatviewClick(int sound)
{
    ClearFeatureList(StatisticsList(sound), sound == 1 ? stats_row1 : stats_row2, 1);
}

void TForm1::switch_stats_diplayClick(QObject* sender)
{
    // RadioGroup1 belongs to sound 2 and switch_stats_diplay to sound 1, as BuildListEditing
    // assigns them.
    RadioGroup* radio = sender == RadioGroup1 ? RadioGroup1 : switch_stats_diplay;
    const int item = radio->itemIndex();
    // Only the four items Avg, Min, Max and STD scroll the list. No choice (-1) does nothing.
    if (item < 0 || item > 3)
        return;
    // kStatisticsBlocks[item] is the first column of the chosen block.
    StatisticsList(radio == RadioGroup1 ? 2 : 1)->setFirstVisibleColumn(
        explore::kStatisticsBlocks[item]);
}

void TForm1::features_displayChange(QObject* sender)
{
    // Sound 2's tab widget picks sound 2; any other sender picks sound 1.
    const int n = sender == s2.features_display ? 2 : 1;
    Sound s = S(n);
    // Redraws only when the derivative image has slices to draw.
    if (s.calc.DerivImage()->SliceCount() > 0) {
        DrawSoundImage(n);
        DrawTimeLabels(n);
    }
    MeasureControls& m = n == 1 ? m1 : m2;
    const int tab = s.c.features_display->currentIndex();
    // The DAS button has no column in the statistics lists.
    m.curve[10]->setVisible(tab != 2);
    // The statistics tab has its column names set again each time it is shown.
    if (tab == 2)
        NameListColumns();
    // A point has no drag: the drag cursor goes.
    if (tab == 0)
        (n == 1 ? paging1 : paging2).drag_cursor->hide();
    // The comment edit is placed again for whichever tab is now current.
    PlaceCommentEdit(n);
}

void TForm1::help4Click()
{
    ui::showMessage(QStringLiteral("No help file is set up for this program."));
}

// ---------------------------------------------------------------- returning to a row

void TForm1::ReturnTo(int sound, const explore::ReturnPlan& plan)
{
    // An invalid plan, for a row that can't be placed, leaves the display untouched.
    if (!plan.valid)
        return;
    Sound s = S(sound);
    // A page is loaded only in paginated mode with a file path to read from.
    if (plan.load_page && s.pagination && !s.path.isEmpty()) {
        // The old start and position are kept so a failed load leaves the sound on the page it
        // showed.
        const int kept_start = s.page_start;
        const int kept_pos = s.page_pos;
        s.page_start = plan.page_first;
        if (plan.page_pos >= 0)
            s.page_pos = plan.page_pos;
        page_forward = true;
        if (!LoadPage(sound)) {
            s.page_start = kept_start;
            s.page_pos = kept_pos;
            return;
        }
        // Going back is allowed only once the page starts past the first kPageFrames frames.
        s.page_back = s.page_start > explore::kPageFrames;
        PlaceStripCursor(sound);
    }
    // The image and time labels are redrawn before the marks, so the lines sit on the fresh image.
    DrawSoundImage(sound);
    DrawTimeLabels(sound);
    TImageControl& image = *s.c.image;
    image.SetPenWidth(1);
    // A negative x means no line. Each line runs down the image from y 0 to 240.
    if (plan.red_x >= 0) {
        image.SetPenColor(Qt::red);
        image.Line(plan.red_x, 0, plan.red_x, 240);
    }
    if (plan.blue_x >= 0) {
        image.SetPenColor(Qt::blue);
        image.Line(plan.blue_x, 0, plan.blue_x, 240);
    }
    if (plan.measure) {
        // stats_sound is zero-based: sound 1 is 0.
        stats_sound = sound - 1;
        IntervalStatistics(plan.measure_a, plan.measure_b);
    }
    // Scrolling applies only without pagination, and only when the plan gives a position of 0 or
    // more.
    if (plan.scroll >= 0 && !s.pagination)
        s.c.scroll->horizontalScrollBar()->setValue(plan.scroll);
}

void TForm1::feature_at_pointer_listSelectCell(int row)
{
    const int n = SoundOfPage();
    // The time is read from column 1. A row without a number, such as the empty row, does nothing.
    const std::optional<double> time = CellNumber(*PointerList(n), row, 1);
    if (!time)
        return;
    ReturnTo(n, explore::PointerReturn(*time, SoundMsPerFrame(n), S(n).pagination));
    // The pointer panel's labels take the row's values after the display has moved.
    ShowPointerRow(n, row);
}

void TForm1::feature_vector_listSelectCell(int sound, int row)
{
    ui::ReportList& list = *VectorList(sound);
    // stats_sound is set before the row is checked, so even a click on the empty row changes it.
    stats_sound = sound - 1;
    const std::optional<double> time = CellNumber(list, row, 1);
    if (!time)
        return;
    // The page column as written by add_raw_featuresClick. A non-numeric cell gives 0.
    const int page = list.cell(row, 13).toInt();
    ReturnTo(sound, explore::VectorReturn(*time, SoundMsPerFrame(sound), S(sound).pagination,
                                          page));
}

void TForm1::feature_statistics_ViewSelectCell(int sound, int row)
{
    ui::ReportList& list = *StatisticsList(sound);
    stats_sound = sound - 1;
    // Columns 13 and 25 hold the interval's begin and end, as AddStatisticsRow writes them. Both
    // must be numbers.
    const std::optional<double> start = CellNumber(list, row, 13);
    const std::optional<double> end = CellNumber(list, row, 25);
    if (!start || !end)
        return;
    ReturnTo(sound, explore::StatisticsReturn(*start, *end, SoundMsPerFrame(sound),
                                              S(sound).pagination));
}

// ---------------------------------------------------------------- controls

void TForm1::ShowPointerRow(int sound, int row)
{
    // The pointer panel's labels, by their names: time, then the eleven features.
    static const char* const names[2][12] = {
        {"timeL", "AmplitudeL", "pitchL", "PeakFreqL", "Principal_frN1", "PgoodL", "modulationL",
         "AML", "entropyL", "continuity_tN1", "continuity_fN1", "slopeN1"},
        {"time2L", "Amplitude2L", "pitch2L", "PeakFreq2L", "Principal_frN2", "PgoodL2",
         "modulation2L", "AM2L", "entropy2L", "continuity_tN2", "continuity_fN2", "slopeN2"}};
    ui::ReportList& list = *PointerList(sound);
    // List columns 1 to 12 map to the twelve labels. A missing label or a non-numeric cell, such
    // as an empty DAS cell, leaves that label's old value.
    for (int k = 0; k < 12; ++k) {
        auto* label = findChild<NumLabel*>(QLatin1String(names[sound - 1][k]));
        bool ok = false;
        const double v = list.cell(row, k + 1).toDouble(&ok);
        if (label && ok)
            label->setValue(v);
    }
}

void TForm1::BuildListEditing()
{
    // Object names of one tab's four buttons: copy, cut, delete row and delete all.
    struct Names {
        const char *copy, *cut, *row, *all;
    };
    const Names pointer[2] = {{"features_to_clipboard", "cut", "delete_feature_row",
                               "Clear_featurelist"},
                              {"features_to_clipboard2", "BitBtn8", "BitBtn11", "BitBtn13"}};
    const Names vector[2] = {{"feature_vector_to_clipboard", "feature_vector_cut",
                              "delete_featurevector_rows", "delete_featurevector"},
                             {"feature_vector_to_clipboard2", "feature_vector_cut2",
                              "delete_vector_row2", "delete_featurevector2"}};
    const Names stats[2] = {{"copy_stats", "cut_featurestatview", "delete_row_stats",
                             "Clear_featurestatview"},
                            {"copy_stats2", "BitBtn19", "BitBtn4", "Clear_featurestatview2"}};
    for (int n : {1, 2}) {
        SoundControls& c = n == 1 ? s1 : s2;
        // The lists take most of the panel; the data controls keep the rest. Every tab's caption
        // shows (shortened when it must be) so that a tab is one click away.
        c.features_display->setGeometry(0, 0, 202, 168);
        c.data_control->setGeometry(0, 172, 202, 152);
        c.features_display->setElideMode(Qt::ElideRight);
        c.features_display->setUsesScrollButtons(false);
        QFont small = c.features_display->font();
        // Two points smaller but not below 6. For example, 9 becomes 7 and 7 becomes 6.
        small.setPointSize(std::max(small.pointSize() - 2, 6));
        // Zero-initialised: only the pointer tab fills slot 4, so made[1][4] and made[2][4] stay
        // null.
        QPushButton* made[3][5] = {};
        const Names* names[3] = {&pointer[n - 1], &vector[n - 1], &stats[n - 1]};
        for (int t = 0; t < 3; ++t) {
            QWidget* tab = c.features_display->widget(t);
            auto* layout = qobject_cast<QVBoxLayout*>(tab->layout());
            // A tab's existing vertical layout is reused; otherwise one is made.
            if (!layout)
                layout = new QVBoxLayout(tab);
            // Two rows of small buttons fit the panel's width: copy, cut and delete row; delete
            // all and clear selection (the statistics tab: its Avg/Min/Max/STD choice).
            auto* row = new QHBoxLayout;
            auto* row2 = new QHBoxLayout;
            row->setSpacing(2);
            row2->setSpacing(2);
            const char* button_names[4] = {names[t]->copy, names[t]->cut, names[t]->row,
                                           names[t]->all};
            const char* captions[4] = {"Copy", "Cut", "Delete row",
                                       t == 2 && n == 2 ? "Delete all"
                                       : t == 2         ? "Delete All"
                                                        : "Delete all data"};
            for (int k = 0; k < 4; ++k) {
                made[t][k] = ui::Button(tab, button_names[k], QLatin1String(captions[k]));
                made[t][k]->setFont(small);
                made[t][k]->setMinimumWidth(0);
                (k < 3 ? row : row2)->addWidget(made[t][k]);
            }
            if (t == 0) {
                made[t][4] = ui::Button(tab, n == 1 ? "clear_selection" : "BitBtn10",
                                        QStringLiteral("Clear selection"));
                made[t][4]->setFont(small);
                made[t][4]->setMinimumWidth(0);
                row2->addWidget(made[t][4]);
            }
            if (t == 2) {
                auto* radio = ui::Named(
                    new RadioGroup(QString(),
                                   {QStringLiteral("Avg"), QStringLiteral("Min"),
                                    QStringLiteral("Max"), QStringLiteral("STD")},
                                   0, 4, tab),
                    n == 1 ? "switch_stats_diplay" : "RadioGroup1");
                radio->setFont(small);
                layout->addWidget(radio);
                (n == 1 ? switch_stats_diplay : RadioGroup1) = radio;
                connect(radio, &RadioGroup::itemClicked, this,
                        [this, radio] { switch_stats_diplayClick(radio); });
            }
            // The stretch keeps the buttons packed to the left.
            row->addStretch(1);
            row2->addStretch(1);
            layout->addLayout(row);
            layout->addLayout(row2);
        }
        // The members are set here because the click handlers compare the sender against them to
        // choose the sound.
        if (n == 1) {
            features_to_clipboard = made[0][0];
            cut = made[0][1];
            delete_feature_row = made[0][2];
            Clear_featurelist = made[0][3];
            clear_selection = made[0][4];
            feature_vector_to_clipboard = made[1][0];
            feature_vector_cut = made[1][1];
            delete_featurevector_rows = made[1][2];
            delete_featurevector = made[1][3];
            copy_stats = made[2][0];
            cut_featurestatview = made[2][1];
            delete_row_stats = made[2][2];
            Clear_featurestatview = made[2][3];
        } else {
            features_to_clipboard2 = made[0][0];
            BitBtn8 = made[0][1];
            BitBtn11 = made[0][2];
            BitBtn13 = made[0][3];
            BitBtn10 = made[0][4];
            feature_vector_to_clipboard2 = made[1][0];
            feature_vector_cut2 = made[1][1];
            delete_vector_row2 = made[1][2];
            delete_featurevector2 = made[1][3];
            copy_stats2 = made[2][0];
            BitBtn19 = made[2][1];
            BitBtn4 = made[2][2];
            Clear_featurestatview2 = made[2][3];
        }
        // Connects a click to a handler that gets the form and the clicked button as sender.
        auto on = [this](QPushButton* b, auto handler) {
            connect(b, &QPushButton::clicked, this, [this, b, handler] { handler(this, b); });
        };
        on(made[0][0], [](TForm1* w, QObject* b) { w->features_to_clipboardClick(b); });
        on(made[0][1], [](TForm1* w, QObject*) { w->cutClick(); });
        on(made[0][2], [](TForm1* w, QObject*) { w->delete_feature_rowClick(); });
        on(made[0][3], [](TForm1* w, QObject*) { w->Clear_featurelistClick(); });
        on(made[0][4], [](TForm1* w, QObject*) { w->clear_selectionClick(); });
        on(made[1][0], [](TForm1* w, QObject* b) { w->feature_vector_to_clipboardClick(b); });
        on(made[1][1], [](TForm1* w, QObject* b) { w->feature_vector_cutClick(b); });
        on(made[1][2], [](TForm1* w, QObject* b) { w->delete_featurevector_rowsClick(b); });
        on(made[1][3], [](TForm1* w, QObject* b) { w->delete_featurevectorClick(b); });
        on(made[2][0], [](TForm1* w, QObject* b) { w->copy_statsClick(b); });
        on(made[2][1], [](TForm1* w, QObject*) { w->cut_featurestatviewClick(); });
        on(made[2][2], [](TForm1* w, QObject*) { w->delete_row_statsClick(); });
        // The sound is captured, so this clear ignores the page on show.
        on(made[2][3], [n](TForm1* w, QObject*) { w->Clear_featurestatviewClick(n); });
        // The tab widget is passed as sender so features_displayChange can tell which sound
        // changed.
        connect(c.features_display, &QTabWidget::currentChanged, this,
                [this, t = c.features_display] { features_displayChange(t); });
        // A selected row takes the user back to its place, whether chosen by a click or by
        // the arrow keys (a click that made the row current is not taken twice).
        auto returns = [this](ui::ReportList* list, std::function<void(int)> to) {
            // One flag per list, shared by the two connections below.
            auto moved = std::make_shared<bool>(false);
            connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                    [to, moved](const QModelIndex& now, const QModelIndex&) {
                        if (!now.isValid())
                            return;
                        *moved = true;
                        // Model rows start at 0 while the list's rows start at 1, hence the + 1.
                        to(now.row() + 1);
                    });
            connect(list, &QAbstractItemView::clicked, this, [to, moved](const QModelIndex& i) {
                // std::exchange clears the flag, so only the click that follows a current-row
                // change is skipped.
                if (std::exchange(*moved, false))
                    return;
                to(i.row() + 1);
            });
        };
        returns(PointerList(n), [this](int row) { feature_at_pointer_listSelectCell(row); });
        returns(VectorList(n), [this, n](int row) { feature_vector_listSelectCell(n, row); });
        returns(StatisticsList(n),
                [this, n](int row) { feature_statistics_ViewSelectCell(n, row); });
    }
}
