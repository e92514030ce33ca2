// Opening a sound: the open-sound dialog, the animal of the file, the analysis of the whole file
// or of one page by the sound's engine, and the preview layout.
#include "explore/ui/exploration.h"

#include "processing/option.h"
#include "processing/run_filer.h"
#include "engine/frame_clock.h"
#include "engine/pcm_eq.h"
#include "engine/ui/image_control.h"
#include "engine/wav_iterator.h"
#include "processing/analysis_memory.h"
#include "explore/exploration_rules.h"
#include "explore/exploration_store.h"
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/filelists.h"
#include "platform/ui/mediaplayer.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "explore/ui/wait_while.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <cmath>

using platform::db::DbError;

namespace {

// The message for a sound that cannot be opened, with the reader's reason on a line of its own.
QString OpenFailureText(const CWavIterator& reader)
{
    const QString text = QStringLiteral("Error: could not open wave file");
    return reader.ErrorText().isEmpty() ? text : text + QLatin1Char('\n') + reader.ErrorText();
}

}  // namespace

// ---------------------------------------------------------------- the open buttons

void TForm1::newBClick()
{
    if (!option)
        return;
    if (!dialog)
        FormShow();
    Topen_sound& d = *dialog;
    // The window's first opening starts in the folder sound 1 was last opened from.
    if (first_opening) {
        if (DataForm) {
            try {
                const QString folder = platform::mapPath(
                    DataForm->ReadSettingText(1, QStringLiteral("input_folder")));
                if (!folder.isEmpty() && QFileInfo(folder).isDir())
                    d.DirectoryListBox1->setDirectory(folder);
            } catch (const DbError& e) {
                TellProblem(e);
            }
        }
        first_opening = false;
    }
    PutAwaySoundLists(1);

    gui_drawing = true;
    s1.player->Close();
    s2.player->Close();
    s1.play->setEnabled(false);
    s2.play->setEnabled(false);
    calc1.draw_images = 1;

    d.frequency_range->setValue(s1.frequency_range->value());
    d.data_window->setValue(s1.data_window->value());
    d.advance->setValue(s1.advance->value());
    if (DataForm) {
        try {
            if (const std::optional<int> threshold = explore::SettingInteger(
                    DataForm->ReadSettingText(1, QStringLiteral("pagination_thresh"))))
                d.paginate_tb->setValue(*threshold);
        } catch (const DbError& e) {
            // The threshold stays as the dialog has it.
            TellProblem(e, QStringLiteral("The paging threshold could not be read from settings "
                                          "row 1: %1")
                               .arg(e.message()));
        }
    }
    page_back1 = false;
    option->opening_sound1 = true;
    const int result = ui::execModal(&d);
    if (result == ui::mrOk && !d.sound1_file.isEmpty())
        OpenSound(1);
    else
        PlayAsBefore();  // the sounds shown stay playable when none is opened

    // In every case: the sound-1 page's layout for the way the sound is shown.
    s1.analysis_view->show();
    s1.feature_buttons->show();
    s1.pagination->show();
    s1.stretch->show();
    ShowPagingLayout(1);
    LoadSoundLists(1, s1.name->text());
    s1.scroll->horizontalScrollBar()->setValue(0);
}

void TForm1::ShowPagingLayout(int n)
{
    // A page fits the image box: no scroll bar, the preview strip under it.
    Sound s = S(n);
    s.c.scroll->setHorizontalScrollBarPolicy(s.pagination ? Qt::ScrollBarAlwaysOff
                                                          : Qt::ScrollBarAsNeeded);
    s.c.preview_button->setVisible(s.pagination);
    s.preview_toggle = s.pagination;
    PreviewClick(s.c.preview_button);
}

void TForm1::new2BClick()
{
    if (!option)
        return;
    if (!dialog)
        FormShow();
    Topen_sound& d = *dialog;
    PutAwaySoundLists(2);
    gui_drawing = true;
    calc2.draw_images = 1;
    s1.player->Close();
    s2.player->Close();
    s1.play->setEnabled(false);
    s2.play->setEnabled(false);
    d.frequency_range->setValue(s2.frequency_range->value());
    d.data_window->setValue(s2.data_window->value());
    d.advance->setValue(s2.advance->value());
    option->opening_sound1 = false;
    const int result = ui::execModal(&d);
    if (result == ui::mrOk && !d.sound2_file.isEmpty())
        OpenSound(2);
    else
        PlayAsBefore();
    LoadSoundLists(2, s2.name->text());
}

void TForm1::PlayAsBefore()
{
    for (int k : {1, 2}) {
        if (k == 1 ? !sound1_loaded : !sound2_loaded)
            continue;
        SetPlayerRange(k);
        S(k).c.player->Open();
        S(k).c.play->setEnabled(true);
    }
}

void TForm1::OpenSound(int n)
{
    Sound s = S(n);
    Topen_sound& d = *dialog;
    const QString file = n == 1 ? d.sound1_file : d.sound2_file;
    // The file is read before anything of the page changes: a file that went bad after it was
    // chosen leaves the page with the sound it shows (its name, picture, animal, tables, pages
    // and syllables), and both sounds play as before (the open button closed their players).
    CWavIterator reader;
    if (reader.Open(file, option->channel.itemIndex()) == CWavIterator::kOpenFailed) {
        ui::messageBox(OpenFailureText(reader), QString(), ui::btnOk);
        PlayAsBefore();
        return;
    }
    const bool chosen_paging = n == 1 ? option->pagination1 : option->pagination2;
    if (RefusedForMemory(n, file, reader, chosen_paging)) {
        PlayAsBefore();
        return;
    }
    if ((s.c.pagination->itemIndex() == 1) != chosen_paging)
        paging_changed = true;
    s.pagination = chosen_paging;
    s.page_start = 0;
    s.c.preview_sono->SetPicture(d.Image1->Picture());

    ShowAnimal(n, file);

    bool loaded = false;
    {
        WaitWhile wait(this, !batch_running);
        s.calc.syllable_number = 0;
        s.calc.syllables.clear();
        s.page_start = 0;
        s.page_pos = 0;
        page_forward = true;
        loaded = LoadOpened(n, reader, file, 1, s.pagination, s.page_start);
    }
    if (!loaded) {
        // The other sound plays as before.
        const int other = n == 1 ? 2 : 1;
        if (other == 1 ? sound1_loaded : sound2_loaded) {
            SetPlayerRange(other);
            S(other).c.player->Open();
            S(other).c.play->setEnabled(true);
        }
        return;
    }
    ForgetOutline(n);

    ShowAnalysisLabels(n);
    UpdateFrequencyLabels();
    s.c.update_display->hide();
    if (n == 2)
        HideFeatureLines(calc2);

    if (n == 1 && s.c.raw_features->itemIndex() != 0) {
        try {
            // The rows go in through a filer of this sound's own: it never moves or deletes
            // the sound file.
            RunFiler filer(DataForm);
            filer.choices = ChoicesOfBlock(*option, DataForm);
            filer.choices.save_raw_features = true;
            filer.choices.move_sound_files = false;
            filer.choices.delete_rejected = false;
            const bool accepted =
                calc1.SoundDetected() || calc1.Parameters().segmentation.accept_all_files;
            filer.WriteRawFeatures(calc1, SoundOfBlock(*option, 0), accepted);
        } catch (const DbError& e) {
            // A save that did not happen is always said, whatever this action told before
            // (the opening goes on after its dialog, in which the user may have been told of
            // the server already).
            e.tellOnce();
            TellProblem(QStringLiteral("The raw features of %1 could not be saved: %2")
                            .arg(platform::fileNameOf(file), e.message()));
        }
    }

    // The folder the next opening starts in, kept whole however long it is.
    WriteSetting(n, QStringLiteral("input_folder"), QFileInfo(file).absolutePath());
    if (DataForm && n == 1) {
        // The box shows this sound's stored comment, or none: never the comment of the sound
        // shown before, which a Save would then store as this sound's.
        const QString name = platform::fileNameOf(file);
        try {
            const QString stored = explore::NotebookDetails(*DataForm, name);
            s.c.file_comments->setPlainText(stored);
            s.c.file_comments->setPlaceholderText(QString());
            comment_of[1] = {name, stored};
        } catch (const DbError& e) {
            s.c.file_comments->clear();
            s.c.file_comments->setPlaceholderText(explore::CommentUnreadText(name, e.message()));
            comment_of[1] = {};
            TellProblem(e);
        }
    }
    if (n == 2)
        sound2_loaded = true;
    // Both players are ready for their sounds' intervals.
    for (int k : {1, 2}) {
        if (k == 1 ? !sound1_loaded : !sound2_loaded)
            continue;
        Sound o = S(k);
        if (k == n || o.c.player->fileName() != (k == 1 ? sound1_path : sound2_path))
            o.c.player->setFileName(k == 1 ? sound1_path : sound2_path);
        SetPlayerRange(k);
        o.c.player->Open();
        o.c.play->setEnabled(true);
    }
    DrawTimeLabels(n);
    if (n == 1 && range_up_shading) {
        range_up_shading->resize(s1.image->width(), range_up_shading->height());
        range_down_shading->resize(s1.image->width(), range_down_shading->height());
    }
    s.display_ready = true;
    if (n == 2) {
        s.c.stretch->show();
        ShowPagingLayout(2);
    }
}

TForm1::FileAnimal TForm1::AnimalOfFile(const QString& file)
{
    FileAnimal shown;
    if (!DataForm)
        return shown;
    const explore::AnimalRow animal = explore::FindAnimal(*DataForm, platform::fileNameOf(file));
    if (!animal.found)
        return shown;
    const int age =
        explore::AgeInDays(animal.hatched, QFileInfo(platform::mapPath(file)).lastModified());
    if (!explore::AgeShown(age))
        return shown;
    shown.found = true;
    shown.name = animal.bird_name;
    shown.age = QString::number(age);
    shown.details = animal.details;
    return shown;
}

void TForm1::ShowFileAnimal(int n, const FileAnimal& animal)
{
    Sound s = S(n);
    const QString none = QStringLiteral("-");
    s.c.bird_name->setText(animal.found ? animal.name : none);
    s.c.age->setText(animal.found ? animal.age : none);
    s.c.details->setText(animal.found ? animal.details : none);
    const QString bird = s.c.bird_name->text();
    if (option)
        option->bird_ID = bird == none || bird.isEmpty() ? QStringLiteral("bird") : bird;
}

void TForm1::ShowAnimal(int n, const QString& file)
{
    Sound s = S(n);
    FileAnimal animal;
    try {
        animal = AnimalOfFile(file);
    } catch (const DbError& e) {
        TellProblem(e);
    }
    ShowFileAnimal(n, animal);
    if (!animal.found)
        return;
    const QString table = QStringLiteral("syll_") + animal.name;
    if (platform::db::isValidIdentifier(table)) {
        WriteSetting(s.row, QStringLiteral("syllable_table"), table);
        if (s.c.auto_create_tables->isChecked())
            SelectAnimalTables(n == 2);
    } else {
        TellProblem(QStringLiteral("The animal \"%1\" gives no table name: a table name "
                                   "starts with a letter and holds only letters, digits "
                                   "and _.")
                        .arg(animal.name));
    }
}

void TForm1::SelectAnimalTables(bool sound2)
{
    if (!DataForm || !option)
        return;
    const int n = sound2 ? 2 : 1;
    Sound s = S(n);
    TDataForm& g = *DataForm;
    try {
        const QString name = g.ReadSettingText(n, QStringLiteral("syllable_table"));
        s.c.table_name->setText(name);
        if (!platform::db::isValidIdentifier(name)) {
            s.c.RecordsNum->setText(QStringLiteral("NA"));
            TellProblem(QStringLiteral("The syllable table \"%1\" cannot be used: a table name "
                                       "starts with a letter and holds only letters, digits and _.")
                            .arg(name));
            return;
        }
        if (!g.HasTable(name)) {
            try {
                g.CreateSyllableTable(name);
            } catch (const DbError& e) {
                s.c.RecordsNum->setText(QStringLiteral("NA"));
                TellProblem(e);
                return;
            }
        }
        ShowTableCount(name);
        g.current_table->setTableName(name);
        option->syllable_table = name;
        const QString bird = s.c.bird_name->text();
        s.c.raw_features_edit->setText(QStringLiteral("raw_") + bird);
        option->raw_features_table = s.c.raw_features_edit->text();
        g.file_table_name = QStringLiteral("file_table_") + bird;
        g.Song1.setTableName(g.Records.tableName());
    } catch (const DbError& e) {
        TellProblem(e);
    }
}

// ---------------------------------------------------------------- loading

bool TForm1::LoadSound1(const QString& path, int draw_windows)
{
    return LoadSound(1, path, draw_windows, false, 0);
}

bool TForm1::LoadSound1Page(const QString& path, int draw_windows, int start)
{
    return LoadSound(1, path, draw_windows, true, start);
}

bool TForm1::LoadSound2(const QString& path, int draw_windows)
{
    return LoadSound(2, path, draw_windows, pagination2, page_start2);
}

bool TForm1::LoadSound(int n, const QString& path, int draw_windows, bool paged, int start)
{
    // A file that cannot be read changes nothing of the sound.
    CWavIterator reader;
    if (reader.Open(path, option ? option->channel.itemIndex() : CWavIterator::UseLeft)
        == CWavIterator::kOpenFailed) {
        ui::messageBox(OpenFailureText(reader), QString(), ui::btnOk);
        return false;
    }
    if (RefusedForMemory(n, path, reader, paged))
        return false;
    return LoadOpened(n, reader, path, draw_windows, paged, start);
}

bool TForm1::RefusedForMemory(int n, const QString& file, const CWavIterator& reader, bool paged)
{
    if (!option)
        return false;
    // A sound whose analysis would not fit the memory the program can take now is not
    // analysed (it would end the program): the page keeps the sound it shows.
    // So is a whole sound longer than an analysis reads (its end would be left out); its pages
    // open.
    QString refusal = paged ? QString() : AnalysisLengthRefusal(file, reader);
    if (refusal.isEmpty())
        refusal = AnalysisMemoryRefusal(file, reader, S(n).calc, option->Snapshot(), 0, paged);
    if (refusal.isEmpty())
        return false;
    ui::messageBox(refusal, QString(), ui::btnOk);
    return true;
}

bool TForm1::LoadOpened(int n, CWavIterator& reader, const QString& path, int draw_windows,
                        bool paged, int start)
{
    Sound s = S(n);
    // What the engine held is gone from here on, whether or not the analysis ends; so is the
    // period computed on it (the labels showed the sound or page before).
    ++analyses[static_cast<size_t>(n)];
    ClearPeriodPanel(n);
    if (n == 1 ? aux_objects1 : aux_objects2)
        n == 1 ? ReleaseSound1Objects() : ReleaseSound2Objects();
    if (DataForm) {
        try {
            DataForm->Records.open();
        } catch (const DbError&) {
            // The syllable table is not needed to analyse the sound.
        }
    }
    if (scored)
        FreeSimilarityBitmaps();
    interval_outlined = true;
    interval_changed = true;
    if (option) {
        option->stop_processing = false;
        option->Entropy_threshold.setPositionAndNotify(s.c.entropyTb->value());
    }
    const QString name = platform::fileNameOf(path);
    s.c.name->setText(name);
    s.c.name_b->setText(name);
    s.path = path;
    if (n == 2) {
        display->setTabVisible(display->indexOf(Similarity), true);
        display->setTabVisible(display->indexOf(Combined), true);
        show_song2->show();
        per_sound2->show();
    }
    s.calc.SetDrawWindows(draw_windows);
    if (option) {
        option->sound_file[0] = path;
        // The time stamp by the block's own rule; a file whose date cannot be read keeps the
        // stamp as it was.
        try {
            option->ExtractTimeStamp(path);
        } catch (const std::runtime_error&) {
        }
    }

    if (!AnalyzeOpened(n, reader, path, paged, start))
        return false;

    s.frames = s.calc.frames;
    s.start = 1;
    s.end = s.frames - 1;
    TakeFeatureRefs(n);
    if (smooth->isChecked()) {
        const float c[4] = {sg7[1], sg7[2], sg7[3], sg7[4]};
        FeatureRefs& f = s.features;
        for (float* v : {f.FM_norm, f.goodness_norm, f.pitch_norm, f.am_norm})
            if (v)
                explore::SmoothInPlace(v, s.frames, c);
    }
    if (n == 1) {
        sound1_loaded = true;
        calc_rhythm->setEnabled(true);
    }
    return true;
}

void TForm1::TakeFeatureRefs(int n)
{
    Sound s = S(n);
    CKX_FeatureCalc& e = s.calc;
    auto at = [](std::vector<float>& v) { return v.empty() ? nullptr : v.data(); };
    FeatureRefs& f = s.features;
    f.pitch = at(e.pitch);
    f.FM = at(e.FM);
    f.am = at(e.am);
    f.entropy = at(e.entropy);
    f.goodness = at(e.goodness);
    f.mean_frequency = at(e.mean_frequency);
    f.amplitude = at(e.amplitude);
    f.mean_frequency_amp = at(e.mean_frequency_amp);
    f.pitch_norm = at(e.pitch_norm);
    f.FM_norm = at(e.FM_norm);
    f.entropy_norm = at(e.entropy_norm);
    f.goodness_norm = at(e.goodness_norm);
    f.am_norm = at(e.am_norm);
    f.continuity_t = at(e.continuity_t);
    f.continuity_f = at(e.continuity_f);
    f.principal_frequency = at(e.principal_frequency);
    f.DAS = at(e.DAS);
    s.sound_flags = e.sound_frames.empty() ? nullptr : e.sound_frames.data();
}

// ---------------------------------------------------------------- analysis

bool TForm1::AnalyzeSound(const QString& file, TImageControl* image)
{
    return AnalyzeSoundFile(image == s1.image ? 1 : 2, file, false, 0);
}

bool TForm1::AnalyzeSoundPage(const QString& file, TImageControl* image, int start)
{
    return AnalyzeSoundFile(image == s1.image ? 1 : 2, file, true, start);
}

bool TForm1::AnalyzeSoundFile(int n, const QString& file, bool paged, int start)
{
    if (!option || option->stop_processing)
        return false;
    CWavIterator reader;
    if (reader.Open(file, option->channel.itemIndex()) == CWavIterator::kOpenFailed) {
        ui::messageBox(OpenFailureText(reader), QString(), ui::btnOk);
        return false;
    }
    if (RefusedForMemory(n, file, reader, paged))
        return false;
    return AnalyzeOpened(n, reader, file, paged, start);
}

bool TForm1::AnalyzeOpened(int n, CWavIterator& reader, const QString& file, bool paged,
                           int start)
{
    if (!option)
        return false;
    ++analyses[static_cast<size_t>(n)];
    Toption& o = *option;
    Sound s = S(n);
    s.advance_used = s.c.advance->value();
    // The sound's segmentation, at its sliders' thresholds, is the one the run takes.
    SegmentationSet& set = s.Set();
    set.deriv_thresh = static_cast<float>(s.c.derivTB->value());
    set.entropy_thresh = static_cast<float>(s.c.entropyTb->value());
    o.seg_active = set;
    // The frequency range at the slider's position is that of this file's rate (not of the
    // file analysed before): the label shows it and the analysis takes it.
    const int rate = static_cast<int>(reader.SampleRate());
    const int divisor = static_cast<int>(std::pow(2.0, 4 - s.c.frequency_range->value()));
    if (rate > 0 && divisor > 0)
        s.c.frequency_range_val->setValue(static_cast<double>(rate) / divisor);
    o.frequency_range_hz = static_cast<float>(s.c.frequency_range_val->value());
    if (o.stop_processing)
        return false;

    samples = static_cast<int>(std::min<int64_t>(reader.SampleCount(), INT32_MAX));
    const int seconds = rate > 0 ? samples / rate : 0;
    RadioGroup* radio = s.c.pagination;
    // A sound shorter than a second has no pages.
    if (seconds < 1 && paged) {
        paged = false;
        s.pagination = false;
    }
    if (!batch_running) {
        if (seconds < 1) {
            radio->item(1)->setEnabled(false);
            radio->setItemIndex(0);
        } else {
            radio->item(1)->setEnabled(true);
            radio->setItemIndex(paged ? 1 : 0);
        }
    }

    int first_frame = 0;
    int64_t end_sample = 0;
    if (paged) {
        explore::PageState page;
        page.page_start = s.page_start;
        page.page_pos = s.page_pos;
        page.frame_count = s.frame_count;
        // Pages count the file's frames on its clock (44.1 samples apart for an advance of 44).
        const int advance = static_cast<int>(o.advance_window);
        page = explore::StepPage(page, start, reader.SampleCount(),
                                 static_cast<float>(frame_clock::MeanAdvance(advance)),
                                 page_forward);
        s.page_start = page.page_start;
        s.page_pos = page.page_pos;
        s.frame_count = page.frame_count;
        s.page_next = page.page_next;
        page_first = page.page_first;
        page_end = page.page_end;
        first_frame = page_first;
        // Up to the window of the file's frame page_end + 1 (the run keeps at most 999).
        end_sample = frame_clock::FrameStartSample(page_end + 1, advance);
        if (n == 1) {
            // The preview window marks the page of sound 1.
            o.page_start1 = s.page_start;
            o.page_pos1 = s.page_pos;
            o.frame_count1 = s.frame_count;
            o.pagination1 = true;
        } else {
            o.page_start2 = s.page_start;
            o.page_pos2 = s.page_pos;
            o.frame_count2 = s.frame_count;
        }
    }

    analysed_path = file;
    SoundFilter& high_pass = sound_filters[static_cast<size_t>(n - 1)];
    const bool filtered = equalize->isChecked();
    if (filtered) {
        // The states an earlier load of this file reached: the page is filtered from its own
        // start (the reader refuses them for another file, channel or a file changed since).
        reader.SetFilter(&high_pass.filter);
        reader.AdoptFilterStates(std::move(high_pass.reached));
    }
    CWavIterator* readers[1] = {&reader};
    const RunParameters parameters = o.Snapshot();
    // The syllables are those of the sound or page this run analyses, not also an earlier
    // page's (whose frames count from that page) or an earlier run's over the same frames.
    s.calc.syllables.clear();
    // The page draws one image at a time: the others make their columns when first shown.
    s.calc.images_deferred = CKX_FeatureCalc::kAllImages & ~ShownImageKind(n);
    // Whether the run accepts the file (it found sound) does not decide what the page shows: a
    // file without sound shows its silence, one too short for a frame no picture, never the
    // picture of the sound analysed before.
    if (paged) {
        s.calc.CalcRange(parameters, readers, 0, first_frame, end_sample);
        // The run segments its frames but the last, which ends a file; a page's last frame is
        // one of the file's like any other and is marked as a page move marks it (before, the
        // first page left its frame 999 silent where the pages after it and the whole sound
        // marked it).
        MarkSoundFrames(1, s.calc.frames + 1, n - 1);
    } else {
        s.calc.Calc(parameters, readers, 0);
    }
    // The filter's states are kept for the next load; the reader is released and the picture
    // shows the new columns from here on.
    if (filtered)
        high_pass.reached = reader.TakeFilterStates();
    reader.Close();
    // The similarity durations follow sound 1's frame spacing.
    if (n == 1)
        ShowSimilarityDurations();
    ForgetDrawing(n);
    if (paged)
        s.page_back = explore::PageBack(s.page_start);
    if (!gui_drawing)
        return true;
    DrawAnalysis(n, paged);
    return true;
}

void TForm1::DrawAnalysis(int n, bool paged)
{
    Sound s = S(n);
    s.calc.draw_images = 1;
    // The image at the gain its controls give: sound 1 by the automatic gain when it is ticked.
    const int shown = s.c.deriv_display->itemIndex();
    ShownImage(n).SetScale(DisplayGain(n, n == 1 && auto_gain->isChecked(),
                                       s.c.brightness->value(), shown == 0));
    DrawSoundImage(n);
    DrawTimeLabels(n);
    if (!paged)
        s.c.scroll->horizontalScrollBar()->setValue(0);
}

void TForm1::ShowAnalysisLabels(int n)
{
    Sound s = S(n);
    const double rate = s.calc.sampling_rate;
    const int d = static_cast<int>(std::pow(2.0, 4 - s.c.frequency_range->value()));
    s.c.frequency_range_val->setValue(d > 0 ? rate / d : 0);
    s.c.windowTB->setValue(rate > 0 ? s.c.data_window->value() * 1000.0 / rate : 0);
    // The real spacing of the sound's frames.
    s.c.advanceTb->setValue(s.calc.ms_per_frame);
}

// ---------------------------------------------------------------- the preview layout

void TForm1::PreviewClick(QObject* sender)
{
    const int n = SoundOfSender(sender, s1.preview_button, s2.preview_button);
    Sound s = S(n);
    SoundControls& c = s.c;
    if (!s.preview_toggle) {
        c.derivTB->resize(c.derivTB->width(), 235);
        c.entropyTb->resize(c.entropyTb->width(), 235);
        c.scroll->resize(c.scroll->width(), 296);
        c.image->resize(c.image->width(), 225);
        c.image->SetStretch(false);
        c.image->SetAutoSize(true);
        c.preview_panel->hide();
        s.preview_toggle = true;
        FollowViewChoice(n);
        PlaceFrequencyLabels(n);
        return;
    }
    c.image->SetAutoSize(false);
    c.image->resize(c.image->width(), 175);
    c.image->SetStretch(true);
    c.derivTB->resize(c.derivTB->width(), 165);
    c.entropyTb->resize(c.entropyTb->width(), 165);
    c.scroll->resize(c.scroll->width(), 180);
    c.preview_panel->show();
    s.preview_toggle = false;
    FollowViewChoice(n);
    PlaceFrequencyLabels(n);

    PlaceStripCursor(n);

    // The time scale spans the strip, under it, and each label stands under the strip's pixel
    // for its time (before, they stood 200 pixels apart from the left end as on a strip 1000
    // pixels wide, so on this one a click at "3.6" of a 9-second song opened the page at 2.9 s).
    TImageControl& scale = *c.preview_scale;
    const int width = std::max(c.preview_sono->width(), 1);
    scale.setGeometry(c.preview_sono->x(), scale.y(), width, scale.height());
    QImage blank(width, 32, QImage::Format_RGB32);
    blank.fill(Qt::white);
    scale.SetPicture(blank);
    scale.SetBrushColor(Qt::white);
    scale.SetPenColor(Qt::white);
    scale.Rectangle(0, 0, width - 1, 31);
    scale.SetPenColor(Qt::black);
    scale.SetFontSize(9);
    const auto labels = explore::PreviewScaleLabels(
        s.frame_count, s.c.advanceTb->value(), width,
        [&scale](const QString& text) { return scale.TextWidth(text); });
    for (const explore::ScaleLabel& label : labels)
        scale.TextOut(label.left, 3, label.text);
}

void TForm1::PlaceFrequencyLabels(int n)
{
    // The labels stand beside the rows they name, 1/5 .. 5/5 of the image's 250 spectral rows,
    // in the picture as the image control shows it (280 rows, stretched or not).
    SoundControls& c = S(n).c;
    const double shown = c.image->Stretch() ? c.image->height() / 280.0 : 1.0;
    const int top = c.scroll->y() + c.scroll->frameWidth();
    for (int k = 1; k <= 5; ++k) {
        QLabel* label = c.y[static_cast<size_t>(k - 1)];
        label->move(label->x(), top + static_cast<int>((250 - 50 * k) * shown) - 8);
    }
}
