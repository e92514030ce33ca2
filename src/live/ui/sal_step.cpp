// The master step of the window with slave channels: the oldest whole master file, the files of
// its active slaves matched by key, the set analysed and filed by the master channel, and what
// the window shows of it.
#include "live/ui/sal.h"

#include "charts/ui/markchart.h"
#include "engine/ui/image_control.h"
#include "live/step_guard.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "platform/ui/filelists.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <cmath>

using live::ElapsedMs;

namespace {

// The colour of the slave traces.
constexpr QRgb kTraceColour = 0xFF0000C0;

void ShowList(ui::FileListBox* box, const QStringList& files)
{
    QStringList names;
    for (const QString& f : files)
        names << QFileInfo(f).fileName();
    box->clear();
    box->addItems(names);
}

}  // namespace

std::vector<int> Tsal::ActiveSlaves() const
{
    std::vector<int> active;
    for (int s = 1; s <= kSlaves; ++s)
        if (slave_active[static_cast<size_t>(s - 1)]->isChecked())
            active.push_back(s);
    return active;
}

live::LiveFileContext Tsal::MasterContext(const QStringList& slave_files) const
{
    live::LiveFileContext c;
    c.channel = 0;
    c.bird_ID = ID_1->text();
    c.save_mode = live::SalSaveMode(save1->itemIndex());
    c.input_folder = chan_in[0]->folder();
    c.output_folder = chan_out[0]->folder();
    c.syllable_table = syllable_table1->text();
    c.raw_table = ms_table1->text();
    c.file_table = live::FileTableName(c.bird_ID);
    c.hatching_date = master_row.hatching_date;
    // The animal's segmentation keys, with the primary threshold of DerivThresh1.
    c.segmentation = master_row.segmentation;
    c.segmentation.deriv_thresh = static_cast<float>(DerivThresh1->value());
    c.entropy_detect_thresh = static_cast<float>(-entropyThresh1->value() * 0.01);
    c.sampling = false;
    c.daily_folders = folder_choice->itemIndex() == 1;
    c.quota_mb = folder_size_limit->value();
    c.syllable_duration_save = static_cast<float>(SyllMinDurTb->value() * 1.4);
    c.bout_duration_save = static_cast<float>(BoutMinDurTB->value() * 1.4);
    c.min_syllables_per_file = static_cast<float>(min_syllables->value());
    c.save_memory = true;
    c.slow_execution_ms = slow_execution->value();
    c.filter = equalize1->isChecked() ? const_cast<CKX_PcmEq*>(&equalizer) : nullptr;
    c.master_with_slaves = true;
    c.slave_files = slave_files;
    c.table_slaves = table_slave_count;
    for (size_t j = 0; j < analysed_slaves.size() && j < 10; ++j) {
        const int s = analysed_slaves[j];
        c.slave_output_folders << chan_out[static_cast<size_t>(s)]->folder();
        c.slave_output_types[j] = slave_state[static_cast<size_t>(s - 1)]->itemIndex() + 1;
    }
    return c;
}

// ---------------------------------------------------------------- the step

bool Tsal::ProcessMasterStep()
{
    QElapsedTimer step;
    step.start();
    live::StepGuard guard(step_busy);
    const qint64 now = clock();
    const std::vector<int> slaves = ActiveSlaves();
    // The master and its slaves file only into folders no live channel takes recordings from
    // (a folder may have been picked anew, or a slave made active, while the window monitors).
    if (const QString why = PairKeepingFromFiling(false); !why.isEmpty()) {
        SetStatus(QStringLiteral("not filing: ") + why, Qt::magenta);
        return false;
    }
    // The master's output folder may have changed (a new folder under the size limit).
    if (const QString why = folder_claims.ClaimOutput(chan_out[0]->folder()); !why.isEmpty()) {
        SetStatus(QStringLiteral("Master channel: ") + why, Qt::magenta);
        return false;
    }
    // A slave made active while the window monitors is taken only from a folder no other live
    // window monitors, and files only into one no other live window monitors.
    for (int s : slaves)
        if (QString why = folder_claims.Claim(chan_in[static_cast<size_t>(s)]->folder());
            !why.isEmpty()
            || !(why = folder_claims.ClaimOutput(chan_out[static_cast<size_t>(s)]->folder()))
                    .isEmpty()) {
            SetStatus(QStringLiteral("Slave %1: %2").arg(s).arg(why), Qt::magenta);
            return false;
        }

    // The master's folder: its oldest whole file.
    const live::LiveLook look = master->Look(chan_in[0]->folder(), now);
    ShowList(FileListBox[0], master->Listed());
    if (!look.notes.isEmpty())
        SetStatus(look.notes.back(), look.waiting ? QColor(Qt::darkYellow) : QColor(Qt::magenta));
    pending_messages << look.settled;
    QStringList folders;
    for (int s : slaves)
        folders << platform::mapPath(chan_in[static_cast<size_t>(s)]->folder());
    // Files whose names are no text go to the rescue folder, the master's and the slaves'
    // alike; what became of them stays in the window's state line.
    QStringList untexted;
    if (!look.untexted.isEmpty())
        untexted << QStringLiteral("master: ") + look.untexted.join(QStringLiteral("; "));
    for (size_t j = 0; j < slaves.size(); ++j) {
        const QStringList notes =
            live::LiveChannel::RescueUntextedNames(folders[static_cast<int>(j)]);
        if (!notes.isEmpty())
            untexted << QStringLiteral("slave %1: ").arg(slaves[j])
                            + notes.join(QStringLiteral("; "));
    }
    // The note stays in the state line while monitoring goes on; a new day is told after it.
    if (!untexted.isEmpty()) {
        step_note_ = untexted.join(QStringLiteral("; "));
        startup_state->setText(step_note_);
    }
    // Slave files of masters given up follow them into rescue/unmatched once whole.
    if (const QStringList followed = matcher.Follow(slaves, folders, now, master->Listed());
        !followed.isEmpty()) {
        const QString note = followed.join(QStringLiteral("; "));
        SetStatus(note, Qt::magenta);
        startup_state->setText(note);
    }
    if (look.file.isEmpty()) {
        for (size_t j = 0; j < slaves.size(); ++j)
            ShowList(FileListBox[static_cast<size_t>(slaves[j])],
                     ListSoundFilesAnyCase(folders[static_cast<int>(j)]));
        return false;
    }

    // Its slaves' files, matched by key in the folders as they are now.
    const live::SlaveMatch match = matcher.Match(look.file, slaves, folders, now);
    for (const auto& [s, files] : matcher.Listed())
        ShowList(FileListBox[static_cast<size_t>(s)], files);
    if (!match.complete) {
        if (matcher.Overdue(now)) {
            const QString note = matcher.GiveUp(look.file, match);
            SetStatus(note, Qt::magenta);
            startup_state->setText(note);
            return false;
        }
        SetStatus(QStringLiteral("%1 waits: %2")
                      .arg(QFileInfo(look.file).fileName(), match.waiting.join(QStringLiteral("; "))),
                  Qt::darkYellow);
        return false;
    }

    file_ch[0]->setText(QFileInfo(look.file).fileName());
    for (size_t j = 0; j < slaves.size(); ++j)
        file_ch[static_cast<size_t>(slaves[j])]->setText(
            QFileInfo(match.files[static_cast<int>(j)]).fileName());
    analysed_slaves = slaves;
    bool analysed = false;
    try {
        const live::LiveFileContext c = MasterContext(match.files);
        master->engine.draw_images = 1;
        master->engine.SetDrawWindows(1);
        master->BeginFile(c, look.file);
        const int before = step_times.files;
        master->driver.TakeNamedFile(look.file);
        analysed = step_times.files > before;
        master->StepDone();
        matcher.Done();
        // Filing goes on: the state line no longer says that a step failed.
        exception_note_.End(startup_state, step_note_.isEmpty() ? MonitoringText() : step_note_);
    } catch (const platform::db::DbError& e) {
        // The database failed outside the filing of the file's rows: monitoring ends.
        SetStatus(QStringLiteral("database error: ") + e.message(), Qt::red);
        pending_stop_ = e.message();
    } catch (const std::exception& e) {
        // The files stay where they are; the same file failing three ticks running is rescued.
        const QString why = QString::fromLocal8Bit(e.what());
        exception_note_.Show(startup_state,
                             QStringLiteral("exception had happened, error number: ") + why);
        const QString rescued = master->StepFailed(look.file, why);
        SetStatus(rescued.isEmpty() ? QStringLiteral("exception: ") + why : rescued, Qt::red);
        if (!rescued.isEmpty())
            matcher.Done();
    }
    step_times.step_ms += ElapsedMs(step);
    return analysed;
}

void Tsal::UpdateSlaveOutputFolders()
{
    int age = 0;
    if (DataForm) {
        try {
            age = DataForm->AgeInDays(AnimalRow());
        } catch (const std::exception& e) {
            pending_messages << QString::fromLocal8Bit(e.what());
        }
    }
    age_text = QString::number(age);
    bird_age->setText(age_text);
    if (!option)
        return;
    option->bird_age = age;
    const bool daily = folder_choice->itemIndex() == 1;
    for (int k = 0; k < kChannels; ++k)
        option->output_folder_sound[k] = daily
                                             ? live::DailyFolder(chan_out[static_cast<size_t>(k)]->folder(), age)
                                             : live::WithSeparator(chan_out[static_cast<size_t>(k)]->folder());
}

// ---------------------------------------------------------------- what became of the set

void Tsal::MasterFileDone(const RunOutcome& outcome)
{
    live::LiveFileResult r = master->Settle(outcome);
    step_times.engine_ms += r.engine_ms;
    step_times.filing_ms += r.filing_ms;
    step_times.sound_seconds += r.sound_seconds;
    step_times.files += 1;
    const CKX_FeatureCalc& e = master->engine;
    if (r.analysed) {
        max_syll_dur1->setValue(e.max_syll_dur);
        max_bout_dur1->setValue(e.max_bout_dur);
        syllable_number1->setValue(e.syllable_number);
        QElapsedTimer t;
        t.start();
        DrawSlaveTraces();
        DrawDerivativeImage();
        step_times.image_ms += ElapsedMs(t);
    }
    pending_messages << r.messages;
    auto with_note = [&r](const QString& text) {
        return r.note.isEmpty() ? text : text + QStringLiteral(": ") + r.note;
    };
    switch (r.kind) {
        case live::LiveFileResult::Kind::Passed: {
            step_times.passed += 1;
            SetStatus(with_note(QStringLiteral("Passed")), Qt::black);
            // The files as they lie on this machine (the tables keep the stored form).
            saved_file[0]->setText(platform::mapPath(
                r.channel_files[0].isEmpty() ? r.saved_path : r.channel_files[0]));
            for (size_t j = 0; j < analysed_slaves.size(); ++j) {
                const int s = analysed_slaves[j];
                if (s < kSavedLabels)
                    saved_file[static_cast<size_t>(s)]->setText(
                        platform::mapPath(r.channel_files[j + 1]));
            }
            // A new day: its raw-feature table and folders.
            if (folder_choice->itemIndex() == 1 && r.raw_table != last_raw_table) {
                startup_state->setText(WithStepNote(QStringLiteral("Changing folder & updating age")));
                master->megabytes = 0;
                age_text = QString::number(r.age);
                bird_age->setText(age_text);
                ms_table1->setText(r.raw_table);
                if (option)
                    option->raw_features_table = r.raw_table;
                if (DataForm && live::SavesRaw(live::SalSaveMode(save1->itemIndex())))
                    slaves_in_table->setValue(DataForm->CountSlaveChannels(r.raw_table, 1));
                last_raw_table = r.raw_table;
                startup_state->setText(WithStepNote(QStringLiteral("Done Changing folder")));
            }
            if (!r.new_output_folder.isEmpty()) {
                chan_out[0]->setFolder(r.new_output_folder);
                RenewOutputClaims();
            }
            master->megabytes += live::SavedMegabytes(r.saved_bytes);
            folder_size1->setValue(master->megabytes);
            file_table_recs0->setValue(file_table_recs0->value() + 1);
            const int mode = live::SalSaveMode(save1->itemIndex());
            if (live::SavesRaw(mode))
                ms_recs0->setValue(ms_recs0->value() + r.frames_saved);
            if (live::SavesSyllables(mode))
                recnum1->setValue(recnum1->value() + r.syllables_saved);
            activity_history.Add(0, r.counts, r.bin, r.day);
            if (DataForm) {
                // The megabytes in the folder, whole (the column is a smallint). Another program
                // holding the row or the table does not end monitoring: the next file stores them.
                const int mb = static_cast<int>(std::clamp(std::floor(master->megabytes), 0.0, 32767.0));
                try {
                    DataForm->WriteSettingValue(AnimalRow(), QStringLiteral("sound_folder_size"),
                                                QString::number(mb));
                } catch (const SettingRefused& e) {
                    step_not_saved_ << e.message();
                }
            }
            if (step_not_saved_.isEmpty())
                step_settings_note_.End(startup_state,
                                        step_note_.isEmpty() ? MonitoringText() : step_note_);
            break;
        }
        case live::LiveFileResult::Kind::Dropped:
        case live::LiveFileResult::Kind::Rejected:
            SetStatus(with_note(QStringLiteral("Rejected")), Qt::darkGreen);
            break;
        case live::LiveFileResult::Kind::Skipped:
            SetStatus(r.note, Qt::magenta);
            break;
        case live::LiveFileResult::Kind::Failed:
            SetStatus(QStringLiteral("database error: ") + r.note, Qt::red);
            break;
    }
    if (!step_not_saved_.isEmpty()) {
        step_settings_note_.Show(startup_state, step_not_saved_.join(QLatin1Char(' ')));
        step_not_saved_.clear();
    }
}

void Tsal::MasterRunEnded(const RunEnd& end)
{
    switch (end.why) {
        case RunEnd::Why::Completed:
            break;
        case RunEnd::Why::Halted:
            SetStatus(end.reason, Qt::red);
            pending_stop_ = end.reason;
            break;
        case RunEnd::Why::DatabaseFailed:
            pending_stop_ = QStringLiteral("Monitoring stopped: the database failed while a master "
                                           "file was filed.\n\n%1")
                                .arg(end.reason);
            break;
    }
}

QString Tsal::WithStepNote(const QString& text) const
{
    return step_note_.isEmpty() ? text : step_note_ + QStringLiteral("; ") + text;
}

// ---------------------------------------------------------------- displays of the last file

void Tsal::DrawSlaveTraces()
{
    CKX_FeatureCalc& e = master->engine;
    for (size_t j = 0; j < analysed_slaves.size() && j < 10; ++j) {
        TMarkChart* chart = RChart[static_cast<size_t>(analysed_slaves[j] - 1)];
        chart->ClearGraph();
        for (int i = 0; i < 1000; ++i)
            chart->MarkAt(kTraceColour, 1, i, e.slave_trace[j][i]);
        chart->Redraw();
    }
    for (auto& trace : e.slave_trace)
        std::fill(std::begin(trace), std::end(trace), 0.0f);
}

void Tsal::DrawDerivativeImage()
{
    CKX_FeatureCalc& e = master->engine;
    CKX_FeatureImage& image = *e.DerivImage();
    image.SetScale(static_cast<float>(Brightness1->value() * 0.0256));
    e.MarkSoundFrames();
    if (image.SliceCount() == 0) {
        Image1->clear();
        image_copy = QImage();
        return;
    }
    Rgb32Picture picture;
    image.Draw(picture);
    if (picture.IsNull())
        return;
    image_copy = ToQImage(std::move(picture));
    Image1->setPixmap(QPixmap::fromImage(image_copy));
    if (image_stretch1->itemIndex() != 0)
        Image1->adjustSize();
    // The longest bout near the left edge, within the scroll range.
    QScrollBar* bar = ScrollBox1->horizontalScrollBar();
    const int range = bar->maximum();
    const long long pos = static_cast<long long>(range) * e.longest_bout_end / std::max(e.frames, 1)
                          - e.max_bout_dur;
    bar->setValue(static_cast<int>(std::clamp<long long>(pos, bar->minimum(), range)));
}
