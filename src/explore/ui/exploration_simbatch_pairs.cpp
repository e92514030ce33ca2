// The exploration window as the similarity batch's comparator: a file loaded as sound 1 or 2
// for a step, the intervals a pair compares, and the pair scored through the Score button with
// its row held for the run to store.
#include "explore/ui/exploration.h"

#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "engine/wav_iterator.h"
#include "explore/exploration_store.h"
#include "explore/similarity.h"
#include "store/dataform.h"
#include "platform/paths.h"
#include "platform/ui/mediaplayer.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/speedbuttons.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <stdexcept>

QString TForm1::BatchLoadSound(int sound, const QString& path, bool draw_images)
{
    // A file that cannot be read is skipped without a message box.
    {
        CWavIterator probe;
        if (probe.Open(path, option ? option->channel.itemIndex() : CWavIterator::UseLeft)
            == CWavIterator::kOpenFailed)
            return probe.ErrorText().isEmpty()
                       ? QStringLiteral("could not open wave file")
                       : QStringLiteral("could not open wave file: ") + probe.ErrorText();
        // A score of a file cut short would be stored as that of the whole recording.
        if (!probe.CutShort().isEmpty())
            return probe.CutShort();
    }
    // The facts of the file that its page shows with it, read before the load so that a
    // database that cannot give them leaves the page as it was: its animal and, for sound 1,
    // its notebook comments. The tables stay those of the run.
    FileAnimal animal;
    QString comments;
    try {
        animal = AnimalOfFile(path);
        if (sound == 1 && DataForm)
            comments = explore::NotebookDetails(*DataForm, platform::fileNameOf(path));
    } catch (const platform::db::DbError& e) {
        return QStringLiteral("the animal or the comments of the file could not be read: ")
               + e.message();
    }
    Sound s = S(sound);
    s.calc.draw_images = draw_images ? 1 : 0;
    s.pagination = false;
    const bool loaded = sound == 1 ? LoadSound1(path, draw_images ? 1 : 0)
                                   : LoadSound2(path, draw_images ? 1 : 0);
    if (!loaded)
        return QStringLiteral("the sound could not be analysed");
    ShowFileAnimal(sound, animal);
    if (sound == 1) {
        s.c.file_comments->setPlainText(comments);
        s.c.file_comments->setPlaceholderText(QString());
        comment_of[1] = {platform::fileNameOf(path), comments};
    }
    if (sound == 2)
        sound2_loaded = true;
    // What was measured on the file loaded before is not this file's.
    ForgetMeasurement(sound);
    const size_t n = static_cast<size_t>(sound);
    batch_analysis[n] = analyses[n];
    batch_page_due[n] = true;
    // The facts of the file as an opening shows them; the labels are the values the sound's
    // next analysis takes.
    ShowAnalysisLabels(sound);
    UpdateFrequencyLabels();
    s.c.update_display->hide();
    if (sound == 2)
        HideFeatureLines(calc2);
    // The batch loads whole sounds: the page says so as an opening does (a sound shorter than a
    // second offers no pages; the radio's handler leaves a batch's load alone), and a page laid
    // out for pages (its preview strip of the file opened before) is laid out for the whole
    // sound.
    const int rate = static_cast<int>(s.calc.sampling_rate);
    s.c.pagination->item(1)->setEnabled(rate > 0 && samples / rate >= 1);
    if (s.c.pagination->itemIndex() != 0)
        s.c.pagination->setItemIndex(0);
    if (!s.c.preview_button->isHidden())
        ShowPagingLayout(sound);
    // A picture the load did not draw (a run of the lists builds none) is not left standing
    // under this file's name: the page shows none until the run stops.
    batch_undrawn[n] = !Drawn(sound).valid;
    if (batch_undrawn[n] && !s.c.image->Picture().isNull()) {
        s.c.image->SetPicture(QImage());
        s.c.columns_note->clear();
    }
    return {};
}

bool TForm1::BatchHolds(int sound, const QString& path)
{
    const size_t n = static_cast<size_t>(sound);
    return S(sound).path == path && analyses[n] == batch_analysis[n];
}

void TForm1::BatchStopped()
{
    if (batch.mode == 0 || batch.mode == 1)
        calc1.draw_images = calc2.draw_images = 1;
    ShowBatchLoad(1);
    ShowBatchLoad(2);
}

void TForm1::ShowBatchLoad(int sound)
{
    const size_t n = static_cast<size_t>(sound);
    if (!batch_page_due[n])
        return;
    batch_page_due[n] = false;
    // A sound analysed since (opened, paged, updated) shows that analysis already.
    if (analyses[n] != batch_analysis[n])
        return;
    Sound s = S(sound);
    if (batch_undrawn[n]) {
        batch_undrawn[n] = false;
        // The images of the analysis, from the rows it kept, as it would have built them.
        s.calc.draw_images = 1;
        if (ShownImage(sound).SliceCount() == 0)
            s.calc.BuildImages();
        ForgetDrawing(sound);
        if (gui_drawing)
            DrawAnalysis(sound, false);
        if (sound == 1 && range_up_shading) {
            range_up_shading->resize(s1.image->width(), range_up_shading->height());
            range_down_shading->resize(s1.image->width(), range_down_shading->height());
        }
    }
    // "Play" plays the file the page names.
    ui::MediaPlayer& player = *s.c.player;
    if (player.fileName() != s.path) {
        const bool open = player.isOpen();
        player.setFileName(s.path);
        SetPlayerRange(sound);
        if (open)
            player.Open();
    }
}

QString TForm1::TargetOutlineProblem() const
{
    if (!sound1_loaded)
        return QStringLiteral("Target clusters compares sound 1 as you outlined it: open sound 1 "
                              "and outline it first.");
    if (outline_state1 == 1)
        return QStringLiteral("Sound 1's outline is begun but not finished: click its end on the "
                              "image (or click it again to start over), then start Target "
                              "clusters.");
    // The labels name the interval a row stores: they must show the outline compared, measured
    // on the sound now analysed.
    if (outline_state1 != 2 || !interval_stats1 || measured1.analysis != analyses[1]
        || measured1.start != start1 || measured1.end != end1)
        return QStringLiteral("Target clusters compares the interval outlined in sound 1, and "
                              "the sound shown has none: outline it first (its start and its "
                              "end).");
    return {};
}

void TForm1::BatchResetScore()
{
    // A score the Score button still holds is reset before the run.
    if (ScoreB && ScoreB->text() == QLatin1String("Reset"))
        ScoreBClick();
}

float TForm1::BatchScorePair(const explore::BatchPair& pair)
{
    // Target clusters compares sound 1's outline as its labels show it, or nothing (the user
    // may take the outline back while the run goes on).
    if (pair.mode == 2)
        if (const QString problem = TargetOutlineProblem(); !problem.isEmpty())
            throw explore::BatchPairRefused(problem);
    SetBatchIntervals(pair);
    // A pair the scoring refuses is skipped without the Score button's message box: the
    // refusal depends on the weights, the pictures and the intervals only.
    explore::SimilarityOptions o = WeightedOptions();
    // Modes 0 and 1 compare whole sounds and show nothing of them while they run: they score
    // without the similarity pictures.
    const bool pictures = gui_drawing;
    if (pair.mode == 0 || pair.mode == 1)
        gui_drawing = false;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{gui_drawing, pictures};
    o.mean_values = liberal->isDown();
    o.images = gui_drawing;
    const QString refusal =
        explore::ScoringRefusal(explore::SimilaritySound::From(calc1), start1, end1,
                                explore::SimilaritySound::From(calc2), start2, end2, o);
    if (!refusal.isEmpty())
        throw explore::BatchPairRefused(refusal);
    // The strips carry the marks of a scoring with pictures; without, they are drawn when the
    // Similarity page is entered (it draws them for intervals they do not show).
    if ((pair.set1 || pair.set2) && (o.images || o.mean_values))
        DrawIntervalStrips();

    BatchResetScore();
    TDataForm* g = DataForm;
    const bool autosave = autosave_similarity->isChecked();
    // The highest row of `similarity`: an automatically saved score goes above it.
    auto last_row = [g] {
        return g->RunQuery(QStringLiteral("SELECT MAX(recnum) FROM ")
                           + platform::db::quoteIdentifier(g->similarity.tableName()))
            ->field(0)
            .asInt64();
    };
    const qint64 before = g && autosave ? last_row() : 0;
    ScoreBClick();
    if (!scored)
        throw explore::BatchPairRefused(batch.batch_running
                                            ? QStringLiteral("the pair could not be scored")
                                            : QStringLiteral("stopped by Break"));
    const float score = static_cast<float>(scoreN->value());
    // One row per comparison: the Score button saved it when "Automatically save similarity"
    // is checked, else the step saves it.
    bool saved = true;
    if (autosave) {
        saved = g && last_row() > before;
    } else if (!batch.GoingBack()) {
        // Held with the run's other rows, which are stored together. (A run taken back while
        // the pair was scored compares the pair again.)
        if (batch_score_rows.empty())
            batch_rows_clock.start();
        batch_score_rows.push_back(ShownScoreRow());
    }
    ScoreBClick();  // reset
    if (!saved)
        throw std::runtime_error("the similarity score was not saved");
    return score;
}

void TForm1::SetBatchIntervals(const explore::BatchPair& pair)
{
    // A row's interval is held inside its sound.
    auto clamp = [](explore::BatchFrames f, int frames) {
        const int last = std::max(frames - 1, 0);
        f.start = std::clamp(f.start, 0, last);
        f.end = std::clamp(f.end, 0, last);
        return f;
    };
    if (pair.mode == 3 && s1.CalcMode->itemIndex() != 0)
        s1.CalcMode->setItemIndex(0);  // runs CalcModeClick
    if (pair.set1) {
        const explore::BatchFrames f = clamp(pair.frames1, frames1);
        start1 = f.start;
        end1 = f.end;
        HideFeatureLines(calc1);
        sound1_loaded = true;
    }
    if (pair.set2) {
        const explore::BatchFrames f = clamp(pair.frames2, frames2);
        start2 = f.start;
        end2 = f.end;
        HideFeatureLines(calc2);
        sound2_loaded = true;
    }
    // The intervals compared, their times as an outline shows them (the score row takes the
    // same intervals from what the scoring compared). Modes 0 and 1 compare the whole sounds
    // as loaded; mode 2 keeps sound 1's outline, which its labels already show. The other
    // statistics labels of a sound compared this way measured another interval (of another
    // file, as a rule): they show nothing until the user outlines one, and "Add rec" asks for
    // an outline (only the first step of a run finds them shown).
    auto show = [this](int sound, int first, int last, double ms) {
        ForgetMeasurement(sound);
        MeasureControls& m = sound == 1 ? m1 : m2;
        if (m.begin)
            m.begin->setValue(first * ms);
        if (m.end)
            m.end->setValue(last * ms);
    };
    const bool whole = pair.mode == 0 || pair.mode == 1;
    if (whole) {
        // The whole sounds as loaded, whatever was outlined on them since (M x N keeps sound 2
        // for a whole column).
        start1 = 1;
        end1 = frames1 - 1;
        start2 = 1;
        end2 = frames2 - 1;
    }
    if (pair.set1 || whole)
        show(1, start1, end1, FrameMs(calc1));
    if (pair.set2 || whole)
        show(2, start2, end2, calc2.ms_per_frame > 0 ? FrameMs(calc2) : FrameMs(calc1));
    interval_changed = true;
}
