// Paging a long sound, the preview strip's mapping, the pointer readout, the analysis-setting
// controls and the settings templates of the exploration window.
#include "explore/analysis_settings.h"
#include "explore/paging.h"
#include "explore_fixture.h"
#include "platform/ui/idle.h"
#include "platform/ui/reportlist.h"
#include "processing/song_files.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace explore;

// ---------------------------------------------------------------- pure rules

TEST(PagingRules, BackJumpCursorAndCounters)
{
    // "<<": the load starts 2000 frames back, the first page at or below 2000.
    struct Back {
        int page_start, load_from;
    };
    for (const Back& b : {Back{3000, 1000}, Back{2000, 0}, Back{1500, 0}, Back{9000, 7000}})
        EXPECT_EQ(PageBackStart(b.page_start), b.load_from) << b.page_start;
    EXPECT_EQ(PageBackCounter(5), 3);
    EXPECT_EQ(PageBackCounter(2), 1);
    EXPECT_EQ(PageBackCounter(0), 1);

    // A click at x 500 of a 1000-pixel strip over 60000 frames: the page from frame 30000.
    const StripJump j = JumpToPixel(500, 1000, 60000);
    EXPECT_EQ(j.frame, 30000);
    EXPECT_EQ(j.page_pos, 30);
    EXPECT_EQ(JumpToPixel(-20, 1000, 60000).frame, 0);
    EXPECT_EQ(JumpToPixel(5000, 1000, 60000).frame, 60000);
    // No frames: nothing moves, nothing is divided.
    EXPECT_EQ(JumpToPixel(500, 1000, 0).frame, 0);
    EXPECT_EQ(JumpToPixel(500, 0, 60000).frame, 0);

    // The cursor marks the page; it is never narrower than 5 pixels.
    struct Cursor {
        int page_start, width, frames, left, cursor_width;
    };
    for (const Cursor& c : {Cursor{1000, 650, 9000, 0, 72}, Cursor{3000, 650, 9000, 144, 72},
                            Cursor{31000, 1000, 60000, 500, 16}, Cursor{9500, 650, 9090, 607, 43},
                            Cursor{1000, 650, 1000000, 0, 5}, Cursor{5000, 650, 0, 0, 5}}) {
        const StripCursor s = PageCursor(c.page_start, c.width, c.frames);
        EXPECT_EQ(s.left, c.left) << c.page_start << " of " << c.frames;
        EXPECT_EQ(s.width, c.cursor_width) << c.page_start << " of " << c.frames;
    }
    // The same mapping both ways: the cursor's left pixel maps back to its page's first frame.
    for (int frame : {0, 1234, 30000, 58999}) {
        const int x = StripPixel(frame, 650, 60000);
        EXPECT_LE(StripFrame(x, 650, 60000), frame);
        EXPECT_GT(StripFrame(x + 1, 650, 60000), frame - 100);
    }

    // The advance slider's cursor: no frames yet at 1.0 ms per frame gives 100 pixels.
    EXPECT_EQ(AdvanceCursorWidth(44, 44, 650, 0, 1.0), 100);
    EXPECT_EQ(AdvanceCursorWidth(88, 44, 650, 13000, 1.0), 100);
    EXPECT_EQ(AdvanceCursorWidth(44, 44, 650, 1000000, 1.0), 5);
    EXPECT_EQ(AdvanceCursorWidth(44, 0, 650, 1000000, 1.0), 28);

    // The page buttons the pointer offers.
    EXPECT_TRUE(OffersPageNext(951, true, true));
    EXPECT_FALSE(OffersPageNext(950, true, true));
    EXPECT_FALSE(OffersPageNext(990, false, true));
    EXPECT_FALSE(OffersPageNext(990, true, false));
    EXPECT_TRUE(OffersPageBack(49, true, true, 2000));
    EXPECT_FALSE(OffersPageBack(49, true, true, 1000));
    EXPECT_FALSE(OffersPageBack(50, true, true, 2000));
}

TEST(AnalysisSettingRules, LimitsShadingsAndTemplates)
{
    // Range labels at 44100 Hz.
    EXPECT_DOUBLE_EQ(RangeTop(44100, 1), 5512.5);
    EXPECT_DOUBLE_EQ(RangeTop(44100, 2), 11025);
    EXPECT_DOUBLE_EQ(RangeTop(44100, 3), 22050);
    struct Limit {
        int position, range;
        double hz;
    };
    for (const Limit& l : {Limit{0, 2, 9922.5}, Limit{10000, 2, 0}, Limit{5000, 3, 9922.5},
                           Limit{0, 1, 4961.25}})
        EXPECT_NEAR(FrequencyLimit(l.position, 44100, l.range), l.hz, 1e-6) << l.position;
    // 2000 Hz at 43 Hz per bin is bin 46: the Options slider takes 92, 46 or 23 by range.
    EXPECT_EQ(LimitSliderPosition(2000, 43, 1), 92);
    EXPECT_EQ(LimitSliderPosition(2000, 43, 2), 46);
    EXPECT_EQ(LimitSliderPosition(2000, 43, 3), 23);
    EXPECT_EQ(LimitSliderPosition(2000, 0, 2), 0);
    EXPECT_EQ(MinPeakBin(-100), -1);
    EXPECT_EQ(MinPeakBin(85), 0);
    EXPECT_EQ(MinPeakBin(500), 5);
    EXPECT_EQ(HighPassShade(10000).top, 247);
    EXPECT_EQ(HighPassShade(4500).top, 125);
    EXPECT_EQ(HighPassShade(4500).height, 125);
    EXPECT_EQ(LowPassShade(4500).height, 110);

    std::array<QString, kTemplateColumns> row = {"80", "100", "6000", "3", "512", "44", "50", "7"};
    TemplateValues v = ParseTemplate(row);
    EXPECT_TRUE(v.missing.isEmpty());
    EXPECT_EQ(v.FFT_window, 512);
    EXPECT_EQ(v.hp_small, 7);
    row[4] = QString();
    EXPECT_EQ(ParseTemplate(row).missing, "FFT_window");
    row[4] = "512.0";
    row[7] = "x";
    EXPECT_EQ(ParseTemplate(row).missing, "hp_small");
}

// ---------------------------------------------------------------- the window

class PagingWindowTest : public ExploreWindowTest {
protected:
    void BeforeOpening() override { seed(1, "input_folder", QStringLiteral(VIRELLE_TEST_DATA)); }
};

TEST_F(PagingWindowTest, TheRealSongPagedToItsEndAndBack)
{
    openPaged(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    ASSERT_EQ(w->page_start1, 1000);
    const int frames = w->frame_count1;
    ASSERT_GT(frames, 9000);
    const int strip = w->s1.preview_sono->width();
    const int origin = w->s1.preview_sono->x();

    // ">>" to the end: each press shows the next 1000 frames, the cursor follows.
    int presses = 0;
    while (w->page_next1 && presses < 20) {
        const int before = w->page_start1;
        w->advanceDisplayClick(w->paging1.advanceDisplay);
        ++presses;
        EXPECT_EQ(w->page_start1, before + 1000);
        EXPECT_EQ(w->page_pos1, before / 1000 + 1);
        EXPECT_EQ(w->s1.preview_cursor->x(), origin + strip * (w->page_start1 - 1000) / frames);
        EXPECT_GE(w->s1.preview_cursor->width(), 5);
        EXPECT_GT(w->frames1, 0);
        EXPECT_TRUE(w->page_forward);
    }
    EXPECT_EQ(presses, frames / 1000);
    EXPECT_GT(w->page_start1, frames);
    EXPECT_FALSE(w->paging1.advanceDisplay->isVisible());

    // "<<" back to the first page: the page 2000 frames back loads forward.
    while (w->page_start1 > 1000) {
        const int before = w->page_start1;
        w->goBackDisplayClick(w->paging1.goBackDisplay);
        EXPECT_EQ(w->page_start1, before <= 2000 ? 1000 : before - 1000);
        EXPECT_GE(w->page_pos1, 1);
        EXPECT_EQ(w->page_back1, w->page_start1 > 1000);
        EXPECT_TRUE(w->page_forward);
    }
    EXPECT_EQ(w->page_start1, 1000);
    EXPECT_EQ(w->page_pos1, 1);
    EXPECT_FALSE(w->paging1.goBackDisplay->isVisible());
    EXPECT_EQ(w->s1.preview_cursor->x(), origin);

    // A click in the strip's middle: the page from the frame under it.
    w->preview_sonoMouseUp(w, strip / 2);
    const int at = frames * (strip / 2) / strip;
    EXPECT_EQ(w->page_start1, at + 1000);
    EXPECT_EQ(w->page_pos1, std::max(at / 1000, 1));
    EXPECT_EQ(w->s1.preview_cursor->x(), origin + strip * at / frames);
    // A drag of the cursor to the strip's end lands on the file's last full page.
    w->preview_cursorMouseDown(1, 2);
    w->preview_cursorMouseMove(1, 2 + strip);
    w->preview_cursorMouseUp(1);
    EXPECT_EQ(w->page_start1, frames);
    EXPECT_GT(w->frames1, 900);
}

TEST_F(PagingWindowTest, APagedSoundMeasuresAsTheWholeSoundOnLaterPages)
{
    // The song whole as sound 1 and page by page as sound 2: a page's frame i is the file's
    // frame (page start - 1000) + i, read from the same samples, so the same syllable outlined
    // on both gives the same times and statistics on every page.
    openWhole(1, Song44k());
    openPaged(2, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    ASSERT_TRUE(w->sound2_loaded);
    ASSERT_FALSE(w->pagination1);
    ASSERT_TRUE(w->pagination2);
    const double ms = w->calc1.ms_per_frame;
    ASSERT_DOUBLE_EQ(w->calc2.ms_per_frame, ms);
    for (RadioGroup* mode : {w->s1.CalcMode, w->s2.CalcMode})
        mode->setItemIndex(1);  // "Ouline syllables": a click outlines the syllable under it
    w->s1.features_display->setCurrentIndex(2);
    w->s2.features_display->setCurrentIndex(2);
    ui::DialogScript::clear();

    for (const int page : {2, 9}) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        while (w->page_start2 < page * 1000 && w->page_next2)
            w->advanceDisplayClick(w->paging2.advanceDisplay);
        ASSERT_EQ(w->page_start2, page * 1000);
        const int first = w->page_start2 - 1000;
        // The middle of the first syllable of sound 1 (over 12 frames long) that the page holds
        // whole, well inside it.
        const auto& flags = w->calc1.sound_frames;
        int on = first + 30, x = -1;
        while (x < 0 && on < first + 900) {
            while (on < first + 900 && (flags[size_t(on)] || !flags[size_t(on + 1)]))
                ++on;
            int off = on + 1;
            while (off < first + 990 && flags[size_t(off)])
                ++off;
            if (off - on > 12 && off < first + 950)
                x = (on + off) / 2;
            on = off;
        }
        ASSERT_GT(x, 0);
        // A click on the syllable in each sound: at frame x of the whole, x - first of the page.
        auto click_both = [&] {
            w->display->setCurrentPage(w->Song1);
            w->Image1MouseDown(Qt::LeftButton, x, 100);
            w->display->setCurrentPage(w->Song2);
            w->Image2MouseDown(Qt::LeftButton, x - first, 100);
        };

        click_both();
        ASSERT_EQ(w->outline_state1, 2);
        ASSERT_EQ(w->outline_state2, 2);
        ASSERT_TRUE(w->interval_stats1);
        ASSERT_TRUE(w->interval_stats2);
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_NEAR(w->m2.begin->value(), w->m1.begin->value(), ms);
        EXPECT_NEAR(w->m2.end->value(), w->m1.end->value(), ms);
        EXPECT_NEAR(w->m2.duration->value(), w->m1.duration->value(), ms);
        // Mean frequency, pitch, FM, entropy and amplitude: the means of the same frames.
        for (const size_t k : {size_t(0), size_t(2), size_t(3), size_t(6), size_t(7)}) {
            const double whole = w->m1.stats[k].avg->value();
            EXPECT_NEAR(w->m2.stats[k].avg->value(), whole, 0.02 * std::abs(whole) + 0.01)
                << "statistic " << k;
        }
        // Another click on each clears the outline for the next page.
        click_both();
        ASSERT_EQ(w->outline_state1, 0);
        ASSERT_EQ(w->outline_state2, 0);
    }
}

TEST_F(PagingWindowTest, TheFirstPageMarksItsSoundFramesAsLaterVisitsAndTheWholeRunDo)
{
    // Syllables that run over the first page's last frames (999, 1000 ms in) and over the
    // second page's first ones.
    QTemporaryDir dir;
    const QString song = dir.filePath("across_pages.wav");
    songtest::Write(song, songtest::WaveBytes(songtest::Song({{150, 300, 2500}, {900, 1100, 3000},
                                                              {1980, 2150, 2000}},
                                                             3.0),
                                              44100));
    openWhole(1, song);
    openPaged(2, song);
    ASSERT_TRUE(w->pagination2);
    ASSERT_EQ(w->page_start2, 1000);
    ASSERT_DOUBLE_EQ(w->calc2.ms_per_frame, w->calc1.ms_per_frame);
    // Frames 1 .. 999 of the first page: the file's frames 1 .. 999.
    auto marks = [](const CKX_FeatureCalc& e) {
        QString out;
        for (size_t i = 1; i < 1000; ++i)
            out += i < e.sound_frames.size() && e.sound_frames[i] ? '1' : '0';
        return out;
    };
    const QString whole = marks(w->calc1);
    ASSERT_EQ(whole[998], '1') << "frame 999 of the whole run is sound";
    ASSERT_EQ(whole.left(100).count('1'), 0);
    const QString opened = marks(w->calc2);

    w->display->setCurrentPage(w->Song2);
    w->paging2.advanceDisplay->click();
    ASSERT_EQ(w->page_start2, 2000);
    w->paging2.goBackDisplay->click();
    ASSERT_EQ(w->page_start2, 1000);
    const QString revisited = marks(w->calc2);

    EXPECT_EQ(opened, whole);
    EXPECT_EQ(revisited, whole);
    EXPECT_EQ(opened, revisited);
}

TEST_F(PagingWindowTest, TheModeSwitchAndItsIgnoredClicks)
{
    openPaged(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    w->advanceDisplayClick(w->paging1.advanceDisplay);
    ASSERT_EQ(w->page_start1, 2000);

    // A click the opening raised itself reloads nothing, once.
    w->paging_changed = true;
    w->s1.pagination->setItemIndex(0);
    EXPECT_FALSE(w->paging_changed);
    EXPECT_TRUE(w->pagination1);
    EXPECT_EQ(w->page_start1, 2000);
    // While a similarity batch runs the switch does nothing.
    w->batch_running = true;
    w->s1.pagination->setItemIndex(1);
    w->s1.pagination->setItemIndex(0);
    EXPECT_TRUE(w->pagination1);
    EXPECT_EQ(w->page_start1, 2000);
    w->batch_running = false;

    // "Entire sound" analyses the file whole from the window's own path.
    w->dialog->sound1_file.clear();
    w->s1.pagination->setItemIndex(1);
    w->s1.pagination->setItemIndex(0);
    EXPECT_FALSE(w->pagination1);
    EXPECT_GT(w->frames1, 9000);
    EXPECT_FALSE(w->s1.preview_panel->isVisible());
    // "Page by page" starts again at the first page.
    w->s1.pagination->setItemIndex(1);
    EXPECT_TRUE(w->pagination1);
    EXPECT_EQ(w->page_start1, 1000);
    EXPECT_TRUE(w->s1.preview_panel->isVisible());
}

TEST_F(PagingWindowTest, PointerReadoutAndPageButtons)
{
    openPaged(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    w->advanceDisplayClick(w->paging1.advanceDisplay);
    ASSERT_EQ(w->page_start1, 2000);
    const TForm1::PagingControls& p = w->paging1;

    w->Image2MouseMove(w->s1.image, Qt::NoButton, 960, 100);
    EXPECT_TRUE(p.advanceDisplay->isVisibleTo(w));
    EXPECT_FALSE(p.goBackDisplay->isVisibleTo(w));
    w->Image2MouseMove(w->s1.image, Qt::NoButton, 20, 100);
    EXPECT_FALSE(p.advanceDisplay->isVisibleTo(w));
    EXPECT_TRUE(p.goBackDisplay->isVisibleTo(w));

    // Time on the page, frequency of the row, the frame's features.
    const double adv = w->s1.advanceTb->value();
    w->Image2MouseMove(w->s1.image, Qt::NoButton, 500, 150);
    EXPECT_NEAR(p.timeL->value(), 500 * adv + adv * 1000, 1e-6);
    EXPECT_NEAR(p.frequencyL->value(), (250 - 150) * w->calc1.sampling_rate / 1024.0, 1e-6);
    EXPECT_FLOAT_EQ(p.pitchL->value(), w->calc1.pitch[500]);
    EXPECT_FLOAT_EQ(p.entropyL->value(), w->calc1.entropy[500]);
    EXPECT_NEAR(p.Principal_frN->value(), w->calc1.principal_frequency[500] * w->calc1.bin_width,
                1e-3);
    // Near the page's edges and past its frames the features stay as they were.
    const double pitch = p.pitchL->value();
    for (int x : {5, w->frames1 - 5, 998, 5000}) {
        w->Image2MouseMove(w->s1.image, Qt::NoButton, x, 150);
        EXPECT_EQ(p.pitchL->value(), pitch) << x;
    }
    // Over the preview strip x is no frame: nothing is read.
    p.timeL->setValue(-1);
    w->Image2MouseMove(w->s1.preview_sono, Qt::NoButton, 100, 10);
    EXPECT_EQ(p.timeL->value(), -1);
}

TEST_F(PagingWindowTest, AnalysisSettingControls)
{
    Choice c;
    c.file = Song44k();
    c.paging = 0;
    open(1, c);
    c.file = Song32k();
    open(2, c);
    ASSERT_TRUE(w->sound2_loaded);

    // The range slider of either sound moves both, each label by its sound's rate.
    for (int position : {1, 3, 2}) {
        w->s2.frequency_range->setValue(position);
        EXPECT_EQ(w->s1.frequency_range->value(), position);
        EXPECT_EQ(option->frequency_range.position(), position);
        // rate / d as a real number: 5512.5 at position 1 of 44.1 kHz.
        EXPECT_DOUBLE_EQ(w->s1.frequency_range_val->value(), RangeTop(44100, position));
        EXPECT_DOUBLE_EQ(w->s2.frequency_range_val->value(), RangeTop(32000, position));
        EXPECT_EQ(option->freq_range_high, position == 3);
        EXPECT_EQ(option->freq_range_low, position == 1);
    }

    // The window slider of sound 2 moves sound 1's and the Options slider; only sound 2 is
    // offered its update.
    w->s1.update_display->hide();
    w->s2.update_display->hide();
    w->s2.data_window->setValue(512);
    EXPECT_EQ(w->s1.data_window->value(), 512);
    EXPECT_EQ(option->data_window.position(), 512);
    EXPECT_NEAR(w->s2.windowTB->value(), 512 * 1000.0 / 32000, 1e-9);
    EXPECT_FALSE(w->s2.update_display->isHidden());
    EXPECT_TRUE(w->s1.update_display->isHidden());

    w->min_peak_freq->setValue(-100);
    EXPECT_EQ(option->min_peak_bin, -1);
    w->min_peak_freq->setValue(85);
    EXPECT_EQ(option->min_peak_bin, 0);
    EXPECT_EQ(w->min_peak->value(), 85);
    w->noise_detect->setItemIndex(1);
    EXPECT_TRUE(option->noise_detect_on);
    w->noise_ratio->setValue(30);
    EXPECT_FLOAT_EQ(option->noise_ratio_thresh, 0.3f);
    w->minfr_tb->setValue(450);
    EXPECT_EQ(option->yin_min_freq, 450);
    w->age_or_day->setItemIndex(0);
    EXPECT_TRUE(option->day_is_age);
    w->pitch_method->setItemIndex(3);
    EXPECT_EQ(option->pitch_method.itemIndex(), 3);

    // Both pitch choices write the one flag; sound 2's renames its own button.
    w->cepstrum_pitch2->setItemIndex(0);
    w->cepstrum_pitch2->setItemIndex(1);
    EXPECT_FALSE(option->pitch_cepstrum);
    EXPECT_EQ(w->s2.feature[1]->text(), "Fund. freq.");
    EXPECT_EQ(w->s1.feature[1]->text(), "Pitch");

    // The low-pass limit at the top: the whole range, its shading hidden; the high-pass limit
    // lower down shades below it and sets the Options window's bins.
    w->range_up->setValue(100);
    w->range_up->setValue(0);
    EXPECT_NEAR(w->range_up_val->value(), FrequencyLimit(0, option->sampling_rate, 2), 1e-6);
    EXPECT_TRUE(w->range_up_shading->isHidden());
    w->range_down->setValue(4500);
    EXPECT_FALSE(w->range_down_shading->isHidden());
    EXPECT_FALSE(w->range_down_shading2->isHidden());
    EXPECT_EQ(option->min_freq.position(),
              LimitSliderPosition(w->range_down_val->value(), option->bin_width, 2));
    w->range_down->setValue(10000);
    EXPECT_EQ(w->range_down_val->value(), 0);
    EXPECT_TRUE(w->range_down_shading->isHidden());

    // The help of noise rejection, and the contours note when ticked again.
    ui::DialogScript::clear();
    w->BitBtn23->click();
    w->calc_contours->setChecked(false);
    w->calc_contours->setChecked(true);
    const QStringList shown = ui::DialogScript::shownTexts();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].endsWith(
        " NOTE:  You must re-open the sound for the new settings to take effect."));
    EXPECT_EQ(shown[1], "please open the sound again to enable contours display");
}

// ---------------------------------------------------------------- templates

class TemplateWindowTest : public PagingWindowTest {
protected:
    // A copy of the first template row under another name and values.
    void addTemplate(const QString& name, int deriv, int contrast, int fft, int advance,
                     const QString& hp_small = QStringLiteral("5"))
    {
        admin().exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS t"));
        admin().exec(QStringLiteral(
            "CREATE TEMPORARY TABLE t AS SELECT * FROM feature_scale LIMIT 1"));
        admin().exec(QStringLiteral("UPDATE t SET domain=%1, deriv_thresh=%2, entropy_thresh=110, "
                                    "display_contrast=%3, frequency_range=2, FFT_window=%4, "
                                    "advance_window=%5, hp_big=300, hp_small=%6")
                         .arg(platform::db::quoteText(name))
                         .arg(deriv)
                         .arg(contrast)
                         .arg(fft)
                         .arg(advance)
                         .arg(hp_small.isEmpty() ? QStringLiteral("NULL") : hp_small));
        admin().exec(QStringLiteral("INSERT INTO feature_scale SELECT * FROM t"));
    }
};

TEST_F(TemplateWindowTest, TheChosenRowGoesToTheSoundOnShow)
{
    addTemplate(QStringLiteral("second"), 60, 5000, 300, 40);
    addTemplate(QStringLiteral("third"), 70, 6500, 600, 88);
    w->FillTemplates();
    const int deriv2 = w->s2.derivTB->value();
    ASSERT_EQ(w->templates->count(), 3);
    EXPECT_EQ(w->templates->itemText(2), "third");

    w->display->setCurrentPage(w->Song1);
    w->templatesChange(2);
    EXPECT_EQ(w->s1.derivTB->value(), 70);
    EXPECT_EQ(w->s1.entropyTb->value(), 110);
    EXPECT_EQ(w->s1.brightness->value(), 6500);
    EXPECT_EQ(w->s1.data_window->value(), 600);
    EXPECT_EQ(w->s1.advance->value(), 88);
    EXPECT_EQ(w->s1.frame->hp_big->value(), 300);
    EXPECT_EQ(w->s1.frame->hp_small->value(), 5);
    EXPECT_EQ(w->s2.derivTB->value(), deriv2);

    // On any other page the row goes to sound 2.
    w->display->setCurrentPage(w->Song2);
    w->templatesChange(1);
    EXPECT_EQ(w->s2.derivTB->value(), 60);
    EXPECT_EQ(w->s2.data_window->value(), 300);
    EXPECT_EQ(w->s1.derivTB->value(), 70);

    // The same row again moves nothing: no slider's handler runs.
    int moved = 0;
    for (QSlider* s : {w->s2.derivTB, w->s2.entropyTb, w->s2.brightness, w->s2.data_window,
                       w->s2.advance, w->s2.frequency_range})
        QObject::connect(s, &QSlider::valueChanged, w, [&moved] { ++moved; });
    w->templatesChange(1);
    EXPECT_EQ(moved, 0);
}

TEST_F(TemplateWindowTest, EmptyValuesEmptyTableAndSavedSettings)
{
    // A table made elsewhere may hold rows without a value.
    admin().exec(QStringLiteral("ALTER TABLE feature_scale MODIFY hp_small float(22,5) NULL"));
    addTemplate(QStringLiteral("broken"), 60, 5000, 300, 40, QString());
    w->FillTemplates();
    ASSERT_EQ(w->templates->count(), 2);
    w->display->setCurrentPage(w->Song1);
    const int deriv = w->s1.derivTB->value();
    ui::DialogScript::clear();
    w->templatesChange(1);
    EXPECT_EQ(w->s1.derivTB->value(), deriv);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("hp_small")) << messages()[0].toStdString();

    // "Save settings": a name of one character saves nothing; a name saves a row, shown chosen.
    ui::DialogScript::answerText(QStringLiteral("x"));
    w->newScale->click();
    EXPECT_EQ(w->templates->count(), 2);
    ui::DialogScript::answerText(QStringLiteral("canary"));
    w->newScale->click();
    ASSERT_EQ(w->templates->count(), 3);
    EXPECT_EQ(w->templates->currentIndex(), 2);
    EXPECT_EQ(w->templates->currentText(), "canary");

    admin().exec(QStringLiteral("DELETE FROM feature_scale"));
    w->FillTemplates();
    ui::DialogScript::clear();
    w->templatesChange(0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0], "There are no saved settings. Click 'Save BRX settings' to save the "
                             "current setting");
    EXPECT_EQ(w->s1.derivTB->value(), deriv);
}

TEST_F(PagingWindowTest, ChoosingSoundTwoBeforeOneIsLoadedOpensTheDialog)
{
    ui::DialogScript::clear();
    int asked = 0;
    ui::DialogScript::answerModal([&asked](QObject* o) {
        asked += qobject_cast<Topen_sound*>(o) != nullptr;
        return static_cast<int>(ui::mrCancel);
    });
    w->display->setCurrentPage(w->Song2);
    w->displayChange();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(w->target_sound1);
    EXPECT_FALSE(w->sound2_loaded);
    // Once sound 2 is loaded, showing its page opens nothing.
    openWhole(2, Song32k());
    ASSERT_TRUE(w->sound2_loaded);
    ui::DialogScript::clear();
    w->displayChange();
    EXPECT_EQ(ui::DialogScript::shown().size(), 0);
}

// A page's columns are the file's frames from the page's first on: the same stretch outlined on
// the whole song and on a later page of it gives the same From and To (sample positions of the
// file) in the segmented comparison's row and in Score's, and the same times in the stored row,
// whichever sound is paged.
TEST_F(PagingWindowTest, AResultRowNamesTheSameFramesWholeAndPaged)
{
    for (const bool paged1 : {true, false}) {
        SCOPED_TRACE(paged1 ? "sound 1 paged" : "sound 2 paged");
        if (paged1) {
            openPaged(1, Song44k());
            openWhole(2, Song44k());
        } else {
            openWhole(1, Song44k());
            openPaged(2, Song44k());
        }
        ASSERT_TRUE(w->sound1_loaded);
        ASSERT_TRUE(w->sound2_loaded);
        ASSERT_EQ(w->pagination1, paged1);
        ASSERT_EQ(w->pagination2, !paged1);
        // The paged sound on its fifth page: columns 0 to 999 are the file's frames 4000 on.
        QPushButton* next = (paged1 ? w->paging1 : w->paging2).advanceDisplay;
        const int& page_start = paged1 ? w->page_start1 : w->page_start2;
        while (page_start < 5000 && (paged1 ? w->page_next1 : w->page_next2))
            w->advanceDisplayClick(next);
        ASSERT_EQ(page_start, 5000);
        const int first = page_start - 1000;
        // A stretch over a syllable in the page's middle, by its frames in the file.
        const int x = syllableFrame(paged1 ? w->calc2 : w->calc1, first + 300);
        ASSERT_GE(x, first + 300);
        ASSERT_LT(x, first + 900);
        const int a = x - 12, b = x + 12;
        // Each sound outlined by two clicks: at the file's frames on the whole sound, at the
        // page's columns on the paged one.
        w->calc_KS->setChecked(true);
        for (SoundControls* c : {&w->s1, &w->s2}) {
            c->CalcMode->setItemIndex(0);
            c->features_display->setCurrentIndex(2);
        }
        const int off1 = paged1 ? first : 0, off2 = paged1 ? 0 : first;
        ui::DialogScript::clear();
        w->display->setCurrentPage(w->Song1);
        w->Image1MouseDown(Qt::LeftButton, a - off1, 100);
        w->Image1MouseDown(Qt::LeftButton, b - off1, 100);
        w->display->setCurrentPage(w->Song2);
        w->Image2MouseDown(Qt::LeftButton, a - off2, 100);
        w->Image2MouseDown(Qt::LeftButton, b - off2, 100);
        ASSERT_TRUE(w->interval_stats1) << messages().join('|').toStdString();
        ASSERT_TRUE(w->interval_stats2) << messages().join('|').toStdString();
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        const QStringList samples = {QString::number(a * 44), QString::number(b * 44),
                                     QString::number(a * 44), QString::number(b * 44)};
        auto cells = [](const ui::ReportList* list, int row) {
            return QStringList{list->cell(row, 11), list->cell(row, 12), list->cell(row, 13),
                               list->cell(row, 14)};
        };
        EXPECT_EQ(cells(w->comparison_view, w->comparison_row - 1), samples);

        w->display->setCurrentPage(w->Similarity);
        w->autosave_similarity->setChecked(true);
        w->ScoreB->click();
        ASSERT_EQ(w->ScoreB->text(), "Reset") << messages().join('|').toStdString();
        EXPECT_EQ(cells(w->similarity_view, w->similarity_row - 1), samples);
        auto stored = [this](const char* column) {
            return admin()
                .scalar(QStringLiteral("SELECT %1 FROM similarity ORDER BY recnum DESC LIMIT 1")
                            .arg(QLatin1String(column)))
                .toDouble();
        };
        const double ms = w->calc1.ms_per_frame;
        EXPECT_NEAR(stored("start1"), a * ms, 0.01);
        EXPECT_NEAR(stored("end1"), b * ms, 0.01);
        EXPECT_NEAR(stored("start2"), a * ms, 0.01);
        EXPECT_NEAR(stored("end2"), b * ms, 0.01);
        w->ScoreB->click();  // Reset
        w->autosave_similarity->setChecked(false);
        // Another click on each clears its outline for the next sounds.
        w->display->setCurrentPage(w->Song1);
        w->Image1MouseDown(Qt::LeftButton, a - off1, 100);
        w->display->setCurrentPage(w->Song2);
        w->Image2MouseDown(Qt::LeftButton, a - off2, 100);
        ASSERT_EQ(w->outline_state1, 0);
        ASSERT_EQ(w->outline_state2, 0);
    }
}

// What an outline of a paged sound stores names the file's frames, as the same outline of the
// whole sound does: the period row's start, the rows "Auto-segment all" saves for the syllables
// of the interval, and the times of the interval's feature vectors; for either sound.
TEST_F(PagingWindowTest, RowsOfAnOutlineNameTheSameFramesWholeAndPaged)
{
    // What one outline of a sound stored.
    struct Stored {
        double period_start = -1;
        std::vector<std::pair<double, double>> syllables;  // start_on, duration (ms)
        QStringList vector_times;
    };
    auto outline = [this](int n, int first, int a, int b) {
        SoundControls& c = n == 1 ? w->s1 : w->s2;
        TForm1::MeasureControls& m = n == 1 ? w->m1 : w->m2;
        TForm1::PeriodPanel& period = n == 1 ? w->period1 : w->period2;
        const QString table = c.table_name->text();
        const int last = admin().scalar("SELECT COALESCE(MAX(recnum), 0) FROM " + table).toInt();
        const int vectors = n == 1 ? w->vector_row1 : w->vector_row2;
        Stored out;
        // Two clicks at the page's columns; "Auto-segment all" saves the interval's syllables.
        w->display->setCurrentPage(n == 1 ? w->Song1 : w->Song2);
        c.CalcMode->setItemIndex(2);
        c.features_display->setCurrentIndex(2);
        ui::DialogScript::clear();
        for (int x : {a - first, b - first})
            n == 1 ? w->Image1MouseDown(Qt::LeftButton, x, 100)
                   : w->Image2MouseDown(Qt::LeftButton, x, 100);
        EXPECT_EQ(n == 1 ? w->outline_state1 : w->outline_state2, 2);
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        QSqlQuery q = admin().run(
            QStringLiteral("SELECT start_on, duration FROM %1 WHERE recnum > %2 ORDER BY recnum")
                .arg(table)
                .arg(last));
        while (q.next())
            out.syllables.emplace_back(q.value(0).toDouble(), q.value(1).toDouble());
        // The interval's feature vectors.
        c.features_display->setCurrentIndex(1);
        m.add_raw_features->click();
        const ui::ReportList* list = n == 1 ? w->feature_vector_list : w->feature_vector_list2;
        for (int r = vectors + 1; r <= (n == 1 ? w->vector_row1 : w->vector_row2); ++r)
            out.vector_times << list->cell(r, 1);
        // Its mean distance, saved as a period row.
        w->display->setCurrentPage(w->Rhythm);
        w->period_estimate->setChecked(false);
        period.calc->click();
        period.save->click();
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        out.period_start =
            admin()
                .scalar(QStringLiteral("SELECT %1 FROM similarity ORDER BY recnum DESC LIMIT 1")
                            .arg(n == 1 ? "start1" : "start2"))
                .toDouble();
        // A third click clears the outline.
        w->display->setCurrentPage(n == 1 ? w->Song1 : w->Song2);
        n == 1 ? w->Image1MouseDown(Qt::LeftButton, a - first, 100)
               : w->Image2MouseDown(Qt::LeftButton, a - first, 100);
        return out;
    };

    for (const int n : {1, 2}) {
        SCOPED_TRACE(n == 1 ? "sound 1" : "sound 2");
        if (n == 2)
            openWhole(1, Song44k());
        // The whole sound, then the same file page by page on its fifth page (its columns
        // are the file's frames 4000 on).
        openWhole(n, Song44k());
        ASSERT_TRUE(n == 1 ? w->sound1_loaded : w->sound2_loaded);
        const int first = 4000, a = first + 300, b = first + 700;
        const Stored whole = outline(n, 0, a, b);
        openPaged(n, Song44k());
        ASSERT_EQ(n == 1 ? w->pagination1 : w->pagination2, true);
        QPushButton* next = (n == 1 ? w->paging1 : w->paging2).advanceDisplay;
        const int& page_start = n == 1 ? w->page_start1 : w->page_start2;
        while (page_start < first + 1000 && (n == 1 ? w->page_next1 : w->page_next2))
            w->advanceDisplayClick(next);
        ASSERT_EQ(page_start, first + 1000);
        const Stored paged = outline(n, first, a, b);

        const double ms = (n == 1 ? w->calc1 : w->calc2).ms_per_frame;
        EXPECT_NEAR(whole.period_start, a * ms, 0.01);
        EXPECT_NEAR(paged.period_start, whole.period_start, 0.01);
        EXPECT_EQ(whole.vector_times.size(), b - a - 1);
        EXPECT_EQ(whole.vector_times.value(0), explore::ListCellText((a + 1) * ms, 7));
        EXPECT_EQ(paged.vector_times, whole.vector_times);
        ASSERT_FALSE(whole.syllables.empty());
        EXPECT_EQ(paged.syllables.size(), whole.syllables.size());
        for (size_t k = 0; k < std::min(whole.syllables.size(), paged.syllables.size()); ++k) {
            EXPECT_GT(whole.syllables[k].first, a * ms);
            EXPECT_NEAR(paged.syllables[k].first, whole.syllables[k].first, 0.01) << k;
            EXPECT_NEAR(paged.syllables[k].second, whole.syllables[k].second, 0.01) << k;
        }
    }
}

// "Target clusters" compares sound 1 as the user outlined it, on the page shown: its stored
// rows and list rows name that outline in the file's frames, as Score's do, not in the page's
// columns.
TEST_F(PagingWindowTest, TargetClustersNamesAPagedSoundOnesOutlineInTheFilesFrames)
{
    openPaged(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    ASSERT_TRUE(w->pagination1);
    while (w->page_start1 < 5000 && w->page_next1)
        w->advanceDisplayClick(w->paging1.advanceDisplay);
    ASSERT_EQ(w->page_start1, 5000);
    const int first = w->page_start1 - 1000;
    // A syllable in the page's middle, outlined by two clicks on the page's columns.
    const int x = syllableFrame(w->calc1, 300);
    ASSERT_GE(x, 300);
    ASSERT_LT(x, 900);
    const int a = x - 12, b = x + 12;
    w->s1.features_display->setCurrentIndex(2);
    w->s1.CalcMode->setItemIndex(0);
    w->display->setCurrentPage(w->Song1);
    w->Image1MouseDown(Qt::LeftButton, a, 100);
    w->Image1MouseDown(Qt::LeftButton, b, 100);
    ASSERT_EQ(w->outline_state1, 2);
    ASSERT_TRUE(w->interval_stats1) << messages().join('|').toStdString();

    // The same stretch of the file as the table's one row, times in frames.
    DataForm->CreateSyllableTable("syll_paged");
    admin().exec(QStringLiteral("INSERT INTO syll_paged (file_name, start_on, duration) VALUES "
                                "('%1', %2, %3)")
                     .arg(QFileInfo(Song44k()).fileName())
                     .arg(first + a)
                     .arg(b - a));
    DataForm->Records.close();
    DataForm->Records.setTableName("syll_paged");
    w->folder->setText(QStringLiteral(VIRELLE_TEST_DATA "/"));
    w->to_ms->setText("1");
    w->to_ms_start->setText("1");
    w->selection->setText("recnum > 0");
    w->SetBatchMode(2);
    admin().exec("DELETE FROM similarity");
    ui::DialogScript::clear();
    w->DoBatch->click();
    for (int passes = 0; w->batch.batch_running && passes < 50; ++passes)
        ui::IdleDispatcher::instance().runOnce();
    ASSERT_FALSE(w->batch.batch_running);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(admin().scalar("SELECT COUNT(*) FROM similarity").toInt(), 1)
        << w->batch_log->toPlainText().toStdString();

    const double ms = w->calc1.ms_per_frame;
    auto stored = [this](const char* column) {
        return admin().scalar(QStringLiteral("SELECT %1 FROM similarity").arg(QLatin1String(column)))
            .toDouble();
    };
    EXPECT_NEAR(stored("start1"), (first + a) * ms, 0.01);
    EXPECT_NEAR(stored("end1"), (first + b) * ms, 0.01);
    EXPECT_NEAR(stored("start2"), (first + a) * ms, 0.01);
    EXPECT_NEAR(stored("end2"), (first + b) * ms, 0.01);
    const int row = w->similarity_row - 1;
    ASSERT_GE(row, 0);
    const QStringList samples = {QString::number((first + a) * 44), QString::number((first + b) * 44),
                                 QString::number((first + a) * 44), QString::number((first + b) * 44)};
    EXPECT_EQ((QStringList{w->similarity_view->cell(row, 11), w->similarity_view->cell(row, 12),
                           w->similarity_view->cell(row, 13), w->similarity_view->cell(row, 14)}),
              samples);
}
