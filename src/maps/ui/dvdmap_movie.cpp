// The feature-map window: opening a table, the time control, the movie, the jumps, the colours
// and the histograms.
#include "charts/ui/markchart.h"
#include "frame/ui/animalsform.h"
#include "maps/ui/dvdmap.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/ui/charts/scatter3d.h"
#include "platform/ui/charts/surfaceplot.h"
#include "platform/ui/colordialog.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/selectiontrackbar.h"
#include "platform/ui/speedbuttons.h"
#include "platform/ui/waitcursor.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <cmath>

namespace {

// The warning shown when a move of the time control or a timer step cannot read its rows; the
// database's own message is not shown with it.
const QString kReadFailed = QStringLiteral("Could not read data!");

// Images are bitmaps unless their name ends in ".png".
const char* ImageFormat(const QString& path)
{
    // The comparison ignores case, so "map.PNG" is saved as PNG; any other name, including one
    // without an extension, is written as BMP.
    return path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "PNG" : "BMP";
}

}  // namespace

// The time control as the jumps and the histogram move it.
class TDVD_map::Cursor : public maps::HistogramCursor {
public:
    // Holds a reference to the window, so every Cursor is made on the stack inside the handler
    // that uses it and never outlives the window.
    explicit Cursor(TDVD_map& w) : w_(w) {}
    int Position() const override { return w_.Location->value(); }
    int Minimum() const override { return w_.Location->minimum(); }
    int Maximum() const override { return w_.Location->maximum(); }
    // A failed read during a timer step, jump or histogram is stored in read_error_ by
    // LocationChange; here it is cleared and turned into an exception, so the caller stops instead
    // of going on with stale rows.
    void SetPosition(int p) override
    {
        w_.Location->setValue(p);
        if (!w_.read_error_.isEmpty()) {
            const QString error = w_.read_error_;
            w_.read_error_.clear();
            throw platform::db::DbError(error);
        }
    }
    int Hour() const override { return w_.current_hour; }
    int Day() const override { return w_.current_day; }
    // These are the rows of the last read, so after SetPosition they belong to the new position.
    const std::vector<maps::SyllableRow>& Rows() const override { return w_.rows; }
    int Step() const override { return w_.slide->value(); }

private:
    TDVD_map& w_;
};

// ---------------------------------------------------------------- opening a table

void TDVD_map::open_tableClick()
{
    // Without the data form there is no chooser and no connection, so the click does nothing.
    if (!DataForm)
        return;
    QString chosen;
    // The chooser is wrapped so the name picked in the dialog lands in chosen; a cancel or a
    // missing chooser leaves it empty and nothing is opened below.
    auto original = DataForm->tableChooser;
    DataForm->tableChooser = [&](int type) {
        chosen = original ? original(type) : QString();
        return chosen;
    };
    // openTableClick opens into whatever current_table points at, so it is aimed at Records first.
    DataForm->current_table = &DataForm->Records;
    try {
        DataForm->openTableClick();
    } catch (const std::exception& e) {
        // Restored on the error path as well, because the wrapper captures chosen, a local that is
        // gone once this method returns.
        DataForm->tableChooser = original;
        ui::messageBox(QString::fromUtf8(e.what()), QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
        return;
    }
    DataForm->tableChooser = original;
    if (!chosen.isEmpty())
        TableChosen(DataForm->Records.tableName());
}

void TDVD_map::TableChosen(const QString& table)
{
    try {
        // The first column's name tells the kind of table: "recnum" means a syllable table and
        // "time" a raw-feature table.
        auto fields = DataForm->RunQuery(QStringLiteral("SHOW COLUMNS FROM ")
                                         + platform::db::quoteIdentifier(table));
        work_text.clear();
        // An empty column list leaves work_text empty, which ends in the "not recognized" message.
        if (fields && !fields->isEmpty()) {
            fields->first();
            work_text = fields->field(0).asString();
        }
        if (work_text == QLatin1String("recnum")) {
            // Page 4 is the raw-feature chart, so a syllable table moves the display to the 2-D
            // page, index 1.
            if (display->currentIndex() == 4)
                display->setCurrentIndex(1);
            raw_mode = false;
        } else if (work_text == QLatin1String("time")) {
            raw_mode = true;
            // A raw table is read as a scan from its first frame; each ReadPosition takes the next
            // block of "syllables shown" frames.
            DataForm->OpenRawScan(DataForm->MyConnection1.database(), table);
            display->setCurrentIndex(4);
            raw_color = maps::kRed;
            // A starting range for the raw chart; picking a raw feature with its own range
            // replaces one axis of it.
            raw_features_chart->SetRange(0, 3000, 0, 1000);
            displayChange();
        } else {
            ui::messageBox(QStringLiteral("Table type was not recognized as syllable table or as "
                                          "raw features table -- please try again."),
                           QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
            return;
        }
        // A new table starts its movie afresh.
        kept = Kept();
        table_name->setText(table);
        const int count = DataForm->CountRecords(table);
        recordsNum->setText(QString::number(count));
        // No animal found (or no animals table) leaves the animal's captions as they were, but
        // an age is only ever counted from this table's own animal.
        hatch_date = 0;
        current_age->setText(QStringLiteral("-"));
        try {
            if (auto animal = DataForm->AnimalForName(table); animal && !animal->isEmpty()) {
                animal->first();
                bird_name->setText(animal->fieldByName(QStringLiteral("bird_name")).asString());
                model->setText(animal->fieldByName(QStringLiteral("model")).asString());
                const QDate hatched = animal->fieldByName(QStringLiteral("hatched")).asDate();
                const QDate trained = animal->fieldByName(QStringLiteral("training")).asDateTime().date();
                // Counted in days from a fixed epoch, because ReadPosition subtracts it from
                // maps::DayCount of a row's serial number, and both counts have to start at the
                // same day.
                hatch_date = hatched.isValid() ? QDate(1899, 12, 30).daysTo(hatched) : 0;
                // The training caption is the number of days from hatching to training; it stays
                // as it was unless both dates are valid.
                if (hatched.isValid() && trained.isValid())
                    training->setText(QString::number(hatched.daysTo(trained)));
            }
        } catch (const std::exception&) {
        }
        // CheckOpen weighs the row count against "syllables shown": TooFewRows refuses the table,
        // LessThanTwice sets the position but returns before the movie and histogram buttons are
        // turned on.
        const maps::OpenCheck check = maps::CheckOpen(count, interval_val->value());
        if (check == maps::OpenCheck::TooFewRows) {
            // The time control still spans the table shown before: nothing plays until a table
            // that fits is opened.
            Timer1->stop();
            SetMovieEnabled(false);
            do_histogram->setEnabled(false);
            ui::messageBox(QStringLiteral("Table do not contain enough data, try decreasing "
                                          "\"syllables shown\" and then reopen."),
                           QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
            return;
        }
        // As a track bar: a minimum above the maximum is not taken. The rows of the new
        // position are read once the range stands.
        {
            // The blocker keeps each range change from starting its own read; the one read happens
            // in LocationChange below.
            const QSignalBlocker block(Location);
            Location->setMaximum(std::max(1, count - int(interval_val->value())));
            // The range ends at the row count; the minimum is raised to the interval only when it
            // fits. For example, 5000 rows with an interval of 4000 give a range of 4000 to 5000.
            Location->setMaximum(count);
            if (interval->value() <= Location->maximum())
                Location->setMinimum(interval->value());
            // Position 1 and an empty selection start the new table at its beginning.
            Location->setValue(1);
            Location->SetSelection(0, 0);
        }
        LocationChange();
        if (check == maps::OpenCheck::LessThanTwice) {
            ui::messageBox(QStringLiteral("Table do not contain enough data, try reducing "
                                          "\"syllables shown\" and reopen."),
                           QStringLiteral("Information"), ui::btnOk, ui::Icon::Information);
            return;
        }
        SetMovieEnabled(true);
        do_histogram->setEnabled(true);
    } catch (const std::exception& e) {
        ui::messageBox(QString::fromUtf8(e.what()), QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
    }
}

// ---------------------------------------------------------------- the time control

void TDVD_map::ReadPosition()
{
    if (!DataForm)
        return;
    if (raw_mode) {
        // Raw mode ignores the control's position and reads the next block of the scan.
        raw_rows = DataForm->ReadRawScanNext(table_name->text(), int(interval_val->value()));
        return;
    }
    // Reads rows_per_step syllables from the current position, limited to durations between the
    // two duration sliders.
    auto q = DataForm->SelectSyllableRange(0, Location->value(), min_duration->value(),
                                           max_duration->value(), rows_per_step);
    // Recorded so Timer1Timer can tell when rows_per_step changed after this read and read again.
    read_limit_ = rows_per_step;
    rows = maps::ReadSyllableRows(*q);
    // An empty read leaves the day, time and file captions of the previous position.
    if (rows.empty())
        return;
    const maps::SyllableRow& r = rows.front();
    // The first row sets the current day, hour and minute, which the jumps and the colour schemes
    // read.
    current_day = r.day;
    current_hour = r.hour;
    current_minute = r.minute;
    date->setText(maps::DateText(r.serial_number, r.hour, r.minute, r.second));
    filename->setText(r.file_name);
    // The age needs the animal's hatching date; without one the caption stays.
    if (hatch_date > 0)
        current_age->setText(QString::number(maps::DayCount(r.serial_number) - int(hatch_date)));
}

void TDVD_map::LocationChange()
{
    try {
        ReadPosition();
    } catch (const std::exception& e) {
        // During a step, jump or histogram the error is kept for Cursor::SetPosition to rethrow; a
        // move made by hand shows the warning at once.
        if (stepping_)
            read_error_ = QString::fromUtf8(e.what());
        else
            ui::messageBox(kReadFailed, QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
    }
}

void TDVD_map::LocationKeyDown(int key)
{
    // selection_ready makes a held Return start only one selection; the selection runs from the
    // current position to the end and turns red while the key is down.
    if (key == Qt::Key_Return && selection_ready) {
        selection_ready = false;
        Location->SetSelection(Location->value(), Location->maximum());
        Location->SetBrush(QColor(255, 0, 0));
    } else if (key == Qt::Key_Escape) {
        // Escape selects the whole span from 1 to the maximum.
        Location->SetSelection(1, Location->maximum());
    }
}

void TDVD_map::LocationKeyUp(int key)
{
    if (key != Qt::Key_Return)
        return;
    // On release the selection keeps its start and ends at the position reached, in yellow, and
    // Return may start a new one.
    selection_ready = true;
    Location->SetSelection(Location->SelStart(), Location->value());
    Location->SetBrush(QColor(255, 255, 0));
}

void TDVD_map::speedChange()
{
    // The slider holds minus the milliseconds per step, so moving it right speeds the movie up:
    // -50 gives 50 ms and a label of 20 steps per second. The timer never gets less than 1 ms.
    const int ms = -speed->value();
    speed_val->setValue(ms > 0 ? 1000.0 / ms : 0);
    Timer1->setInterval(std::max(1, ms));
}

void TDVD_map::intervalChange()
{
    interval_val->setValue(interval->value());
    slide_val->setValue(slide->value());
    // keep_items is how many chart items stay after each step: an interval of 4000 with a slide of
    // 500 keeps 3500.
    keep_items = interval->value() - slide->value();
    // With "clear" each step redraws the whole interval; without it each step reads only the
    // slide's rows and adds them to what stays.
    rows_per_step = clear->isChecked() ? interval->value() : slide->value();
}

// ---------------------------------------------------------------- the movie

void TDVD_map::playClick()
{
    // Played forward, a slide as long as the stretch the time control can move through jumps
    // from the first position past the last row: every other frame would be empty and the
    // movie would never get through the table. Nothing starts; Start stays for another try.
    if (!raw_mode && forword->isDown()
        && maps::StepPassesTheEnd(Location->minimum(), Location->maximum(), interval->value(),
                                  slide->value())) {
        // The minimum is passed both as the start and as the position, since the movie would begin
        // there.
        ui::messageBox(maps::StepPastTheEndText(Location->minimum(), Location->value(),
                                                Location->minimum(), Location->maximum(),
                                                interval->value(), slide->value()),
                       QStringLiteral("Information"), ui::btnOk, ui::Icon::Information);
        return;
    }
    // Each play restarts the development colouring and undoes a morning-blink background.
    kept.colors.ResetDevelopment();
    chart->chart()->setBackgroundBrush(QColor(255, 255, 255));
    Timer1->start();
    play->setEnabled(false);
    stop->setEnabled(true);
}

void TDVD_map::stopClick()
{
    kept.colors.ResetDevelopment();
    chart->chart()->setBackgroundBrush(QColor(255, 255, 255));
    // The chart and its item count start from zero, so the next play's trimming counts from an
    // empty chart.
    chart->ClearGraph();
    chart_items = 0;
    // Restores rows_per_step, which the trimming in DrawSyllableFrame may have changed.
    intervalChange();
    Timer1->stop();
    play->setEnabled(true);
    stop->setEnabled(false);
    // The rows read last are given back; the next step reads its own.
    rows.clear();
    raw_rows.clear();
    // Zero differs from any step size above zero, so the first step after a stop reads its rows
    // again.
    read_limit_ = 0;
}

void TDVD_map::Timer1Timer()
{
    const int page = display->currentIndex();
    // The 3-D view turns once per tick on that page, before and apart from the step's read.
    if (page == 3 && rotate->isChecked()) {
        const auto t = kept.rotation.Tick();
        chart3D->SetViewAngles(chart3D->ViewAngle(0) + t.dx, chart3D->ViewAngle(1) + t.dy,
                               chart3D->ViewAngle(2) + t.dz);
    }
    // Played forward, a step onto the table's last row (no syllable above it) ends the movie
    // where it stands, as Start refuses one whose first step would; a selection loops before.
    // (Before, it drew an empty frame, went on from its first position and said nothing.)
    if (!raw_mode && !backword->isDown()
        && maps::StepReachesTheEnd(Location->value(), Location->minimum(), Location->maximum(),
                                   interval->value(), slide->value())
        && maps::SelectionLoop(Location->maximum(), Location->SelStart(), Location->SelEnd()) < 0) {
        // The condition above applies only to syllable tables played forward; SelectionLoop
        // returning below zero for the last position means no selection would send the movie back
        // first.
        Timer1->stop();
        play->setEnabled(true);
        stop->setEnabled(false);
        const int at = Location->value();
        ui::messageBox(maps::StepPastTheEndText(at, at, Location->minimum(), Location->maximum(),
                                                interval->value(), slide->value()),
                       QStringLiteral("Information"), ui::btnOk, ui::Icon::Information);
        return;
    }
    // Set before the control moves, so a read failure reaches the catch below rather than a
    // message box from inside LocationChange.
    stepping_ = true;
    read_error_.clear();
    try {
        Cursor cursor(*this);
        // StepPosition gives the next position from the current one, the range, the interval, the
        // slide and the direction.
        cursor.SetPosition(maps::StepPosition(Location->value(), Location->maximum(),
                                              interval->value(), slide->value(),
                                              backword->isDown()));
        // A non-negative result is where the selection loops back to, so the movie repeats inside
        // the selection.
        const int loop = maps::SelectionLoop(Location->value(), Location->SelStart(),
                                             Location->SelEnd());
        if (loop >= 0)
            cursor.SetPosition(loop);
        // A control that did not move reads nothing; when the step size changed since its rows
        // were read (a preset, the sliders) they are read again, so a frame draws the rows of
        // this step and not those of the one before.
        if (!raw_mode && read_limit_ != rows_per_step) {
            LocationChange();
            if (!read_error_.isEmpty())
                throw platform::db::DbError(read_error_);
        }
        // Page 1 is the 2-D chart, 2 the cumulative bitmap and 3 the 3-D plot; a raw table draws
        // only on page 4, and other pages draw nothing.
        if (!raw_mode) {
            if (page == 2)
                DrawBitmapStep();
            else if (page == 1)
                DrawSyllableFrame(false);
            else if (page == 3)
                DrawSyllableFrame(true);
        } else if (page == 4) {
            DrawRawFrame();
        }
    } catch (const std::exception&) {
        // Any failure stops the timer, so a bad read shows one warning instead of one per tick.
        stepping_ = false;
        Timer1->stop();
        ui::messageBox(kReadFailed, QStringLiteral("Warning"), ui::btnOk, ui::Icon::Warning);
        return;
    }
    stepping_ = false;
}

// A fresh snapshot of the colour controls on each call, so changes apply to the next dot drawn.
maps::ColorChoice TDVD_map::ColorChoiceNow() const
{
    maps::ColorChoice c;
    c.scheme = color_scheme->itemIndex();
    c.time_cut = time_cut->value();
    c.time_progress = time_progress->value();
    c.user_color = user_color;
    return c;
}

maps::Rgb TDVD_map::DotColor(const maps::SyllableRow& row)
{
    // kept.colors holds the development state that play and stop reset; the hour is the current
    // position's.
    return kept.colors.Color(row, current_hour, ColorChoiceNow());
}

void TDVD_map::DrawSyllableFrame(bool three_d)
{
    if (morning_blink->isChecked()) {
        // A zero colour means no blink background for this frame; any other colour becomes the
        // chart's background.
        if (const maps::Rgb bg = kept.blink.Frame(current_day)) {
            if (three_d)
                chart3D->SetChartColor(bg);
            else
                chart->chart()->setBackgroundBrush(QColor(bg));
        }
    }
    // Trimming is decided before drawing: clear_all wipes the chart, and remove drops the oldest
    // items so keep_items stay before this step's rows are added.
    const maps::Trim trim = maps::TrimBeforeFrame(clear->isChecked(), keep_items, chart_items,
                                                  interval->value(), slide->value());
    if (trim.clear_all) {
        // The trim may change rows_per_step, and the next step then reads again because
        // read_limit_ no longer matches.
        rows_per_step = trim.rows;
        if (three_d)
            chart3D->Clear();
        else
            chart->ClearGraph();
    } else if (trim.remove > 0) {
        rows_per_step = trim.rows;
        if (three_d)
            for (int i = 0; i < trim.remove; ++i)
                chart3D->RemoveFirst();
        else
            chart->RemoveOldest(trim.remove);
        // chart_items follows what the chart holds, so the next trim knows how many to drop.
        chart_items -= trim.remove;
    }
    // The option's scales are used when it exists, otherwise defaults.
    const maps::FeatureScales scales =
        option ? maps::FeatureScales::FromOption(*option) : maps::FeatureScales();
    const int fx = featureX->itemIndex(), fy = featureY->itemIndex(), fz = featureZ->itemIndex();
    const bool lines = line->isChecked();
    // In syntax mode the marks are left out of forward play and only lines are drawn; backward
    // play draws marks because it draws no lines.
    const bool marks = !syntax_mode->isDown();
    const int bout_ms = bout_termination_dur->value(), min_count = bout_count->value();
    // Colour scheme 3 paints line pieces red or blue by the "rising" answer from the line rule.
    const bool dev_lines = color_scheme->itemIndex() == 3;
    auto& reader = kept.reader;
    // At most rows_per_step rows are drawn, even if the last read returned more.
    const int n = std::min<int>(rows_per_step, int(rows.size()));
    QRgb pen = 0;
    // The 2-D pen starts at the first row's point in black, so the first joined line begins there.
    if (lines && !three_d && n > 0) {
        pen = maps::kBlack;
        chart->MoveTo(pen, reader.Scaled(rows.front(), fx, scales),
                      reader.Scaled(rows.front(), fy, scales));
    }
    const bool backward = backword->isDown();
    for (int k = 0; k < n; ++k) {
        // Backward play walks the rows from last to first, so within a frame time runs backward
        // too.
        const maps::SyllableRow& row = rows[size_t(backward ? n - 1 - k : k)];
        // A syllable's mark and the line into it are one item of the chart, trimmed together.
        if (three_d)
            chart3D->StartItem();
        else
            chart->StartItem();
        ++chart_items;
        double x = reader.Scaled(row, fx, scales);
        double y = reader.Scaled(row, fy, scales);
        double z = reader.Scaled(row, fz, scales);
        if (jitter->isChecked()) {
            // Jitter adds 0 to 0.198 in scaled units, an even step of 0.002 for each of 100
            // values.
            x += random_.bounded(100) * 0.002;
            y += random_.bounded(100) * 0.002;
            if (three_d)
                z += random_.bounded(100) * 0.002;
        }
        QRgb colour = DotColor(row);
        if (marks || backward) {
            if (three_d) {
                chart3D->SetDataColor(colour);
                chart3D->MarkAt(x, y, z, marker_kind);
            } else {
                chart->MarkAt(colour, marker_kind, x, y);
            }
        }
        // Lines join syllables in the order they were sung, so only forward play draws them.
        if (lines && !backward) {
            // Join is given two more scaled features of the row, codes 16 and 15, with the x value
            // and the bout settings; false means the line does not join this syllable.
            const double s = reader.Scaled(row, 16, scales), d = reader.Scaled(row, 15, scales);
            bool ended_long = false, rising = false;
            if (!kept.line.Join(s, d, x, bout_ms, min_count, &ended_long, &rising)) {
                // An unjoined syllable only moves the pen there; when the rule reports a long
                // ending the new piece starts in black.
                if (ended_long)
                    colour = maps::kBlack;
                if (three_d) {
                    chart3D->SetDataColor(colour);
                    chart3D->MoveTo(x, y, z);
                } else {
                    chart->MoveTo(colour, x, y);
                }
                pen = colour;
            } else {
                if (dev_lines)
                    colour = rising ? maps::kRed : maps::kBlue;
                if (three_d) {
                    chart3D->SetDataColor(colour);
                    chart3D->DrawTo(x, y, z);
                } else {
                    // The 2-D pen draws in a single colour, so a colour change restarts the line
                    // at the last point in the new colour, keeping it unbroken.
                    if (colour != pen) {
                        // A line changes colour: its next piece starts where it stands.
                        chart->MoveTo(colour, pen_x_, pen_y_);
                        pen = colour;
                    }
                    chart->DrawTo(x, y);
                }
            }
            // Kept after each row so the next colour change restarts from this point.
            pen_x_ = x;
            pen_y_ = y;
        }
        if (calc_daily->isChecked()) {
            // Every row is added to the statistics and the text lines it returns go to Memo1; only
            // rows of cluster 1 up to kClusters - 1 move the current day and time.
            const QStringList out = stats.Add(row);
            if (row.cluster >= 1 && row.cluster < maps::ClusterStats::kClusters) {
                current_day = row.day;
                current_hour = row.hour;
                current_minute = row.minute;
            }
            for (const QString& l : out)
                Memo1->appendPlainText(l);
        }
    }
    // The chart repaints once a frame, not once a row.
    if (three_d)
        chart3D->MakeVisible();
    else
        chart->Redraw();
}

void TDVD_map::DrawBitmapStep()
{
    const maps::FeatureScales scales =
        option ? maps::FeatureScales::FromOption(*option) : maps::FeatureScales();
    const int fx = featureX->itemIndex(), fy = featureY->itemIndex();
    // An empty choice of dot size counts as the first item.
    const int k = std::max(0, dot_size->itemIndex());
    // The map adds only the slide's rows each step and keeps everything drawn before, until
    // clear_mapClick paints it white.
    const int n = std::min<int>(slide->value(), int(rows.size()));
    QPainter p(&bitmap);
    for (int i = 0; i < n; ++i) {
        const maps::SyllableRow& row = rows[size_t(i)];
        // BitmapPlace turns the scaled features into pixels with the scale and offset sliders.
        maps::BitmapPoint pt = maps::BitmapPlace(kept.reader.Scaled(row, fx, scales),
                                                 kept.reader.Scaled(row, fy, scales),
                                                 xScale->value(), xOffset->value(),
                                                 yScale->value(), yOffset->value());
        if (jitter->isChecked()) {
            // Bitmap jitter moves a dot 0 to 4 pixels right and down.
            pt.x += random_.bounded(5);
            pt.y += random_.bounded(5);
        }
        // Squares of 4, 3, 2 and 1 pixels from "Huge" to "Tiny".
        const int side = 4 - k;
        p.fillRect(QRect(pt.x, pt.y, side, side), QColor(DotColor(row)));
    }
    p.end();
    ShowBitmap();
}

void TDVD_map::ShowBitmap()
{
    // Only the top-left 560 by 405 pixels of the bitmap are shown.
    Image1->setPixmap(QPixmap::fromImage(bitmap.copy(0, 0, 560, 405)));
}

double TDVD_map::RawFeature(const RawFeatureRow& row, int item)
{
    // Each call also sets jitter_amount from the item's table entry, so the jitter after it uses
    // the jitter of that axis.
    const maps::RawItem& it = maps::RawItemOf(item);
    jitter_amount = it.jitter;
    return row.features[it.feature];
}

void TDVD_map::DrawRawFrame()
{
    const int n = int(raw_rows.size());
    // Fewer frames than "syllables shown" means the scan ran out: it is opened again from its
    // first frame and this tick draws nothing.
    if (n < interval_val->value()) {
        // The end of the table: the scan starts again from its first frame.
        DataForm->OpenRawScan(DataForm->MyConnection1.database(), table_name->text());
        return;
    }
    // Each raw frame replaces the one before rather than adding to it.
    raw_features_chart->ClearGraph();
    const int ix = rawFeatureX->itemIndex(), iy = rawFeatureY->itemIndex();
    const bool jit = jitter->isChecked();
    for (const RawFeatureRow& r : raw_rows) {
        double x = RawFeature(r, ix);
        if (jit && jitter_amount > 0)
            x += random_.bounded(jitter_amount);
        double y = RawFeature(r, iy);
        if (jit && jitter_amount > 0)
            y += random_.bounded(jitter_amount);
        raw_features_chart->MarkAt(raw_color, marker_kind, x, y);
    }
    raw_features_chart->Redraw();
}

// ---------------------------------------------------------------- jumps

namespace {

template <class Jump>
void RunJump(TDVD_map& w, bool& stepping, TDVD_map::Cursor& cursor, Jump jump)
{
    (void)w;
    // The wait cursor lasts for the whole jump, which may read many positions.
    ui::WaitCursor wait;
    // While stepping is set, a read failure comes back from SetPosition as an exception and ends
    // the jump with one warning.
    stepping = true;
    try {
        jump(cursor);
    } catch (const std::exception&) {
        stepping = false;
        ui::messageBox(QStringLiteral("Could not read data!"), QStringLiteral("Warning"),
                       ui::btnOk, ui::Icon::Warning);
        return;
    }
    stepping = false;
}

}  // namespace

void TDVD_map::next_hourClick()
{
    Cursor c(*this);
    // Each jump moves the time control through the Cursor, reading rows as it goes.
    RunJump(*this, stepping_, c, maps::JumpNextHour);
}

void TDVD_map::previous_hourClick()
{
    Cursor c(*this);
    RunJump(*this, stepping_, c, maps::JumpPreviousHour);
}

void TDVD_map::next_morningClick()
{
    Cursor c(*this);
    RunJump(*this, stepping_, c, maps::JumpNextMorning);
}

void TDVD_map::previous_eveningClick()
{
    Cursor c(*this);
    RunJump(*this, stepping_, c, maps::JumpPreviousNight);
}

// ---------------------------------------------------------------- the animal

void TDVD_map::new_birdClick()
{
    if (!animals_form)
        return;
    // The captions change only on OK; a new animal is added whenever the form reports one,
    // whatever the dialog's answer.
    if (animals_form->Open(1) == ui::mrOk) {
        bird_name->setText(animals_form->name->text());
        current_age->setText(QString::number(animals_form->age->value()));
        model->setText(animals_form->song->text());
        training->setText(animals_form->training->text());
    }
    if (animals_form->new_animal_ok)
        animals_form->AddNewAnimal();
}

// ---------------------------------------------------------------- colours, axes and presets

void TDVD_map::color_schemeClick()
{
    change_color->setEnabled(false);
    // "Change colour" stays on only for scheme 4, the user's colour, and the colour dialog opens
    // as soon as that scheme is picked.
    if (color_scheme->itemIndex() != 4)
        return;
    QColor c = QColor::fromRgb(user_color);
    if (ui::chooseColor(c, this))
        user_color = c.rgb();
    change_color->setEnabled(true);
}

void TDVD_map::select_colorClick()
{
    QColor c = QColor::fromRgb(user_color);
    if (!ui::chooseColor(c, this))
        return;
    user_color = c.rgb();
    change_color->setEnabled(true);
    // The raw chart follows the chosen colour from its next frame.
    raw_color = user_color;
}

void TDVD_map::featureClick(int axis)
{
    RadioGroup* groups[3] = {featureX, featureY, featureZ};
    // AxisName turns the chosen item into a column name, which is stored for that axis.
    const QString name = maps::AxisName(groups[axis]->itemIndex());
    QString* columns[3] = {&x_column, &y_column, &z_column};
    *columns[axis] = name;
    // The 3-D axis title changes while the 3-D page is shown, and always for Z, which only that
    // plot uses.
    if (display->currentIndex() == 3 || axis == 2)
        chart3D->SetAxisName(axis, name);
}

void TDVD_map::displayChange()
{
    featureX->setVisible(true);
    featureY->setVisible(true);
    const int page = display->currentIndex();
    // Entering the 3-D page renames all three axes after the current choices.
    if (page == 3)
        for (int a = 0; a < 3; ++a)
            featureClick(a);
    if (page == 4) {
        // The syllable feature choices are hidden on the raw page, which uses its own.
        featureX->setVisible(false);
        featureY->setVisible(false);
    }
}

void TDVD_map::rawFeatureClick(bool x_axis)
{
    const int item = (x_axis ? rawFeatureX : rawFeatureY)->itemIndex();
    const maps::RawItem& it = maps::RawItemOf(item);
    // An item with its own range resets only its axis, keeping the other axis's range.
    if (it.has_range) {
        const QRectF r = raw_features_chart->Range();
        if (x_axis)
            raw_features_chart->SetRange(it.x_low, it.x_high, r.top(), r.bottom());
        else
            raw_features_chart->SetRange(r.left(), r.right(), it.y_low, it.y_high);
    }
    if (item == 6 || item == 7)
        jitter_amount = 30;
}

void TDVD_map::clear_mapClick()
{
    QPainter p(&bitmap);
    // The white fill covers the whole shown 560 by 405 region.
    p.fillRect(QRect(0, 0, 600, 600), Qt::white);
    p.end();
    ShowBitmap();
}

void TDVD_map::cluster_modeClick()
{
    chart->ClearGraph();
    chart_items = 0;
    // Pace in milliseconds, dot-size item, line width, interval, slide, and the three check boxes.
    struct Preset {
        int timer, dot, width, interval, slide;
        bool line, sound, clear;
    };
    // Cluster mode's default; syntax mode and song mode replace it, as in song mode's 200 ms per
    // step, 4 syllables shown and a slide of 1.
    Preset p{50, 2, 1, 4000, 500, false, false, false};
    if (syntax_mode->isDown())
        p = {20, 0, 1, 350, 100, true, false, true};
    else if (synsong->isDown())
        p = {200, 0, 10, 4, 1, true, true, true};
    // The preset's pace, also when the slider already stands there.
    speed->setValue(-p.timer);
    speedChange();
    dot_size->setItemIndex(p.dot);
    line_width->setValue(p.width);
    line->setChecked(p.line);
    sound->setChecked(p.sound);
    clear->setChecked(p.clear);
    interval->setValue(p.interval);
    slide->setValue(p.slide);
    // Recomputes keep_items and rows_per_step from the preset's interval, slide and "clear".
    intervalChange();
}

void TDVD_map::SaveChart(QWidget* chart_widget)
{
    const QString path = ui::getSaveFileName(QStringLiteral("Save image"), QString(),
                                             QStringLiteral("Bitmap (*.bmp);;PNG (*.png)"));
    if (path.isEmpty())
        return;
    QImage image;
    // Each kind of chart gives its image its own way; any other widget leaves the image null,
    // which fails to save and shows the error.
    if (chart_widget == Image1)
        image = bitmap.copy(0, 0, 560, 405);
    else if (chart_widget == chart3D)
        image = chart3D->Render(chart3D->size());
    else if (auto* c = qobject_cast<TMarkChart*>(chart_widget)) {
        c->Redraw();
        image = c->grab().toImage();
    }
    if (!image.save(path, ImageFormat(path)))
        ui::messageBox(QStringLiteral("Could not write the image %1.").arg(path),
                       QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
}

// ---------------------------------------------------------------- histograms

void TDVD_map::do_histogramClick()
{
    // The histogram is of the feature chosen for the X axis.
    const int code = featureX->itemIndex();
    maps::HistogramSettings st;
    st.daily = dailyhist->isChecked();
    st.per_column = int(histIntVal->value());
    st.trim = trim_edges->isChecked();
    st.autoscale = autoscale->itemIndex() == 0;
    st.code = code;
    // Auto-scaling takes that feature's median and MAD; otherwise ManualScale parses the two
    // fields into m and s, or gives a message and nothing is built.
    if (st.autoscale) {
        const maps::FeatureScales scales =
            option ? maps::FeatureScales::FromOption(*option) : maps::FeatureScales();
        st.m = scales.median[size_t(code)];
        st.s = scales.mad[size_t(code)];
    } else {
        QString message;
        if (!maps::ManualScale(min_val->text(), max_val->text(), st.m, st.s, message)) {
            ui::messageBox(message, QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
            return;
        }
    }
    ui::WaitCursor wait;
    if (st.daily) {
        // Daily histograms have 50 columns. Otherwise each column covers a fixed number of rows:
        // 20000 rows at 500 per column give 40 columns, read in steps of 1000.
        hist_columns = 50;
        interval->setValue(histInt->value());
        slide->setValue(histInt->value());
    } else {
        hist_columns = std::max(1, int(Location->maximum() / std::max(1.0, histIntVal->value())));
        interval->setValue(1000);
        slide->setValue(1000);
    }
    intervalChange();
    // Painting is held off while the columns fill and resumed below, even when the build fails.
    dur_hist->SuspendPainting(true);
    dur_hist->Clear();
    dur_hist->SetGridSize(hist_columns, 100);
    const bool show_data = histdata->isChecked();
    Cursor cursor(*this);
    stepping_ = true;
    try {
        // BuildHistogram moves the time control itself and calls back once per finished column.
        maps::BuildHistogram(cursor, st, kept.reader, current_day,
                             [&](const maps::HistogramOutput& out) {
                                 for (int b = 0; b < maps::HistogramColumn::kBins; ++b) {
                                     // Columns come 1-based and are shifted to 0; bin b goes to
                                     // grid row 99 - b, and a fraction of 0.25 is stored as 250.
                                     dur_hist->SetValue(out.column - 1, 100 - b - 1,
                                                        std::trunc(1000 * out.fraction[size_t(b)]));
                                     if (show_data)
                                         Memo1->appendPlainText(
                                             QStringLiteral("%1,%2").arg(b).arg(
                                                 maps::GeneralNumber(out.fraction[size_t(b)])));
                                 }
                             });
    } catch (const std::exception& e) {
        // A failure keeps the columns filled so far on the plot.
        ui::messageBox(QString::fromUtf8(e.what()), QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
    }
    stepping_ = false;
    dur_hist->SetViewAngles(10, 185);
    dur_hist->SuspendPainting(false);
}

void TDVD_map::save_histoClick()
{
    const QString path = ui::getSaveFileName(QStringLiteral("Save image"), QString(),
                                             QStringLiteral("Bitmap (*.bmp);;PNG (*.png)"));
    if (path.isEmpty())
        return;
    // The surface plot is rendered at its on-screen size and saved in the format its name gives.
    if (!dur_hist->Render(dur_hist->size()).save(path, ImageFormat(path)))
        ui::messageBox(QStringLiteral("Could not write the image %1.").arg(path),
                       QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
}
