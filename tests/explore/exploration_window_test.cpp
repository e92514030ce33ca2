// The exploration window on the real server: construction from the settings rows, opening the
// real recordings whole and by page, a 32 kHz second sound, a half-second and an unreadable file,
// re-segmentation and the panels' notifications, gain and display type, players, closing and
// the error counter.
#include "explore_fixture.h"

#include "support/sparse_wave.h"
#include "engine/wav_builder.h"
#include "explore/exploration_rules.h"
#include "processing/song_files.h"
#include "support/windowfit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

namespace {

// ---------------------------------------------------------------- construction

class SeededRowsTest : public ExploreWindowTest {
protected:
    void BeforeOpening() override
    {
        seed(1, "deriv_thresh", "80");
        seed(1, "entropy_thresh", "100");
        seed(1, "pri_segmented_feature", "1");
        seed(1, "display_contrast", "6000");
        seed(1, "FFT_window", "512");
        seed(1, "advance_window", "44");
        seed(1, "frequency_range", "3");
        seed(1, "tabs", "2");
        seed(1, "tabs2", "1");
        seed(2, "deriv_thresh", "70");
        seed(2, "FFT_window", "600");
        seed(2, "advance_window", "44");
        seed(2, "tabs", "x");  // no whole number: tab 0
        seed(2, "tabs2", "2");
    }
};

TEST_F(SeededRowsTest, ControlsTakeTheRowsOfBothSounds)
{
    EXPECT_EQ(w->windowTitle(), "Explore & Score");
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(StartForm->isVisible());
    const QStringList captions = {"Sound 1", "Sound 2", "feature space", "Similarity",
                                  "Segmented comparisons", "Similarity batch", "Rhythm", "Viewer",
                                  "Options && Settings"};
    ASSERT_EQ(w->display->count(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(w->display->caption(i), captions[i]);
    // The comparison pages wait for sound 2.
    EXPECT_FALSE(w->display->isTabVisible(3));
    EXPECT_FALSE(w->display->isTabVisible(4));

    EXPECT_EQ(w->s1.derivTB->value(), 80);
    EXPECT_EQ(w->s1.entropyTb->value(), 100);
    EXPECT_EQ(w->s2.derivTB->value(), 70);
    EXPECT_EQ(w->s1.brightness->value(), 6000);
    // The data window is one setting of both sounds: sound 1's row moves both sliders and the
    // Options window, which writes it into both rows before sound 2's row is read.
    EXPECT_EQ(w->s1.data_window->value(), 512);
    EXPECT_EQ(w->s2.data_window->value(), 512);
    EXPECT_EQ(setting(2, "FFT_window"), "512");
    EXPECT_EQ(option->FFT_window, 512);
    EXPECT_EQ(w->s1.frequency_range->value(), 3);
    EXPECT_EQ(w->s2.frequency_range->value(), 3);
    EXPECT_EQ(w->s1.frequency_range_val->value(), 22050);
    EXPECT_EQ(w->s1.y[4]->text(), "20kHz");
    // The panel of sound 1 segments by pitch: threshold in Hz over the range shown.
    EXPECT_EQ(w->s1.frame->PrimaryFeature(), 1);
    EXPECT_EQ(w->s1.unit->text(), "Hz");
    EXPECT_FLOAT_EQ(static_cast<float>(w->s1.deriv_val->value()),
                    Toption::SliderToThreshold(1, 80, 22050));
    EXPECT_TRUE(w->s1.feature[1]->isDown());
    // The contrast handler ran: the automatic gain is off and the position kept.
    EXPECT_FALSE(w->auto_gain->isChecked());
    EXPECT_EQ(w->s1.contrast->value(), 60);
    EXPECT_EQ(setting(1, "display_contrast"), "6000");
    EXPECT_EQ(w->s1.features_display->currentIndex(), 2);
    EXPECT_EQ(w->s1.data_control->currentIndex(), 1);
    EXPECT_EQ(w->s2.features_display->currentIndex(), 0);
    EXPECT_EQ(w->s2.data_control->currentIndex(), 2);
    // Both pages show the current syllable table.
    EXPECT_EQ(w->s1.table_name->text(), "recs0");
    EXPECT_EQ(w->s2.table_name->text(), "recs0");
    EXPECT_EQ(w->s2.RecordsNum->text(), "0");
    // No sound yet.
    EXPECT_EQ(w->end1, -1);
    EXPECT_EQ(w->end2, -1);
    EXPECT_FALSE(w->s1.pagination->isVisible());
    EXPECT_FALSE(w->s1.play->isEnabled());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    // The block as this window analyses.
    EXPECT_EQ(option->segmentation_context, 0);
    EXPECT_EQ(option->display_rows, 250);
    EXPECT_TRUE(option->accept_all_files);
    EXPECT_EQ(option->format.itemIndex(), 1);

    for (int i = 0; i < w->display->count(); ++i) {
        w->display->setCurrentIndex(i);
        EXPECT_WINDOW_FITS(w, w->display->caption(i).toStdString());
    }
}

class NonNumberRowTest : public ExploreWindowTest {
protected:
    void BeforeOpening() override
    {
        admin().exec("ALTER TABLE settings MODIFY deriv_thresh varchar(12) NOT NULL default '100'");
        seed(1, "deriv_thresh", "high");
    }
};

TEST_F(NonNumberRowTest, DefaultsAndTheFallbackTable)
{
    EXPECT_TRUE(messages().contains(
        "could not open the settings table, default settings will be applied"))
        << messages().join('|').toStdString();
    EXPECT_TRUE(tables().contains("recs_n0"));
    EXPECT_EQ(option->syllable_table, "recs_n0");
    EXPECT_EQ(DataForm->Records1.tableName(), "recs_n0");
    EXPECT_EQ(DataForm->file_table_name, "file_table");
    // The controls keep their starting values.
    EXPECT_EQ(w->s1.derivTB->value(), 99);
    EXPECT_EQ(w->s2.derivTB->value(), 90);
    EXPECT_TRUE(w->isVisible());
}

// ---------------------------------------------------------------- opening

class OpenTest : public ExploreWindowTest {
protected:
    void BeforeOpening() override { seed(1, "input_folder", QStringLiteral(VIRELLE_TEST_DATA)); }
};

TEST_F(OpenTest, TheRealSongWhole)
{
    Choice c;
    c.file = Song44k();
    c.paging = 0;
    QString started_in;
    c.look = [&](Topen_sound& d) {
        EXPECT_EQ(d.duration->text(), "9");
        EXPECT_EQ(d.sampling->text(), "44100");
        EXPECT_FALSE(d.invalid->isVisibleTo(&d));
        EXPECT_FALSE(d.too_long->isVisibleTo(&d));
        EXPECT_TRUE(d.OKBtn->isEnabled());
        EXPECT_GT(d.calc.DerivImage()->SliceCount(), 0);  // the preview was drawn
        EXPECT_FALSE(d.Image1->Picture().isNull());
    };
    ui::DialogScript::answerModal([&](QObject* object) {
        auto& d = *qobject_cast<Topen_sound*>(object);
        started_in = d.DirectoryListBox1->directory();
        return static_cast<int>(ui::mrCancel);
    });
    w->s1.open_button->click();
    // The first opening starts where sound 1 was last opened from.
    EXPECT_EQ(started_in, QFileInfo(QStringLiteral(VIRELLE_TEST_DATA)).absoluteFilePath());
    EXPECT_FALSE(w->sound1_loaded);

    ui::DialogScript::clear();
    open(1, c);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_TRUE(w->sound1_loaded);
    EXPECT_EQ(w->s1.name->text(), "bf_gy6or6_song_16bit_44k.wav");
    EXPECT_EQ(w->sound1_path, Song44k());
    EXPECT_GT(w->frames1, 8900);
    EXPECT_EQ(w->frames1, w->calc1.frames);
    EXPECT_EQ(w->start1, 1);
    EXPECT_EQ(w->end1, w->frames1 - 1);
    EXPECT_EQ(w->sound_flags1, w->calc1.sound_frames.data());
    EXPECT_EQ(w->features1.pitch_norm, w->calc1.pitch_norm.data());
    // The image: one column per frame, the time axis below it, syllables marked.
    const QImage& picture = w->s1.image->Picture();
    EXPECT_EQ(picture.width(), w->calc1.DerivImage()->SliceCount());
    EXPECT_EQ(picture.height(), 280);
    EXPECT_GT(soundFrames(w->calc1), 0);
    EXPECT_LT(soundFrames(w->calc1), w->frames1);
    // Labels of the file's own clock and rate.
    EXPECT_DOUBLE_EQ(w->s1.advanceTb->value(), 1.0);
    EXPECT_EQ(w->s1.frequency_range_val->value(), 11025);
    EXPECT_EQ(w->s1.y[0]->text(), "2kHz");
    EXPECT_EQ(w->s1.pagination->itemIndex(), 0);
    EXPECT_TRUE(w->s1.pagination->isVisible());
    EXPECT_FALSE(w->s1.preview_button->isVisible());
    EXPECT_TRUE(w->display_ready1);
    EXPECT_FALSE(w->s1.update_display->isVisible());
    // The next opening starts in the file's folder; the player plays the whole interval.
    EXPECT_EQ(setting(1, "input_folder"), QFileInfo(Song44k()).absolutePath());
    EXPECT_TRUE(w->s1.play->isEnabled());
    EXPECT_EQ(w->s1.player->fileName(), Song44k());
    EXPECT_EQ(w->s1.player->startPosition(), 1);
    EXPECT_EQ(w->s1.player->endPosition(), w->frames1 - 1);
    // Without an animal for the file the recording is "bird"'s.
    EXPECT_EQ(w->s1.bird_name->text(), "-");
    EXPECT_EQ(option->bird_ID, "bird");
    EXPECT_WINDOW_FITS(w, "sound 1 opened");
}

TEST_F(OpenTest, ASoundLongerThanTheImageSaysWhatIsNotShown)
{
    // An image of 5000 columns stands for the image's 100000 and a sound of over 9000 frames.
    for (CKX_FeatureImage* image : {w->calc1.DerivImage(), w->calc1.SonogramImage()})
        image->max_slices = 5000;
    Choice c;
    c.file = Song44k();
    c.paging = 0;
    open(1, c);
    ASSERT_TRUE(w->sound1_loaded);
    EXPECT_EQ(w->s1.image->Picture().width(), 5000);
    EXPECT_TRUE(w->s1.columns_note->text().contains("first 5000 frames"))
        << w->s1.columns_note->text().toStdString();
    // The frames beyond the image are analysed and segmented all the same.
    EXPECT_GT(w->frames1, 8900);
    w->s1.derivTB->setValue(w->s1.derivTB->value() - 2);
    EXPECT_EQ(w->s1.image->Picture().width(), 5000);
    // A shorter sound clears the note.
    for (CKX_FeatureImage* image : {w->calc1.DerivImage(), w->calc1.SonogramImage()})
        image->max_slices = 100000;
    open(1, c);
    EXPECT_TRUE(w->s1.columns_note->text().isEmpty());
}

TEST_F(OpenTest, TheRealSongByPage)
{
    openPaged(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    EXPECT_TRUE(w->pagination1);
    // The page run computed the page's frames, at most 999, and the image shows them.
    EXPECT_GT(w->frames1, 900);
    EXPECT_LE(w->frames1, 999);
    EXPECT_LE(w->s1.image->Picture().width(), 998);
    EXPECT_EQ(w->page_start1, 1000);
    EXPECT_EQ(w->page_pos1, 1);
    EXPECT_GT(w->frame_count1, 9000);
    EXPECT_TRUE(w->page_next1);
    EXPECT_TRUE(w->page_back1);
    EXPECT_EQ(option->page_pos1, 1);
    EXPECT_EQ(w->s1.pagination->itemIndex(), 1);
    // The preview layout: the whole file small under the page, the page marked on it.
    EXPECT_TRUE(w->s1.preview_button->isVisible());
    EXPECT_TRUE(w->s1.preview_panel->isVisible());
    EXPECT_FALSE(w->preview_toggle1);
    EXPECT_TRUE(w->s1.image->Stretch());
    EXPECT_EQ(w->s1.image->height(), 175);
    EXPECT_EQ(w->s1.preview_cursor->x(), 36);
    EXPECT_EQ(w->s1.preview_cursor->width(), 650 * 1000 / w->frame_count1);
    // The Preview button gives the image its room back, and again takes it.
    w->s1.preview_button->click();
    EXPECT_FALSE(w->s1.preview_panel->isVisible());
    EXPECT_FALSE(w->s1.image->Stretch());
    w->s1.preview_button->click();
    EXPECT_TRUE(w->s1.preview_panel->isVisible());
    // The paging radio analyses the sound whole again.
    w->s1.pagination->setItemIndex(0);
    EXPECT_FALSE(w->pagination1);
    EXPECT_GT(w->frames1, 8900);
    EXPECT_FALSE(w->s1.preview_panel->isVisible());
    EXPECT_EQ(w->s1.scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    int points = 0;
    const CKX_FeatureImage& contours = *w->calc1.ContourImage();
    for (int k = 0; k < contours.SliceCount(); ++k)
        for (int j = 1; j < 256; ++j)
            points += contours.Slice(k).rows[j] == -32766;
    EXPECT_GT(points, 0);
    EXPECT_WINDOW_FITS(w, "sound 1 by page");
}

TEST_F(OpenTest, ASecondSoundAt32kHzKeepsItsOwnClock)
{
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    const int frames1 = w->frames1;

    w->display->setCurrentPage(w->Song2);
    Choice c2;
    c2.file = Song32k();
    c2.paging = 0;
    // The dialog starts at sound 1's file.
    c2.look = [](Topen_sound& d) {
        EXPECT_EQ(d.sampling->text(), "32000");
        EXPECT_EQ(d.duration->text(), "9");
    };
    open(2, c2);
    ASSERT_TRUE(w->sound2_loaded);
    EXPECT_TRUE(w->display->isTabVisible(3));
    EXPECT_TRUE(w->display->isTabVisible(4));
    EXPECT_EQ(w->s2.name->text(), "bf_gy6or6_song_16bit_32k.wav");
    EXPECT_EQ(w->s2.name_b->text(), "bf_gy6or6_song_16bit_32k.wav");
    // Each engine keeps its own rate and clock.
    EXPECT_EQ(w->calc2.sampling_rate, 32000.0f);
    EXPECT_EQ(w->calc1.sampling_rate, 44100.0f);
    EXPECT_DOUBLE_EQ(w->SoundMsPerFrame(2), 44.1 * 1000 / 32000);
    EXPECT_DOUBLE_EQ(w->s2.advanceTb->value(), 44.1 * 1000 / 32000);
    EXPECT_DOUBLE_EQ(w->SoundMsPerFrame(1), 1.0);
    EXPECT_EQ(w->frames1, frames1);
    EXPECT_EQ(w->s2.frequency_range_val->value(), 8000);
    EXPECT_EQ(w->s2.y[0]->text(), "1.4kHz");
    EXPECT_EQ(w->s1.y[0]->text(), "2kHz");
    // Both players play their intervals, each at its own clock.
    EXPECT_TRUE(w->s1.play->isEnabled());
    EXPECT_TRUE(w->s2.play->isEnabled());
    EXPECT_EQ(w->s2.player->endPosition(),
              static_cast<qint64>((w->frames2 - 1) * (44.1 * 1000 / 32000)));
    EXPECT_EQ(w->s1.player->endPosition(), w->frames1 - 1);
    EXPECT_GT(soundFrames(w->calc2), 0);
    // Re-segmenting sound 1 afterwards still goes by its own clock.
    w->s1.derivTB->setValue(w->s1.derivTB->value() - 1);
    EXPECT_EQ(w->SoundMsPerFrame(1), 1.0);
    EXPECT_WINDOW_FITS(w, "sound 2 opened");
}

TEST_F(OpenTest, AHalfSecondFileIsAnalysedWhole)
{
    const QString folder = home_->path() + "/short";
    QDir().mkpath(folder);
    const QString file = folder + "/half.wav";
    ASSERT_TRUE(wavtest::writeFile(
        file, songtest::WaveBytes(songtest::Song({{100, 300, 3000}}, 0.5), 44100)));
    Choice c;
    c.file = file;
    c.paging = 1;  // asked for, but not offered
    c.look = [](Topen_sound& d) {
        EXPECT_EQ(d.duration->text(), "0");
        EXPECT_FALSE(d.pagination->item(1)->isEnabled());
        EXPECT_EQ(d.pagination->itemIndex(), 0);
    };
    open(1, c);
    ASSERT_TRUE(w->sound1_loaded);
    EXPECT_FALSE(w->pagination1);
    EXPECT_FALSE(w->s1.pagination->item(1)->isEnabled());
    EXPECT_EQ(w->s1.pagination->itemIndex(), 0);
    EXPECT_GT(w->frames1, 400);
    EXPECT_LT(w->frames1, 500);
    // Asked for by page all the same, it has no pages.
    EXPECT_TRUE(w->LoadSound1Page(file, 1, 0));
    EXPECT_FALSE(w->pagination1);
    EXPECT_GT(w->frames1, 400);
}

// The last label of a sound's time axis stands whole in its picture: at its place, or ending at
// the picture's right edge where it would run past it. The last label is the last that begins
// in the picture, or a whole page's end (two columns past its picture of 998); the labels of a
// short page's frames it does not hold are not drawn. Compared with the text alone drawn so on
// white, from the label's left to the picture's end.
::testing::AssertionResult LastTimeLabelWhole(TForm1* w, int sound)
{
    TImageControl& image = *(sound == 1 ? w->s1.image : w->s2.image);
    const QImage picture = image.Picture();
    const int width = picture.width();
    if (picture.height() != 280)
        return ::testing::AssertionFailure() << "no time axis under the picture";
    const bool paged = sound == 1 ? w->pagination1 : w->pagination2;
    const bool whole_page = paged && width >= 998;
    explore::TimeLabel last;
    for (const explore::TimeLabel& label :
         explore::TimeLabels(paged, sound == 1 ? w->page_start1 : w->page_start2,
                             w->SoundMsPerFrame(sound), width))
        if (label.x <= width || (whole_page && label.x == 1000))
            last = label;
    QImage white(picture.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QFont font = image.font();
    font.setPointSize(9);
    const int x = std::min(last.x, width - QFontMetrics(font, &white).horizontalAdvance(last.text));
    TImageControl alone;
    alone.setFont(image.font());
    alone.SetPicture(white);
    alone.SetFontSize(9);
    alone.SetBrushColor(Qt::white);
    alone.TextOut(x, 251, last.text);
    int ink = 0, differing = 0;
    for (int y = 251; y < picture.height(); ++y)
        for (int c = x; c < width; ++c) {
            ink += alone.Picture().pixel(c, y) != white.pixel(c, y);
            differing += picture.pixel(c, y) != alone.Picture().pixel(c, y);
        }
    if (ink == 0 || differing > 0)
        return ::testing::AssertionFailure()
               << "sound " << sound << ": label \"" << last.text.toStdString() << "\" of x "
               << last.x << " in a picture " << width << " wide: " << differing
               << " pixels differ from the text alone at x " << x;
    return ::testing::AssertionSuccess();
}

// Before, a page's last label (the page's end, just past its picture) was not drawn, and a
// sound's last label at the picture's right end was cut to its first digits.
TEST_F(OpenTest, TheLastTimeLabelStandsWholeAtThePicturesEnd)
{
    openPaged(1, Song44k());
    ASSERT_TRUE(w->pagination1);
    EXPECT_TRUE(LastTimeLabelWhole(w, 1));
    // The next page, drawn again.
    w->advanceDisplayClick(w->paging1.advanceDisplay);
    ASSERT_EQ(w->page_start1, 2000);
    EXPECT_TRUE(LastTimeLabelWhole(w, 1));
    // The last page, shorter than the others.
    while (w->page_next1)
        w->advanceDisplayClick(w->paging1.advanceDisplay);
    ASSERT_LT(w->frames1, 999);
    EXPECT_TRUE(LastTimeLabelWhole(w, 1));

    // A sound a little over 1000 frames long, whole: its label at x 1000 has a few columns.
    const QString folder = home_->path() + "/short";
    QDir().mkpath(folder);
    const QString file = folder + "/second.wav";
    ASSERT_TRUE(wavtest::writeFile(
        file, songtest::WaveBytes(songtest::Song({{100, 300, 3000}}, 1.015), 44100)));
    w->display->setCurrentPage(w->Song2);
    openWhole(2, file);
    ASSERT_TRUE(w->sound2_loaded);
    ASSERT_FALSE(w->pagination2);
    ASSERT_GT(w->s2.image->Picture().width(), 1000);
    ASSERT_LT(w->s2.image->Picture().width(), 1010);
    EXPECT_TRUE(LastTimeLabelWhole(w, 2));
    // A longer sound's last label has the room it needs where it stands.
    openWhole(2, Song32k());
    EXPECT_TRUE(LastTimeLabelWhole(w, 2));

    // Its unscaled view shows no label cut at its edges as it opens, nor a page step on.
    // Before, the view showed 1008 columns and the label of 1000 ms stood cut to "1".
    QScrollArea* view = w->s2.scroll;
    ASSERT_EQ(w->s2.stretch->itemIndex(), 1);
    QFont font = w->s2.image->font();
    font.setPointSize(9);
    const QFontMetrics metrics(font, &w->s2.image->Picture());
    const int shown = view->viewport()->width();
    for (const int step : {0, 1}) {
        view->horizontalScrollBar()->setValue(step * view->horizontalScrollBar()->pageStep());
        const int left = view->horizontalScrollBar()->value();
        for (const explore::TimeLabel& label :
             explore::TimeLabels(false, 0, w->SoundMsPerFrame(2), w->s2.image->Picture().width())) {
            const int right = label.x + metrics.horizontalAdvance(label.text);
            EXPECT_FALSE(label.x < left + shown && right > left + shown)
                << "label " << label.text.toStdString() << " cut at the right edge, scrolled to "
                << left;
            EXPECT_FALSE(label.x < left && right > left)
                << "label " << label.text.toStdString() << " cut at the left edge, scrolled to "
                << left;
        }
    }
}

TEST_F(OpenTest, AnUnreadableFileChangesNothing)
{
    const QString folder = home_->path() + "/broken";
    QDir().mkpath(folder);
    const QString bad = folder + "/broken.wav";
    ASSERT_TRUE(wavtest::writeFile(bad, QByteArray("RIFF\x04\0\0\0WAVEjunk", 16)));
    Choice c;
    c.file = bad;
    c.look = [](Topen_sound& d) {
        EXPECT_TRUE(d.invalid->isVisibleTo(&d));
        EXPECT_FALSE(d.OKBtn->isEnabled());
        EXPECT_EQ(d.duration->text(), "0");
        // The preview of an earlier file is not left standing.
        const QImage& p = d.Image1->Picture();
        EXPECT_FALSE(p.isNull());
        EXPECT_FALSE(rowHolds(p, p.height() / 2, qRgb(0, 0, 0)));
    };
    open(1, c);
    EXPECT_FALSE(w->sound1_loaded);

    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    const int frames = w->frames1;
    ui::DialogScript::clear();
    // The file goes bad after it was chosen: one message, and sound 1 stays as it was.
    EXPECT_FALSE(w->LoadSound1(bad, 1));
    // The message says why.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("Error: could not open wave file\n"))
        << messages()[0].toStdString();
    EXPECT_GT(messages()[0].size(), QString("Error: could not open wave file\n").size());
    EXPECT_EQ(w->frames1, frames);
    EXPECT_EQ(w->s1.name->text(), "bf_gy6or6_song_16bit_44k.wav");
    EXPECT_EQ(w->sound1_path, Song44k());
}

TEST_F(OpenTest, ASoundTooLongForTheMemoryIsRefusedAndTheWindowGoesOn)
{
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    const int frames = w->frames1;
    // Twelve hours of sound, 3.8 GB on paper and nothing on the disk, when the program may take
    // 200 MB for an analysis.
    QTemporaryDir dir;
    const QString hours = dir.filePath("long_June_18_2007_10_31_00.wav");
    ASSERT_TRUE(sparsewave::Write(hours, 12 * 3600));
    sparsewave::MemoryLimit limit(200);

    // Whole: refused before its analysis, with the message; sound 1 stays as it was.
    ui::DialogScript::clear();
    openWhole(1, hours);
    ASSERT_EQ(messages().size(), 1);
    const QRegularExpression message(
        "^The sound file long_June_18_2007_10_31_00\\.wav lasts 12:00:00; its analysis would "
        "need [0-9.]+ GB of memory, and the program can take only 200 MB more now "
        "\\(VIRELLE_MEMORY_LIMIT\\)\\. It was not analysed\\.$");
    EXPECT_TRUE(message.match(messages()[0]).hasMatch()) << messages()[0].toStdString();
    EXPECT_TRUE(w->sound1_loaded);
    EXPECT_EQ(w->frames1, frames);
    EXPECT_EQ(w->s1.name->text(), "bf_gy6or6_song_16bit_44k.wav");
    EXPECT_EQ(w->sound1_path, Song44k());
    EXPECT_EQ(w->calc1.frames, frames);
    // Asked for by a window's own call (the similarity batch loads its sounds so), the same.
    ui::DialogScript::clear();
    EXPECT_FALSE(w->LoadSound1(hours, 1));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(message.match(messages()[0]).hasMatch()) << messages()[0].toStdString();
    EXPECT_EQ(w->sound1_path, Song44k());

    // Page by page it needs a page's memory: its first page opens.
    ui::DialogScript::clear();
    openPaged(1, hours);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(w->sound1_path, hours);
    EXPECT_TRUE(w->pagination1);
    EXPECT_EQ(w->frames1, CKX_FeatureCalc::kPageFrames - 1);

    // And sound 2 opens whole as ever.
    openWhole(2, Song32k());
    EXPECT_TRUE(w->sound2_loaded);
    EXPECT_GT(w->frames2, 1000);
}

// A whole sound longer than an analysis reads (13 hours at 44100 Hz, more than 2 000 000 000
// samples) is refused with its length and what would be left out, before its memory is weighed;
// its pages open. Before, the window analysed its first 12:35:51 as the whole sound.
TEST_F(OpenTest, AWholeSoundLongerThanAnAnalysisReadsIsRefusedAndItsPagesOpen)
{
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    const int frames = w->frames1;
    QTemporaryDir dir;
    const QString hours = dir.filePath("long_June_18_2007_10_31_00.wav");
    ASSERT_TRUE(sparsewave::Write(hours, 13 * 3600));
    sparsewave::MemoryLimit limit(200);

    ui::DialogScript::clear();
    openWhole(1, hours);
    EXPECT_EQ(messages(),
              QStringList{"The sound file long_June_18_2007_10_31_00.wav lasts 13:00:00; an "
                          "analysis of a whole sound reads at most 2000000000 samples (12:35:51 "
                          "at 44100 Hz), so its last 0:24:09 would be left out. It was not "
                          "analysed."});
    EXPECT_EQ(w->sound1_path, Song44k());
    EXPECT_EQ(w->frames1, frames);

    ui::DialogScript::clear();
    openPaged(1, hours);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(w->sound1_path, hours);
    EXPECT_EQ(w->frames1, CKX_FeatureCalc::kPageFrames - 1);
}

// ---------------------------------------------------------------- segmentation

TEST_F(OpenTest, MovingTheThresholdSegmentsAgain)
{
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    const int before = soundFrames(w->calc1);
    const int position = w->s1.derivTB->value() - 10;  // a higher amplitude threshold
    w->s1.derivTB->setValue(position);
    // The label, the settings row, the line and the marks follow the slider.
    const float threshold = Toption::SliderToThreshold(0, static_cast<float>(position), 11025);
    EXPECT_FLOAT_EQ(static_cast<float>(w->s1.deriv_val->value()), threshold);
    EXPECT_FLOAT_EQ(static_cast<float>(w->s1.frame->NumLab3->value()), threshold);
    EXPECT_EQ(setting(1, "deriv_thresh"), QString::number(position));
    EXPECT_TRUE(rowHolds(w->s1.image->Picture(), explore::ThresholdLineY(position), qRgb(255, 255, 0)));
    EXPECT_LT(soundFrames(w->calc1), before);
    EXPECT_EQ(option->seg_active, option->seg_sound1);
    EXPECT_EQ(option->Amplitude_thresh.position(), position);
    EXPECT_EQ(w->s1.unit->text(), "dB");
    // The frames of the file were not computed again.
    EXPECT_EQ(w->calc1.frames, w->frames1);
    // Steps up and down redraw only the columns whose marks changed: the picture is the one a
    // whole redraw gives, but for the line, which stands at the last step's row only.
    for (int p : {position - 3, position + 4, position - 1})
        w->s1.derivTB->setValue(p);
    const QImage stepped = w->s1.image->Picture();
    const int line = explore::ThresholdLineY(position - 1);
    w->DrawSoundImage(1);
    w->DrawTimeLabels(1);
    const QImage whole = w->s1.image->Picture();
    ASSERT_EQ(stepped.size(), whole.size());
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
        if (y != line)
            differing += std::memcmp(stepped.constScanLine(y), whole.constScanLine(y),
                                     static_cast<size_t>(whole.bytesPerLine())) != 0;
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(rowHolds(stepped, line, qRgb(255, 255, 0)));
    for (int p : {position - 3, position + 4})
        EXPECT_FALSE(rowHolds(stepped, explore::ThresholdLineY(p), qRgb(255, 255, 0))) << p;

    // The sound-2 slider names sound 2, whatever the window's target says.
    w->target_sound1 = true;
    seed(1, "deriv_thresh", "7");
    w->s2.derivTB->setValue(60);
    EXPECT_EQ(setting(2, "deriv_thresh"), "60");
    EXPECT_EQ(setting(1, "deriv_thresh"), "7");
    EXPECT_EQ(option->seg_active, option->seg_sound2);
}

TEST_F(OpenTest, PanelsNotifyTheSoundTheyServe)
{
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);

    // Sound 2's panel re-segments sound 2 and leaves the target there.
    w->target_sound1 = true;
    w->s2.frame->segment_by->setCurrentIndex(2);
    w->s2.frame->segment_byChange(w->s2.frame->segment_by);
    EXPECT_FALSE(w->target_sound1);
    EXPECT_EQ(option->seg_sound2.pri_segmented_feature, 2);
    EXPECT_EQ(w->s2.unit->text(), "Hz");
    EXPECT_TRUE(w->s2.feature[2]->isDown());
    EXPECT_EQ(option->seg_sound1.pri_segmented_feature, 0);

    // A smoothing slider on a page of neither sound re-segments nothing.
    w->display->setCurrentPage(w->Similarity);
    seed(1, "deriv_thresh", "7");
    w->s1.frame->hp_small->setValue(w->s1.frame->hp_small->value() + 5);
    EXPECT_EQ(setting(1, "deriv_thresh"), "7");
    w->display->setCurrentPage(w->Song1);
    w->s1.frame->hp_small->setValue(w->s1.frame->hp_small->value() + 5);
    EXPECT_EQ(setting(1, "deriv_thresh"), QString::number(w->s1.derivTB->value()));

    // Smoothing ticked shows the smoothed curve; unticked changes nothing on the screen.
    w->s1.frame->smoothGraphCB->setChecked(true);
    EXPECT_TRUE(option->seg_sound1.smooth_feature);
    EXPECT_EQ(w->calc1.DerivImage()->SmoothedFeatureLine()->visible, 1);
    const QImage smoothed = w->s1.image->Picture();
    w->s1.frame->smoothGraphCB->setChecked(false);
    EXPECT_FALSE(option->seg_sound1.smooth_feature);
    EXPECT_EQ(w->s1.image->Picture(), smoothed);

    // The secondary segmentation: its slider, its unit labels and its aqua line.
    const QRgb aqua = qRgb(0, 255, 255);
    w->s1.frame->secondaryFeatureCB->setChecked(true);
    EXPECT_TRUE(w->s1.entropyTb->isVisibleTo(w));
    EXPECT_TRUE(w->s1.ent_label->isVisibleTo(w));
    EXPECT_FALSE(w->s2.ent_label->isHidden());
    const int aquaRow = explore::ThresholdLineY(w->s1.entropyTb->value());
    EXPECT_TRUE(rowHolds(w->s1.image->Picture(), aquaRow, aqua));
    w->s1.frame->secondaryFeatureCB->setChecked(false);
    EXPECT_FALSE(w->s1.entropyTb->isVisibleTo(w));
    EXPECT_FALSE(w->s1.ent_label->isVisibleTo(w));
    EXPECT_TRUE(w->s2.ent_label->isHidden());
    EXPECT_FALSE(option->seg_active.sec_segmentation);
    EXPECT_FALSE(rowHolds(w->s1.image->Picture(), aquaRow, aqua));
}

TEST_F(OpenTest, UpdateDisplayReanalysesTheSamePage)
{
    openPaged(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    // A new analysis setting offers the update; the update shows the same page again.
    w->s1.advance->setValue(88);
    EXPECT_TRUE(w->s1.update_display->isVisibleTo(w));
    w->s1.update_display->click();
    EXPECT_FALSE(w->s1.update_display->isVisibleTo(w));
    EXPECT_EQ(w->page_start1, 1000);
    EXPECT_EQ(w->page_first, 0);
    EXPECT_DOUBLE_EQ(w->SoundMsPerFrame(1), 88 * 1000.0 / 44100);
    EXPECT_DOUBLE_EQ(w->s1.advanceTb->value(), 88 * 1000.0 / 44100);
}

// ---------------------------------------------------------------- gain, display type, axis

TEST_F(OpenTest, GainAndDisplayType)
{
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    w->s1.brightness->setValue(7000);
    EXPECT_FALSE(w->auto_gain->isChecked());
    EXPECT_EQ(w->s1.contrast->value(), 70);
    EXPECT_FLOAT_EQ(w->calc1.DerivImage()->Scale(), static_cast<float>(std::exp(7000 / 1500.0)));
    EXPECT_EQ(setting(1, "display_contrast"), "7000");
    EXPECT_EQ(option->sldrBrightness.position(), 7000);

    w->s1.deriv_display->setItemIndex(2);
    EXPECT_FLOAT_EQ(w->calc1.SonogramImage()->Scale(), static_cast<float>(std::exp(5.0)));
    w->s1.brightness->setValue(4000);
    EXPECT_FLOAT_EQ(w->calc1.SonogramImage()->Scale(),
                    static_cast<float>(std::exp((4000 + 3000) * 0.0005)));
    // With the contours shown the gain slider changes nothing.
    w->s1.deriv_display->setItemIndex(1);
    {
        int points = 0;
        const CKX_FeatureImage& contours = *w->calc1.ContourImage();
        for (int k = 0; k < contours.SliceCount(); ++k)
            for (int j = 1; j < 256; ++j)
                points += contours.Slice(k).rows[j] == -32766;
        EXPECT_GT(points, 0);
        const QImage& p = w->s1.image->Picture();
        int black = 0;
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < p.width(); ++x)
                black += (p.pixel(x, y) & 0xFFFFFF) == 0x020202;
        EXPECT_GT(black, 0);
    }
    const float contour = w->calc1.ContourImage()->Scale();
    w->s1.brightness->setValue(9000);
    EXPECT_EQ(w->calc1.ContourImage()->Scale(), contour);
    EXPECT_EQ(setting(1, "display_contrast"), "4000");
    EXPECT_EQ(w->s1.image->Picture().height(), 280);

    // The automatic gain goes by the sound's own peak power.
    w->s1.deriv_display->setItemIndex(0);
    w->auto_gain->setChecked(true);
    w->s1.deriv_display->setItemIndex(2);
    EXPECT_FLOAT_EQ(w->calc1.SonogramImage()->Scale(),
                    static_cast<float>(explore::DisplayGain(true, 9000, false, w->calc1.peak_power)));

    // "fit screen" stretches the image over the box; "unscaled" shows it pixel for pixel.
    w->s1.stretch->setItemIndex(0);
    EXPECT_TRUE(w->s1.image->Stretch());
    EXPECT_FALSE(w->s1.image->AutoSize());
    w->s1.stretch->setItemIndex(1);
    EXPECT_FALSE(w->s1.image->Stretch());
    EXPECT_TRUE(w->s1.image->AutoSize());
}

TEST_F(OpenTest, SoundTwoGainGoesByTheImageShownAndItsSlider)
{
    w->display->setCurrentPage(w->Song2);
    openWhole(2, Song32k());
    ASSERT_TRUE(w->sound2_loaded);
    w->s2.deriv_display->setItemIndex(2);
    w->s2.brightness->setValue(5000);
    EXPECT_FLOAT_EQ(w->calc2.SonogramImage()->Scale(),
                    static_cast<float>(std::exp((5000 + 3000) * 0.0005)));
    w->s2.deriv_display->setItemIndex(0);
    w->s2.brightness->setValue(6000);
    EXPECT_FLOAT_EQ(w->calc2.DerivImage()->Scale(), static_cast<float>(std::exp(6000 / 1500.0)));
    EXPECT_EQ(w->s2.contrast->value(), 60);
    // Sound 2's gain is not a setting of row 1, and its axis stays under the image.
    EXPECT_NE(setting(1, "display_contrast"), "6000");
    EXPECT_EQ(w->s2.image->Picture().height(), 280);
}

// ---------------------------------------------------------------- players

TEST_F(OpenTest, PlayersPlayTheIntervalWhereItLies)
{
    openPaged(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    w->s1.player->setOutputProbe([] { return false; });
    // Before a button of the player acts, its range is the interval on the page shown.
    w->s1.player->Press(ui::MediaPlayer::Button::Stop);
    EXPECT_EQ(w->s1.player->startPosition(), 1);
    EXPECT_EQ(w->s1.player->endPosition(), w->end1);
    w->start1 = 100;
    w->end1 = 300;
    w->s1.play->click();
    EXPECT_EQ(w->s1.player->startPosition(), 100);
    EXPECT_EQ(w->s1.player->endPosition(), 300);
    // Without an output device the player says why and the window goes on.
    EXPECT_EQ(w->s1.player->failure(), ui::MediaPlayer::Failure::NoAudioDevice);
}

// ---------------------------------------------------------------- closing and errors

TEST_F(OpenTest, ClosingWritesRowsOneAndTwo)
{
    Choice c;
    c.file = Song44k();
    c.paging = 0;
    open(1, c);
    ASSERT_TRUE(w->sound1_loaded);
    w->s2.frame->smoothGraphCB->setChecked(true);
    w->s2.frame->segment_by->setCurrentIndex(6);
    w->s1.frame->secondaryLogicRB->setItemIndex(1);
    w->s1.features_display->setCurrentIndex(1);
    w->s2.features_display->setCurrentIndex(2);
    w->s1.data_control->setCurrentIndex(2);
    w->s2.data_control->setCurrentIndex(1);
    EXPECT_EQ(open_sound, w->dialog.data());
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(StartForm->isVisible());
    EXPECT_EQ(setting(1, "tabs"), "1");
    EXPECT_EQ(setting(2, "tabs"), "2");
    EXPECT_EQ(setting(1, "tabs2"), "2");
    EXPECT_EQ(setting(2, "tabs2"), "1");
    EXPECT_EQ(setting(2, "smooth_feature"), "1");
    EXPECT_EQ(setting(2, "pri_segmented_feature"), "6");
    EXPECT_EQ(setting(1, "sec_logic"), "1");
    EXPECT_EQ(setting(1, "smooth_feature"), "0");
    EXPECT_EQ(setting(1, "sonogram_folder"), "c:\\brx");
    // The window's dialog went; the one start-up made serves again.
    EXPECT_TRUE(w->dialog.isNull());
    EXPECT_EQ(open_sound, startup_dialog);
    EXPECT_EQ(previewSound->source_image, startup_dialog->Image1);
    // A closed window gives its engines' frames back.
    EXPECT_EQ(w->calc1.frames_allocated, 0);

    // The next press of the launcher makes a new window with a dialog of its own.
    TForm1* first = w;
    StartForm->single->click();
    ASSERT_NE(Form1, first);
    w = Form1;
    EXPECT_NE(w->dialog.data(), nullptr);
    EXPECT_EQ(open_sound, w->dialog.data());
    EXPECT_TRUE(w->dialog->sound1_file.isEmpty());
    EXPECT_EQ(w->s1.frame->SecondaryLogic(), 1);
    delete first;
}

TEST_F(ExploreWindowTest, TheEleventhCountedErrorIsToldAndTheProgramGoesOn)
{
    ui::DialogScript::clear();
    for (int i = 0; i < 10; ++i)
        w->CountError();
    EXPECT_TRUE(messages().isEmpty());
    w->CountError();
    EXPECT_EQ(messages(), QStringList{"Sorry, an error has occurred."});
    w->CountError();
    EXPECT_EQ(messages().size(), 2);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->error_count, 12);
}

TEST_F(ExploreWindowTest, OneDialogFromFirstShowToClose)
{
    Topen_sound* mine = w->dialog.data();
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, startup_dialog);
    EXPECT_EQ(previewSound->source_image, mine->Image1);
    w->hide();
    w->show();
    EXPECT_EQ(w->dialog.data(), mine);
    EXPECT_EQ(open_sound, mine);
}

}  // namespace
