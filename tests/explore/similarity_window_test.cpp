// The Similarity and Segmented comparisons pages driven offscreen on the real song, with the
// real server: scoring and resetting, records and their sections, pictures, zoom, saving,
// the matrix export and the segmented comparison.
#include "explore_fixture.h"

#include "explore/similarity.h"
#include "engine/wav_builder.h"

#include "engine/ui/image_control.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QMouseEvent>
#include <QLineEdit>
#include "platform/ui/reportlist.h"
#include <QTemporaryDir>
#include <QtEndian>

namespace {

class SimilarityWindowTest : public ExploreWindowTest {
protected:
    void BeforeOpening() override { seed(1, "input_folder", QStringLiteral(VIRELLE_TEST_DATA)); }

    // The real song (or another recording) as both sounds, the Similarity page on show.
    void openBoth(const QString& file = Song44k())
    {
        Choice c;
        c.file = file;
        c.paging = 0;
        open(1, c);
        open(2, c);
        ASSERT_TRUE(w->sound1_loaded);
        ASSERT_TRUE(w->sound2_loaded);
        w->display->setCurrentPage(w->Similarity);
        ui::DialogScript::clear();
    }
    // The first and the (k+1)-th syllable of the song's sound frames: [first, end).
    std::vector<std::pair<int, int>> syllables() const
    {
        std::vector<std::pair<int, int>> runs;
        const auto& f = w->calc1.sound_frames;
        for (int i = 1; i < w->frames1;) {
            if (!f[size_t(i)]) {
                ++i;
                continue;
            }
            int j = i;
            while (j < w->frames1 && f[size_t(j)])
                ++j;
            if (j - i >= 40)
                runs.emplace_back(i, j);
            i = j;
        }
        return runs;
    }
    void outline(int s1, int e1, int s2, int e2)
    {
        w->start1 = s1;
        w->end1 = e1;
        w->start2 = s2;
        w->end2 = e2;
        w->interval_outlined = true;
    }
    int count(const QString& table) { return admin().scalar("SELECT COUNT(*) FROM " + table).toInt(); }
    // The times of the last `similarity` row: start1, end1, start2, end2 (ms).
    std::array<double, 4> lastStoredTimes()
    {
        std::array<double, 4> t{};
        const char* names[4] = {"start1", "end1", "start2", "end2"};
        for (size_t k = 0; k < 4; ++k)
            t[k] = admin()
                       .scalar(QStringLiteral("SELECT %1 FROM similarity ORDER BY recnum DESC LIMIT 1")
                                   .arg(QLatin1String(names[k])))
                       .toDouble();
        return t;
    }
};

TEST_F(SimilarityWindowTest, ScoreSaveWithSectionsResetAndDeleteAll)
{
    openBoth();
    const auto runs = syllables();
    ASSERT_GE(runs.size(), 4u);
    // Two renditions: a stretch of song and the same stretch in sound 2.
    const int a = runs[1].first - 10, b = runs[3].second + 10;
    outline(a, b, a, b);
    w->SimilarityEnter();
    EXPECT_EQ(w->Image3->Picture().width(), b - a);
    EXPECT_EQ(w->Image3->Picture().height(), 280 / 2 + 20);
    EXPECT_EQ(w->Image4->Picture().height(), b - a);
    EXPECT_EQ(w->Image4->Picture().width(), 280 / 2 + 30);

    w->autosave_similarity->setChecked(true);
    EXPECT_FALSE(w->save_score->isEnabled());
    w->save_sections->setChecked(true);
    w->similarity_comments->setText(QStringLiteral("same stretch"));
    w->ScoreB->click();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(w->ScoreB->text(), "Reset");
    EXPECT_TRUE(w->scored);
    EXPECT_GT(w->similarityN->value(), 50);
    EXPECT_GT(w->accuracyN->value(), 90);
    EXPECT_GT(w->scoreN->value(), 0);
    ASSERT_FALSE(w->kept_sections.empty());
    // The row and its sections, keyed by the row's recnum.
    ASSERT_EQ(count("similarity"), 1);
    const int recnum = admin().scalar("SELECT recnum FROM similarity").toInt();
    EXPECT_EQ(admin().scalar("SELECT score FROM similarity").toInt(),
              int(std::lround(w->scoreN->value())));
    EXPECT_EQ(count(QStringLiteral("similarity_sections WHERE recnum=%1").arg(recnum)),
              int(w->kept_sections.size()));
    // The list row: names, numbers, sample positions and the comment.
    ui::ReportList* list = w->similarity_view;
    EXPECT_EQ(list->cell(1, 1), "bf_gy6or6_song_16bit_44k.wav");
    EXPECT_EQ(list->cell(1, 11), QString::number(a * 44));
    EXPECT_EQ(list->cell(1, 15), "same stretch");
    EXPECT_FALSE(list->cell(1, 6).isEmpty());  // pitch diff
    EXPECT_EQ(w->similarity_row, 2);
    // The pictures: q x r, row 0 and column 0 white; the buttons choose them.
    const QImage& all = w->similarity_images[explore::kImageAll];
    EXPECT_EQ(all.size(), QSize(b - a, b - a));
    EXPECT_EQ(all.format(), QImage::Format_RGB32);
    w->similarity_buttons[explore::kImageRegions]->click();
    EXPECT_EQ(w->Similarity_image->Picture(), w->similarity_images[explore::kImageRegions]);

    // Zoom: one press zooms twice; Reset gives the sizes back.
    const QSize before = w->Similarity_image->size();
    w->ZoomOB->click();
    w->ZoomOB->click();
    EXPECT_EQ(w->zoom_offset, -40);
    EXPECT_EQ(w->Similarity_image->size(), before - QSize(40, 40));
    w->ScoreB->click();
    EXPECT_EQ(w->ScoreB->text(), "Score");
    EXPECT_EQ(w->zoom_offset, 0);
    EXPECT_EQ(w->Similarity_image->size(), before);
    EXPECT_FALSE(w->scored);
    EXPECT_TRUE(w->similarity_images[explore::kImageAll].isNull());
    EXPECT_FALSE(w->SaveScore->isEnabled());

    // "delete all recs. " asks, empties the table and keeps the counter.
    ui::DialogScript::answer(ui::mrNo);
    w->delete_similarity_recs->click();
    EXPECT_EQ(count("similarity"), 1);
    ui::DialogScript::answer(ui::mrYes);
    w->warnings->setChecked(false);
    w->delete_similarity_recs->click();
    EXPECT_TRUE(messages().contains("Are you sure? All similarity records will be deleted!"));
    EXPECT_EQ(count("similarity"), 0);
    w->ScoreB->click();
    const int next = admin().scalar("SELECT recnum FROM similarity").toInt();
    EXPECT_GT(next, recnum);
    EXPECT_EQ(count(QStringLiteral("similarity_sections WHERE recnum=%1").arg(next)),
              int(w->kept_sections.size()));
}

TEST_F(SimilarityWindowTest, ModesRefusalsAndAFailedSave)
{
    openBoth();
    const auto runs = syllables();
    ASSERT_GE(runs.size(), 3u);
    outline(runs[0].first, runs[0].second, runs[2].first, runs[2].second);
    // Symmetric and Mean values score too.
    w->diagonal->click();
    w->ScoreB->click();
    EXPECT_EQ(w->ScoreB->text(), "Reset");
    const double symmetric = w->scoreN->value();
    EXPECT_GE(w->sequentialN->value(), 0);
    w->ScoreB->click();
    w->liberal->click();
    EXPECT_TRUE(w->gui->isChecked());
    EXPECT_FALSE(w->gui->isEnabled());
    w->ScoreB->click();
    EXPECT_EQ(w->ScoreB->text(), "Reset");
    EXPECT_FALSE(w->similarity_images[explore::kImageFramePitch].isNull());
    EXPECT_EQ(w->similarity_row, 3);
    EXPECT_GE(symmetric, 0);
    w->ScoreB->click();

    // Every weight off: refused with a message, nothing changes.
    ui::DialogScript::clear();
    for (OptCheckBox* box : {&option->pitchWCb, &option->FMWCB, &option->entropyWCB,
                             &option->AMWCB, &option->goodnessWCB})
        box->setChecked(false);
    w->ScoreB->click();
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(w->ScoreB->text(), "Score");
    EXPECT_EQ(w->similarity_row, 3);
    for (OptCheckBox* box : {&option->pitchWCb, &option->FMWCB, &option->entropyWCB,
                             &option->AMWCB, &option->goodnessWCB})
        box->setChecked(true);
    // An interval of one frame: refused.
    ui::DialogScript::clear();
    outline(100, 101, 100, 400);
    w->ScoreB->click();
    EXPECT_EQ(messages().size(), 1);
    EXPECT_FALSE(w->scored);

    // A failed save shows the server's message and stores neither row nor sections.
    outline(runs[0].first - 10, runs[2].second, runs[0].first - 10, runs[2].second);
    w->sections->click();
    w->conservative->click();
    w->autosave_similarity->setChecked(true);
    w->save_sections->setChecked(true);
    admin().exec("DROP TABLE similarity_sections");
    ui::DialogScript::clear();
    w->ScoreB->click();
    ASSERT_FALSE(w->kept_sections.empty());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().contains("similarity_sections")) << messages().first().toStdString();
    EXPECT_EQ(count("similarity"), 0);
}

TEST_F(SimilarityWindowTest, SavedPicturesAndTheMatrixExport)
{
    openBoth();
    QTemporaryDir dir;
    // A 3 x 3 export: intervals of 4 frames.
    outline(2000, 2004, 2000, 2004);
    w->save_matrix->setChecked(true);
    const QString text = dir.filePath(QStringLiteral("matrix.txt"));
    ui::DialogScript::answerPath(text);
    w->ScoreB->click();
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4);  // three lines and the empty rest
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(lines[k].endsWith(",\r")) << lines[k].toStdString();
        EXPECT_EQ(lines[k].count(','), 3);
    }
    w->ScoreB->click();
    w->save_matrix->setChecked(false);

    const auto runs = syllables();
    outline(runs[0].first, runs[1].second, runs[0].first, runs[1].second);
    w->SimilarityEnter();
    w->ScoreB->click();
    EXPECT_TRUE(w->SaveScore->isEnabled());
    const QString png = dir.filePath(QStringLiteral("matrix.png"));
    ui::DialogScript::answerPath(png);
    w->SaveScore->click();
    QImage saved(png);
    EXPECT_EQ(saved.size(), w->Similarity_image->Picture().size());
    for (const char* strip : {"song1.emf", "song2.emf"}) {
        QFile emf(dir.filePath(QLatin1String(strip)));
        ASSERT_TRUE(emf.open(QIODevice::ReadOnly)) << strip;
        const QByteArray bytes = emf.readAll();
        ASSERT_GT(bytes.size(), 108);
        EXPECT_EQ(qFromLittleEndian<uint32_t>(bytes.constData()), 1u);
        EXPECT_EQ(bytes.mid(40, 4), QByteArray(" EMF"));
        EXPECT_EQ(qFromLittleEndian<uint32_t>(bytes.constData() + 48), uint32_t(bytes.size()));
    }
    // A cancelled dialog saves nothing.
    QFile::remove(png);
    w->SaveScore->click();
    EXPECT_FALSE(QFile::exists(png));
}

TEST_F(SimilarityWindowTest, SegmentedComparisonRowAndItsRecord)
{
    openBoth();
    const auto runs = syllables();
    ASSERT_GE(runs.size(), 2u);
    w->display->setCurrentPage(w->Combined);
    EXPECT_TRUE(w->calc_KS->isChecked());
    EXPECT_EQ(w->comp_sound1->text(), "bf_gy6or6_song_16bit_44k.wav");
    // A press in a sonogram's box beside the picture moves the picture there; a double click
    // toggles tracking.
    const QPointF at(50, w->Image6->height() + 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->ScrollBox7->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->ScrollBox7, &press);
    EXPECT_EQ(w->Image6->x(), 50);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, w->show_song2->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->show_song2, &twice);
    EXPECT_TRUE(w->smoothi->isChecked());
    // Only after sound 1's interval was measured with signal.
    outline(runs[1].first, runs[1].second, runs[1].first, runs[1].second);
    w->interval_has_signal1 = false;
    w->SegmentedComparison();
    EXPECT_EQ(w->comparison_row, 1);
    w->interval_has_signal1 = true;
    // The same syllable as both: score 100, KS values 0.
    w->SegmentedComparison();
    EXPECT_EQ(w->syll_Score->value(), 100);
    EXPECT_EQ(w->ks_all->value(), 0);
    EXPECT_EQ(w->comparison_view->cell(1, 1), "bf_gy6or6_song_16bit_44k.wav");
    EXPECT_EQ(w->comparison_view->cell(1, 3), "100");
    EXPECT_EQ(w->comparison_view->cell(1, 11), QString::number(runs[1].first * 44));
    EXPECT_EQ(w->comparison_row, 2);
    // Another syllable: the distributions differ.
    outline(runs[1].first, runs[1].second, runs[0].first, runs[0].second);
    w->SegmentedComparison();
    EXPECT_GT(w->ks_all->value(), 0);
    EXPECT_EQ(w->comparison_row, 3);
    w->saveScoreSegm->click();
    ASSERT_EQ(count("similarity"), 1);
    EXPECT_EQ(admin().scalar("SELECT similarity FROM similarity").toDouble(), w->syll_Score->value());
    EXPECT_NEAR(admin().scalar("SELECT Kolmogorov_Smirnov FROM similarity").toDouble(),
                w->ks_all->value(), 1e-5);
    EXPECT_EQ(admin().scalar("SELECT sequential_match FROM similarity").toDouble(), 0);
}

TEST_F(SimilarityWindowTest, SlidersAndChecks)
{
    // Unchecking autosave unchecks and disables the sections box and enables "Save score".
    w->autosave_similarity->setChecked(true);
    w->save_sections->setChecked(true);
    w->autosave_similarity->setChecked(false);
    EXPECT_FALSE(w->save_sections->isChecked());
    EXPECT_FALSE(w->save_sections->isEnabled());
    EXPECT_TRUE(w->save_score->isEnabled());
    // The slider starts at the row of p 0.05, whose thresholds are in force from the start.
    EXPECT_EQ(w->ThreshlodTB->value(), 2);
    EXPECT_FLOAT_EQ(w->threshold_time_courses, 1.08f);
    EXPECT_FLOAT_EQ(w->threshold_mean_values, 0.32f);
    EXPECT_DOUBLE_EQ(w->ThreshNum->value(), 0.05);
    w->ThreshlodTB->setValue(15);
    EXPECT_FLOAT_EQ(w->threshold_time_courses, 1000.0f);
    EXPECT_DOUBLE_EQ(w->ThreshNum->value(), 1.0);
    w->TimeWarpTB->setValue(12);
    EXPECT_DOUBLE_EQ(w->TimeWarpLB->value(), 0.12);
    EXPECT_DOUBLE_EQ(option->TimeWarpLB, 0.12);
    w->match_tolerance->setValue(90);
    EXPECT_EQ(w->match_tolerance_level->value(), 90);
    // The interval slider warns once, and once per run of the program: another exploration
    // window's slider says nothing.
    ui::DialogScript::clear();
    w->IntervalTB->setValue(20);
    w->IntervalTB->setValue(21);
    EXPECT_EQ(messages().size(), 1);
    StartForm->single->click();
    TForm1* second = Form1;
    ASSERT_NE(second, w);
    ui::DialogScript::clear();
    second->IntervalTB->setValue(22);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_DOUBLE_EQ(second->IntervalNum->value(), 2 * 22 * FrameMs(second->calc1));
    delete second;
    Form1 = w;
}

TEST_F(SimilarityWindowTest, TheSymmetricBandFollowsSound1sFrameSpacing)
{
    // The 32 kHz recording as both sounds: frames 1.378 ms apart.
    openBoth(Song32k());
    const double ms = w->calc1.ms_per_frame;
    ASSERT_NEAR(ms, 1.378125, 1e-9);
    // From the opening on, the labels show the sliders' positions in sound 1's frames.
    EXPECT_NEAR(w->SectionTab->value(), w->SimilaritySection->value() * ms, 1e-9);
    EXPECT_NEAR(w->IntervalNum->value(), 2 * w->IntervalTB->value() * ms, 1e-9);

    // Two different stretches, scored symmetrically without touching the slider...
    const auto runs = syllables();
    ASSERT_GE(runs.size(), 4u);
    outline(runs[0].first - 10, runs[1].second + 10, runs[2].first - 10, runs[3].second + 10);
    w->diagonal->click();
    ui::DialogScript::clear();
    w->ScoreB->click();
    ASSERT_EQ(w->ScoreB->text(), "Reset");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    const double similarity = w->similarityN->value(), accuracy = w->accuracyN->value(),
                 score = w->scoreN->value();
    w->ScoreB->click();
    // ... score as after moving the slider away and back.
    w->SimilaritySection->setValue(16);
    w->SimilaritySection->setValue(15);
    w->ScoreB->click();
    EXPECT_EQ(w->similarityN->value(), similarity);
    EXPECT_EQ(w->accuracyN->value(), accuracy);
    EXPECT_EQ(w->scoreN->value(), score);
    w->ScoreB->click();

    // A 44.1 kHz sound 1 brings the band back to 1 ms frames.
    openWhole(1, Song44k());
    ASSERT_TRUE(w->sound1_loaded);
    EXPECT_NEAR(w->SectionTab->value(), 15 * w->calc1.ms_per_frame, 1e-9);
    EXPECT_NEAR(w->calc1.ms_per_frame, 1.0, 1e-9);
}

TEST_F(SimilarityWindowTest, ScoreWarnsOncePerPairOfSoundsOfDifferentFrameSpacings)
{
    openBoth();
    const auto runs = syllables();
    ASSERT_GE(runs.size(), 2u);
    const int a = runs[0].first, b = runs[1].second;
    // The same rate: no warning.
    outline(a, b, a, b);
    ui::DialogScript::clear();
    w->ScoreB->click();
    ASSERT_EQ(w->ScoreB->text(), "Reset");
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    w->ScoreB->click();

    // The 32 kHz copy as sound 2: Score says so before scoring, and scores.
    openWhole(2, Song32k());
    ASSERT_TRUE(w->sound2_loaded);
    w->display->setCurrentPage(w->Similarity);
    outline(a, b, a, b);
    ui::DialogScript::clear();
    w->ScoreB->click();
    EXPECT_EQ(w->ScoreB->text(), "Reset");
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
    EXPECT_TRUE(shown[0].contains("1.000 ms")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("1.378 ms")) << shown[0].toStdString();
    // The advance named as sound 2's slider shows it once moved there.
    w->s2.advance->setValue(32);
    const QString label = w->s2.advanceTb->text();
    EXPECT_EQ(label, "1");
    EXPECT_TRUE(shown[0].contains("advance slider of sound 2 to " + label
                                  + " ms (32 samples at 32000 Hz)"))
        << shown[0].toStdString();
    w->s2.advance->setValue(44);
    w->ScoreB->click();
    // Once per pair of sounds.
    ui::DialogScript::clear();
    w->ScoreB->click();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    w->ScoreB->click();
    // The 44.1 kHz song again as sound 2: the same spacings, nothing to say.
    openWhole(2, Song44k());
    w->display->setCurrentPage(w->Similarity);
    outline(a, b, a, b);
    ui::DialogScript::clear();
    w->ScoreB->click();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

// The page draws a picture when its button first asks for it. Every picture the user sees is
// the one the scoring with all thirteen pictures gives, its marks painted one by one as the
// page used to paint them, pixel for pixel, in time-courses and in "Mean values".
TEST_F(SimilarityWindowTest, EachPictureShownEqualsTheScoringsFullPictureWithItsMarks)
{
    openBoth();
    const auto runs = syllables();
    ASSERT_GE(runs.size(), 4u);
    const int a = runs[0].first - 10, b = runs[2].second + 10;
    const int c = runs[1].first - 5, d = runs[3].second + 20;  // unequal lengths
    outline(a, b, c, d);
    w->SimilarityEnter();
    for (const bool mean : {false, true}) {
        SCOPED_TRACE(mean ? "mean values" : "time-courses");
        (mean ? w->liberal : w->conservative)->click();
        w->SimilarityEnter();
        // The reference: the same scoring with every picture, before the page scores.
        explore::SimilarityOptions o = w->WeightedOptions();
        o.time_warp = option->TimeWarpLB;
        o.interval_position = w->IntervalTB->value();
        o.mean_values = mean;
        o.threshold_time_courses = w->threshold_time_courses;
        o.threshold_mean_values = w->threshold_mean_values;
        o.contrast = w->sim_contrast->value();
        o.section_position = w->SimilaritySection->value();
        o.section_tab = w->SectionTab->value();
        o.match_tolerance = int(w->match_tolerance_level->value());
        const explore::SimilarityResult full = explore::ScoreIntervals(
            explore::SimilaritySound::From(w->calc1), a, b, explore::SimilaritySound::From(w->calc2),
            c, d, o);
        ASSERT_TRUE(full.refusal.isEmpty());
        ASSERT_FALSE(full.kept.empty());
        std::array<QImage, explore::kImageCount> expected;
        for (size_t k = 0; k < expected.size(); ++k) {
            expected[k] = ToQImage(full.images[k]);
            for (const explore::SimilarityMark& m : full.marks) {
                const bool on = m.target == int(k)
                                || (m.target == explore::SimilarityMark::kAllButFramesAndRegions
                                    && k != explore::kImageFrames && k != explore::kImageRegions);
                if (!on)
                    continue;
                QPainter p(&expected[k]);
                const QColor colour = QColor::fromRgb(m.colour);
                p.setPen(QPen(colour, m.pen));
                switch (m.kind) {
                case explore::SimilarityMark::FillSquare:
                    p.fillRect(QRect(QPoint(m.x1, m.y1), QPoint(m.x2 - 1, m.y2 - 1)), colour);
                    break;
                case explore::SimilarityMark::Frame:
                    p.drawRect(QRect(QPoint(m.x1, m.y1), QPoint(m.x2, m.y2)));
                    break;
                case explore::SimilarityMark::Cross:
                    p.drawLine(m.x1, m.y1, m.x2, m.y2);
                    p.drawLine(m.x2, m.y1, m.x1, m.y2);
                    break;
                case explore::SimilarityMark::Outline: {
                    const QPoint pts[7] = {{m.x1, 0},    {m.x1, m.y1}, {0, m.y1}, {0, m.y2},
                                           {m.x2, m.y2}, {m.x2, 0},    {m.x1, 0}};
                    p.drawPolyline(pts, 7);
                    break;
                }
                default:
                    ADD_FAILURE() << "a mark of the strips on picture " << k + 1;
                }
            }
        }

        w->ScoreB->click();
        ASSERT_EQ(w->ScoreB->text(), "Reset");
        EXPECT_EQ(w->Similarity_image->Picture(), expected[explore::kImageAll]);
        for (size_t k = 0; k < expected.size(); ++k) {
            w->similarity_buttons[k]->click();
            EXPECT_EQ(w->Similarity_image->Picture(), expected[k]) << "picture " << k + 1;
        }
        w->ScoreB->click();  // Reset
        EXPECT_TRUE(w->similarity_images[explore::kImageFramePitch].isNull());
    }
}

}  // namespace

TEST_F(SimilarityWindowTest, OutliningASyllableOnSound2ComparesItWithSound1s)
{
    openBoth();
    const auto runs = syllables();
    ASSERT_GE(runs.size(), 2u);
    w->display->setCurrentPage(w->Combined);
    ASSERT_TRUE(w->calc_KS->isChecked());
    const int x = (runs[1].first + runs[1].second) / 2;
    w->s1.CalcMode->setItemIndex(1);
    w->s2.CalcMode->setItemIndex(1);
    const int before = w->comparison_row;
    w->Image1MouseDown(Qt::LeftButton, x, 100);  // sound 1's syllable, measured
    ASSERT_TRUE(w->interval_has_signal1);
    EXPECT_EQ(w->comparison_row, before);
    w->Image2MouseDown(Qt::LeftButton, x, 100);  // the same syllable of sound 2
    ASSERT_TRUE(w->interval_has_signal2);
    EXPECT_EQ(w->comparison_row, before + 1);
    EXPECT_EQ(w->syll_Score->value(), 100);
    EXPECT_EQ(w->comparison_view->cell(before, 1), "bf_gy6or6_song_16bit_44k.wav");
    // Both intervals' times are shown, and a saved score carries them.
    EXPECT_NEAR(w->m2.begin->value(), w->start2 * w->calc2.ms_per_frame, 1e-3);
    EXPECT_NEAR(w->m2.end->value(), w->end2 * w->calc2.ms_per_frame, 1e-3);
    w->display->setCurrentPage(w->Similarity);
    w->ScoreBClick();
    w->save_scoreClick();
    EXPECT_NEAR(admin().scalar("SELECT start2 FROM similarity").toDouble(), w->m2.begin->value(), 1e-2);
    EXPECT_NEAR(admin().scalar("SELECT end2 FROM similarity").toDouble(), w->m2.end->value(), 1e-2);
}

namespace {

// Columns 11 to 14 of a result list's row.
QStringList IntervalCells(const ui::ReportList* list, int row)
{
    return {list->cell(row, 11), list->cell(row, 12), list->cell(row, 13), list->cell(row, 14)};
}

QStringList Samples(int first1, int last1, int first2, int last2)
{
    return {QString::number(first1 * 44), QString::number(last1 * 44),
            QString::number(first2 * 44), QString::number(last2 * 44)};
}

}  // namespace

// A cleared outline leaves the statistics labels as last measured, and Score compares the whole
// sound: the stored row names the intervals compared, in ms, as the list row names them in
// samples. "Save score" afterwards stores the same, whatever has been outlined since.
TEST_F(SimilarityWindowTest, AScoreRowNamesTheIntervalsTheScoringCompared)
{
    openBoth();
    const auto runs = syllables();
    ASSERT_GE(runs.size(), 3u);
    const double ms1 = w->calc1.ms_per_frame, ms2 = w->calc2.ms_per_frame;
    for (SoundControls* c : {&w->s1, &w->s2}) {
        c->CalcMode->setItemIndex(1);  // a click outlines the syllable under it
        c->features_display->setCurrentIndex(2);
    }
    // A syllable of each sound, then another click on sound 2 clears its outline.
    w->display->setCurrentPage(w->Song1);
    w->Image1MouseDown(Qt::LeftButton, (runs[0].first + runs[0].second) / 2, 100);
    ASSERT_TRUE(w->interval_stats1);
    w->display->setCurrentPage(w->Song2);
    const int x2 = (runs[2].first + runs[2].second) / 2;
    w->Image2MouseDown(Qt::LeftButton, x2, 100);
    ASSERT_TRUE(w->interval_stats2);
    const double measured2 = w->m2.begin->value();
    w->Image2MouseDown(Qt::LeftButton, x2, 100);
    ASSERT_EQ(w->outline_state2, 0);
    ASSERT_EQ(w->m2.begin->value(), measured2);
    const int s1 = w->start1, e1 = w->end1, last2 = w->frames2 - 1;
    ASSERT_LT(e1 - s1, 200);

    w->display->setCurrentPage(w->Similarity);
    w->autosave_similarity->setChecked(true);
    ui::DialogScript::clear();
    w->ScoreB->click();
    ASSERT_EQ(w->ScoreB->text(), "Reset") << messages().join('|').toStdString();
    const std::array<double, 4> compared{s1 * ms1, e1 * ms1, 1 * ms2, last2 * ms2};
    ASSERT_EQ(count("similarity"), 1);
    const std::array<double, 4> stored = lastStoredTimes();
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(stored[k], compared[k], 0.01) << "time " << k;
    EXPECT_EQ(IntervalCells(w->similarity_view, w->similarity_row - 1),
              Samples(s1, e1, 1, last2));

    // Reset, a new outline of sound 2, then "Save score": the row of the score shown.
    w->ScoreB->click();
    w->autosave_similarity->setChecked(false);
    w->display->setCurrentPage(w->Song2);
    w->Image2MouseDown(Qt::LeftButton, x2, 100);
    ASSERT_TRUE(w->interval_stats2);
    w->display->setCurrentPage(w->Similarity);
    w->save_score->click();
    ASSERT_EQ(count("similarity"), 2);
    const std::array<double, 4> saved = lastStoredTimes();
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(saved[k], compared[k], 0.01) << "time " << k;
}

// A window where nothing was ever outlined compares the whole sounds as loaded (frames 1 to
// frames - 1), and its row says so.
// A similarity table of an older version holds 30 characters in `song1`, fewer than the
// recorder's names: Save score stores the whole name, widening the column and keeping the rows;
// a name longer than the column's 100 is refused with the limit and nothing is stored.
TEST_F(SimilarityWindowTest, SaveScoreStoresTheRecordersLongNamesWhole)
{
    admin().exec("ALTER TABLE similarity MODIFY `song1` varchar(30) NOT NULL default ''");
    admin().exec("INSERT INTO similarity (song1, song2, score) VALUES ('old.wav', 'x.wav', 7)");
    QTemporaryDir dir;
    const QString excerpt = wavtest::FirstPart(Song44k(), 300, dir.path());
    ASSERT_FALSE(excerpt.isEmpty());
    const struct {
        QString name;
        bool stored;
    } cases[] = {
        {"bird1_June_18_2007_08_00_00.wav", true},  // 31 characters
        {QString(96, 'n') + ".wav", true},          // 100
        {QString(97, 'n') + ".wav", false},         // 101
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString file = dir.filePath(c.name);
        ASSERT_TRUE(QFile::copy(excerpt, file));
        openBoth(file);
        const int rows = count("similarity");
        w->ScoreB->click();
        ASSERT_EQ(w->ScoreB->text(), "Reset") << messages().join('|').toStdString();
        w->save_score->click();
        if (c.stored) {
            EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
            EXPECT_EQ(count("similarity"), rows + 1);
            EXPECT_EQ(admin()
                          .scalar("SELECT CONCAT(song1, '|', song2) FROM similarity ORDER BY "
                                  "recnum DESC LIMIT 1")
                          .toString(),
                      c.name + "|" + c.name);
        } else {
            EXPECT_EQ(count("similarity"), rows);
            EXPECT_TRUE(messages().join('|').contains(
                "has 101 characters, more than the 100 its column holds"))
                << messages().join('|').toStdString();
        }
        w->ScoreB->click();  // Reset
    }
    EXPECT_EQ(admin().scalar("SELECT score FROM similarity WHERE song1='old.wav'").toInt(), 7);
}

TEST_F(SimilarityWindowTest, AFreshWindowStoresTheWholeSoundsItCompared)
{
    QTemporaryDir dir;
    const QString excerpt = wavtest::FirstPart(Song44k(), 700, dir.path());
    ASSERT_FALSE(excerpt.isEmpty());
    openBoth(excerpt);
    const double ms = w->calc1.ms_per_frame;
    const int last1 = w->frames1 - 1, last2 = w->frames2 - 1;
    ASSERT_GT(last1, 500);
    w->autosave_similarity->setChecked(true);
    w->ScoreB->click();
    ASSERT_EQ(w->ScoreB->text(), "Reset") << messages().join('|').toStdString();
    ASSERT_EQ(count("similarity"), 1);
    const std::array<double, 4> stored = lastStoredTimes();
    const std::array<double, 4> compared{ms, last1 * ms, ms, last2 * ms};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(stored[k], compared[k], 0.01) << "time " << k;
    EXPECT_EQ(IntervalCells(w->similarity_view, 1), Samples(1, last1, 1, last2));
}
