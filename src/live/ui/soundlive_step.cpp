// The engine tick of the live window: which channel's file is taken, the file step, what the
// window shows of its outcome, and the activity charts.
#include "live/ui/soundlive.h"

#include "live/ui/activity_chart.h"
#include "platform/paths.h"

#include "live/step_guard.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/filelists.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "store/dataform.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScatterSeries>
#include <QTimer>

#include <algorithm>

using live::ElapsedMs;

void Tsound_live::SetStatus(int ch, const QString& text, const QColor& colour)
{
    live::SetStatusLabel(rec[ch], text, colour);
}

// ---------------------------------------------------------------- the tick

void Tsound_live::Timer1Timer()
{
    activity_clock_ms += Timer1->interval();
    if (activity_clock_ms > 9000)
        UpdateActivity();
    if (step_busy) {
        // A step is under way (this tick came from inside it): nothing more now.
        busy->setStyleSheet(QStringLiteral("background: red; border-radius: 9px;"));
        return;
    }
    busy->setStyleSheet(QStringLiteral("background: green; border-radius: 9px;"));
    PickNextChannel();
    if (!pending_stop_.isEmpty()) {
        const QString why = pending_stop_;
        pending_stop_.clear();
        stopClick();
        pending_messages << why;
    }
    ShowPendingMessages();
}

void Tsound_live::ShowPendingMessages()
{
    live::ShowMessages(pending_messages, showing_messages_);
}

void Tsound_live::PickNextChannel()
{
    // What keeps each channel from filing now, looked at once a tick.
    const std::vector<QString> pairs =
        live::Clashes(ChannelFoldersNow(), false, AllChannelFolders());
    for (int ch = 0; ch < N; ++ch) {
        if (!live::Active(save[ch]->currentIndex()))
            continue;
        // A channel files only into a folder that no live channel takes recordings from (its
        // folders may have been picked anew, or made active, while the window monitors).
        if (const QString& why = pairs[static_cast<size_t>(ch)]; !why.isEmpty()) {
            SetStatus(ch, QStringLiteral("not filing: ") + why, Qt::magenta);
            kept_from_filing_[ch] = true;
            continue;
        }
        if (kept_from_filing_[ch]) {
            kept_from_filing_[ch] = false;
            SetStatus(ch, QStringLiteral("monitoring..."), Qt::red);
        }
        // A channel made active while the window monitors takes files only from a folder no
        // other live window monitors, and files only into one no other live window monitors.
        if (QString why = folder_claims.Claim(chan_in[ch]->folder()); !why.isEmpty()
            || !(why = folder_claims.ClaimOutput(chan_out[ch]->folder())).isEmpty()) {
            SetStatus(ch, why, Qt::magenta);
            continue;
        }
        live::LiveChannel& c = *channels[ch];
        const live::LiveLook look = c.Look(chan_in[ch]->folder(), clock());
        // The file list shows what the folder holds now.
        QStringList names;
        for (const QString& f : c.Listed())
            names << QFileInfo(f).fileName();
        FileListBox[ch]->clear();
        FileListBox[ch]->addItems(names);
        if (!look.notes.isEmpty())
            SetStatus(ch, look.notes.back(), look.waiting ? QColor(Qt::darkYellow) : QColor(Qt::magenta));
        for (const QString& said : look.settled)
            pending_messages << QStringLiteral("Channel %1: %2").arg(ch + 1).arg(said);
        // The status of a channel whose next file is taken says what became of that file: what
        // became of a file that could not be named stays in the window's state line.
        if (!look.untexted.isEmpty())
            startup_state->setText(QStringLiteral("channel %1: ").arg(ch + 1)
                                   + look.untexted.join(QStringLiteral("; ")));
        if (look.file.isEmpty())
            continue;
        ProcessChannelStep(ch, look.file);
        return;
    }
}

void Tsound_live::ProcessChannelStep(int ch, const QString& path)
{
    live::LiveChannel& c = *channels[ch];
    QElapsedTimer step;
    step.start();
    try {
        live::StepGuard guard(step_busy);
        // The engine's next run replaces the columns of the picture shown: until it is drawn
        // again, the label scales the picture it has.
        sonogram_made_for[ch] = QSize();
        ApplyChannelSettings(ch);
        c.engine.draw_images = draw_sonograms ? 1 : 0;
        c.engine.SetDrawWindows(draw_sonograms ? 1 : 0);
        c.engine.SonogramImage()->SetScale(display_gains[ch]);
        c.BeginFile(ContextOf(ch), path);
        c.driver.TakeNamedFile(path);
        c.StepDone();
        // Filing goes on: the state line no longer says that a step failed.
        exception_note_.End(startup_state, QStringLiteral("Monitoring channels"));
    } catch (const platform::db::DbError& e) {
        // The database failed outside the filing of the file's rows: monitoring ends.
        SetStatus(ch, QStringLiteral("database error: ") + e.message(), Qt::red);
        pending_stop_ = e.message();
    } catch (const std::exception& e) {
        // The file stays where it is; the same file failing three ticks running is rescued.
        const QString why = QString::fromLocal8Bit(e.what());
        exception_note_.Show(startup_state,
                             QStringLiteral("exception had happened, error number: ") + why);
        const QString rescued = c.StepFailed(path, why);
        SetStatus(ch, rescued.isEmpty() ? QStringLiteral("exception: ") + why : rescued, Qt::red);
    }
    step_times.step_ms += ElapsedMs(step);
    problem_filename->setText(c.engine.error_code_text);
}

// ---------------------------------------------------------------- what became of a file

void Tsound_live::ChannelFileDone(int ch, const RunOutcome& outcome)
{
    live::LiveChannel& c = *channels[ch];
    live::LiveFileResult r = c.Settle(outcome);
    step_times.engine_ms += r.engine_ms;
    step_times.filing_ms += r.filing_ms;
    step_times.sound_seconds += r.sound_seconds;
    step_times.files += 1;
    if (r.analysed) {
        syll_dur[ch]->setValue(c.engine.max_syll_dur);
        bout_dur[ch]->setValue(c.engine.max_bout_dur);
        syllable_num[ch]->setValue(c.engine.syllable_number);
        if (draw_sonograms) {
            QElapsedTimer t;
            t.start();
            DrawChannelSonogram(ch);
            step_times.image_ms += ElapsedMs(t);
        }
    }
    last_file_passed = r.kind == live::LiveFileResult::Kind::Passed;
    pending_messages << r.messages;
    auto with_note = [&r](const QString& text) {
        return r.note.isEmpty() ? text : text + QStringLiteral(": ") + r.note;
    };
    switch (r.kind) {
        case live::LiveFileResult::Kind::Passed: {
            step_times.passed += 1;
            SetStatus(ch, with_note(QStringLiteral("Passed")), Qt::red);
            if (!r.new_output_folder.isEmpty()) {
                chan_out[ch]->setFolder(r.new_output_folder);
                RenewOutputClaims();
            }
            if (create_bout_table->isChecked() && DataForm) {
                try {
                    DataForm->InsertBout(ID[ch]->text(), static_cast<int>(bout_dur[ch]->value()),
                                         r.saved_path);
                } catch (const RowsRefused& e) {
                    // The recording is filed; only its bout row is refused, and said so.
                    pending_messages << QStringLiteral("Channel %1: the bout of %2 was not stored: %3")
                                            .arg(ch + 1)
                                            .arg(r.saved_path, e.message());
                }
            }
            // Where the file really is, not the form its folder is stored in.
            file_ch[ch]->setText(platform::mapPath(r.saved_path));
            c.megabytes += live::SavedMegabytes(r.saved_bytes);
            folder_size[ch]->setValue(c.megabytes);
            file_table_recs[ch]->setValue(file_table_recs[ch]->value() + 1);
            const int mode = save[ch]->currentIndex();
            if (live::SavesRaw(mode))
                ms_recs[ch]->setValue(ms_recs[ch]->value() + r.frames_saved);
            if (live::SavesSyllables(mode))
                recnum[ch]->setValue(recnum[ch]->value() + r.syllables_saved);
            if (folder_choice->itemIndex() == 1) {
                age_texts[ch] = QString::number(r.age);
                age[ch]->setValue(r.age);
                ms_table[ch]->setText(r.raw_table);
            }
            activity_history.Add(ch, r.counts, r.bin, r.day);
            break;
        }
        case live::LiveFileResult::Kind::Dropped:
            SetStatus(ch, with_note(QStringLiteral("Dropped")), Qt::gray);
            break;
        case live::LiveFileResult::Kind::Rejected:
            SetStatus(ch, with_note(QStringLiteral("Rejected")), Qt::darkGreen);
            break;
        case live::LiveFileResult::Kind::Skipped:
            SetStatus(ch, r.note, Qt::magenta);
            break;
        case live::LiveFileResult::Kind::Failed:
            SetStatus(ch, QStringLiteral("database error: ") + r.note, Qt::red);
            break;
    }
}

void Tsound_live::ChannelRunEnded(int ch, const RunEnd& end)
{
    switch (end.why) {
        case RunEnd::Why::Completed:
            break;
        case RunEnd::Why::Halted:
            SetStatus(ch, end.reason, Qt::red);
            pending_stop_ = end.reason;
            break;
        case RunEnd::Why::DatabaseFailed:
            pending_stop_ = QStringLiteral("Monitoring stopped: the database failed while a file "
                                           "of channel %1 was filed.\n\n%2")
                                .arg(ch + 1)
                                .arg(end.reason);
            break;
    }
}

// ---------------------------------------------------------------- activity

void Tsound_live::UpdateActivity()
{
    activity_clock_ms = 0;
    if (activity_history.changed)
        RedrawCharts();
}

void Tsound_live::RedrawCharts()
{
    activity_history.changed = false;
    for (int ch = 0; ch < N; ++ch)
        live::ShowActivity(Chart[ch], activity_series[ch], activity_history, ch);
}
