// The batch window on a 1280 x 800 screen: on every page of the wizard, and on the pages of
// the raw-table, rhythm and brain runs, its frame lies on the screen and every button shown is
// wholly in view (the segmentation panel's controls whole whatever boxes are ticked); the derivative image fills the room it is given.
#include "batch_fixture.h"

#include "engine/ui/image_control.h"
#include "support/left_click.h"
#include "support/segmentation_walk.h"
#include "platform/ui/pagetabs.h"
#include "platform/ui/windowfit.h"
#include "support/windowfit.h"

#include <algorithm>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>

namespace {

class BatchFitTest : public BatchWindowTest {
protected:
    // The real song analysed alone on the segmentation page (copied into dir), drawn.
    void AnalyseTheSongAlone(const QTemporaryDir& dir)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"),
                                dir.filePath("song.wav")));
        walkWizard("bird1", 3, dir.path(), false);
        w->RevealAndShow(w->segmentation);
        doubleClickSoundFile(std::max(w->soundList->currentRow(), 0));
        windowfit::Settle();
    }
    // The window as it stands, on the page named.
    void expectFits(const std::string& where) { EXPECT_WINDOW_FITS(w, where + " (" + current().toStdString() + ")"); }
};

// A page shown without a listed name (the progress of a run) leaves no name marked in the list
// of pages.
::testing::AssertionResult NoNameMarked(const ui::PageTabs* names)
{
    windowfit::Settle();
    QStringList marked;
    for (int i = 0; i < names->count(); ++i)
        if (!names->item(i)->isHidden() && names->item(i)->isSelected())
            marked << names->item(i)->text();
    if (names->currentRow() >= 0 && !names->item(names->currentRow())->isHidden())
        marked << QStringLiteral("current: ") + names->currentItem()->text();
    if (!marked.isEmpty())
        return ::testing::AssertionFailure()
               << "names marked for a page not listed: " << marked.join(", ").toStdString();
    return ::testing::AssertionSuccess();
}

TEST_F(BatchFitTest, EveryPageOfTheWizardFitsTheScreen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"),
                            dir.filePath("bf_gy6or6_song_16bit_44k.wav")));
    QTemporaryDir moved;

    expectFits("opened");
    w->batch_mode->setItemIndex(1);
    w->batch_name1->setText("bird1");
    expectFits("batch named");
    click("batch_choices");
    w->save1->setItemIndex(0);
    expectFits("batch types");

    click("goto_parameters");
    w->pitch_method->setItemIndex(3);
    expectFits("spectral analysis with the lowest fundamental");

    click("features_calc");
    w->DirectoryListBox1->setDirectory(dir.path());
    click("show_files");
    click("test_time_stamp");
    clickSoundFile(0);
    expectFits("time stamp of a file");
    w->data_type->setItemIndex(1);
    w->data_typeClick();
    expectFits("subfolders");
    w->data_type->setItemIndex(0);
    w->data_typeClick();
    w->DirectoryListBox1->setDirectory(dir.path());
    w->soundList->setCurrentRow(0);

    click("to_segmentation");
    // The file analysed alone, with every control of the page shown.
    doubleClickSoundFile(std::max(w->soundList->currentRow(), 0));
    ASSERT_FALSE(w->Image1->Picture().isNull());
    // The panel in each state of its boxes, ticked as the user ticks them.
    windowfit::WalkSegmentationBoxes(*w->Frame1, [this](const std::string& state) {
        expectFits("segmentation panel, " + state);
        EXPECT_TRUE(windowfit::ControlsWhole(w->Frame1)) << state;
        EXPECT_TRUE(windowfit::TextsWhole(w->Frame1)) << state;
    });
    w->Frame1->smoothGraphCB->setChecked(true);
    w->Frame1->adaptThreshCB->setChecked(true);
    w->Frame1->secondaryFeatureCB->setChecked(true);
    expectFits("segmentation of an analysed file");

    click("segmentation_done");
    w->wav_selection->setItemIndex(1);
    w->target_sound_file_folder->setText(moved.path());
    w->move_options->setItemIndex(2);
    expectFits("saving criteria and the move folder");

    click("to_output");
    w->daily_raw_tables->setItemIndex(1);
    expectFits("output tables");

    click("to_review");
    expectFits("review");
    ASSERT_TRUE(w->batch_process->isVisible());

    // The window can be made smaller than it opens and still shows the review's buttons.
    w->resize(w->minimumSizeHint());
    expectFits("smallest");
    EXPECT_LE(w->minimumSizeHint().width(), 1280 - 40);
    EXPECT_LE(w->minimumSizeHint().height(), 800 - 80);
    w->resize(1270, 700);

    click("batch_process");
    ASSERT_TRUE(w->running);
    expectFits("running");
    // The run shows its progress page without a tab.
    ASSERT_FALSE(w->batch_controls->isTabVisible(w->batch_controls->currentIndex()));
    EXPECT_TRUE(NoNameMarked(w->page_tabs)) << "running";
    runIdle();
    expectFits("run ended");
    EXPECT_TRUE(NoNameMarked(w->page_tabs)) << "run ended";

    // Pages of the other runs, each shown as its step shows it.
    click("raw_to_syll");
    expectFits("raw tables");
    click("show_rawtosylltables");
    expectFits("raw tables segmented");
    w->RevealAndShow(w->do_rawsyll_batch);
    click("done_rawtosyll");
    expectFits("raw-to-syll batch");
    // ("set slaves" stays out: its tab is disabled and nothing leads to it.)
    for (QWidget* page : {w->rhythm_settings, w->rhythm, w->brainsyll}) {
        w->RevealAndShow(page);
        expectFits("other run");
    }
}

// The "sound_files" page as the user walks it, the window's events running between the clicks:
// the file panel appears beside the page, then the time-stamp choices below its " Next"s.
// Before, the wizard took room for the page only when the file panel appeared; the choices
// shown next left the page a horizontal scroll bar, its " Next" buttons cut at the right.
TEST_F(BatchFitTest, TheSoundFilesPageStandsWholeAfterAFileIsClicked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"),
                            dir.filePath("bf_gy6or6_song_16bit_44k.wav")));
    auto step = [this](const char* next) {
        click(next);
        windowfit::Settle();
    };
    w->batch_mode->setItemIndex(1);
    w->batch_name1->setText("bird1");
    step("batch_choices");
    step("goto_parameters");
    step("features_calc");
    w->DirectoryListBox1->setDirectory(dir.path());
    step("show_files");
    step("test_time_stamp");
    clickSoundFile(0);
    windowfit::Settle();
    ASSERT_TRUE(w->to_segmentation->isEnabled());
    expectFits("time stamp of a file");
    EXPECT_TRUE(windowfit::TextsWhole(w));
    // The page needs no sideways scrolling: its body has the room it asks for.
    const QWidget* body = ui::PageBody(w->sound_files);
    EXPECT_GE(body->width(), body->sizeHint().width());
    const auto* scroll = qobject_cast<const QScrollArea*>(body->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}

TEST_F(BatchFitTest, TheDerivativeImageFillsItsRoom)
{
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(AnalyseTheSongAlone(dir));
    const QImage picture = w->Image1->Picture();
    ASSERT_FALSE(picture.isNull());
    QWidget* room = w->ScrollBox2->viewport();

    // "unscaled": one column per frame, as tall as the view; the time axis scrolls.
    ASSERT_EQ(w->stretch->itemIndex(), 1);
    EXPECT_EQ(w->Image1->width(), picture.width());
    EXPECT_GT(picture.width(), room->width());
    EXPECT_EQ(w->Image1->height(), room->height());

    // "fit screen": the whole view.
    w->stretch->setItemIndex(0);
    windowfit::Settle();
    EXPECT_EQ(w->Image1->size(), room->size());

    // A taller window gives the image more room, and the image takes it.
    const int before = room->height();
    w->resize(w->width(), w->height() + 60);
    windowfit::Settle();
    EXPECT_GT(room->height(), before);
    EXPECT_EQ(w->Image1->size(), room->size());
}

TEST_F(BatchFitTest, TheFilePanelAndSonogramTakeRoomOnlyWhenShown)
{
    windowfit::Settle();
    EXPECT_TRUE(w->side_panel->isHidden());
    const int alone = w->batch_controls->width();
    w->file_panel->setVisible(true);
    windowfit::Settle();
    EXPECT_FALSE(w->side_panel->isHidden());
    EXPECT_LT(w->batch_controls->width(), alone);
    w->file_panel->setVisible(false);
    EXPECT_TRUE(w->side_panel->isHidden());
}

}  // namespace

namespace {

// The derivative image as the window drew it before it made pictures at the width shown: every
// column rendered, the threshold lines painted over the whole picture, and the label's smooth
// scaling to its size.
QImage DrawnTheFullWay(Tbatch* w, bool lines, QSize size)
{
    Rgb32Picture full;
    w->feature_calc.DerivImage()->Draw(full);
    QImage image = ToQImage(full);
    if (lines) {
        QPainter p(&image);
        if (!option->seg_active.adapt_thresh) {
            p.setPen(Qt::yellow);
            const int y = w->derivTB->value() * 148 / 125;
            p.drawLine(0, y, image.width() - 1, y);
        }
        if (option->seg_active.sec_segmentation) {
            p.setPen(QColor(0, 255, 255));
            const int y = w->entropyTb->value() * 148 / 125;
            p.drawLine(0, y, image.width() - 1, y);
        }
    }
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage Shown(QWidget* label)
{
    return label->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST_F(BatchFitTest, TheImageShowsTheSamePixelsAtEveryWidthItIsDrawn)
{
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(AnalyseTheSongAlone(dir));
    const int columns = w->feature_calc.DerivImage()->SliceCount();
    ASSERT_GT(columns, 5000);

    // "fit screen": a picture of the view's size, made from the columns a block at a time.
    w->stretch->setItemIndex(0);
    windowfit::Settle();
    EXPECT_EQ(w->Image1->Picture().size(), w->Image1->size());
    EXPECT_LT(w->Image1->Picture().width(), columns);
    EXPECT_EQ(Shown(w->Image1), DrawnTheFullWay(w, false, w->Image1->size()));

    // The threshold lines of the segmentation page, with a secondary feature.
    w->Frame1->secondaryFeatureCB->setChecked(true);
    w->derivTB->setValue(40);
    w->entropyTb->setValue(90);
    windowfit::Settle();
    ASSERT_TRUE(option->seg_active.sec_segmentation);
    EXPECT_EQ(Shown(w->Image1), DrawnTheFullWay(w, true, w->Image1->size()));

    // A taller and narrower window: the picture is made again for the new view.
    w->resize(w->width() - 150, w->height() + 60);
    windowfit::Settle();
    EXPECT_EQ(w->Image1->Picture().size(), w->Image1->size());
    EXPECT_EQ(Shown(w->Image1), DrawnTheFullWay(w, true, w->Image1->size()));

    // "unscaled": one column per frame, scaled to the view's height where it is painted.
    w->stretch->setItemIndex(1);
    windowfit::Settle();
    EXPECT_EQ(w->Image1->Picture().width(), columns);
    EXPECT_EQ(w->Image1->width(), columns);
    EXPECT_EQ(Shown(w->Image1), DrawnTheFullWay(w, true, w->Image1->size()));
}

namespace {

// The window's picture as held columns give it: the engine's image built again with one column
// per frame from the same rows, drawn the full way, and built back as the window had it.
QImage DrawnFromHeldColumns(Tbatch* w, bool lines, QSize size)
{
    CKX_FeatureCalc& e = w->feature_calc;
    const bool reduced = e.images_drawn_reduced;
    e.images_drawn_reduced = false;
    e.BuildImages();
    EXPECT_FALSE(e.DerivImage()->HasColumnSource());
    const QImage image = DrawnTheFullWay(w, lines, size);
    e.images_drawn_reduced = reduced;
    e.BuildImages();
    return image;
}

}  // namespace

TEST_F(BatchFitTest, AFileAnalysedToFitTheScreenIsDrawnFromTheEnginesRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"),
                            dir.filePath("song.wav")));
    walkWizard("bird1", 3, dir.path(), false);
    w->RevealAndShow(w->segmentation);
    w->stretch->setItemIndex(0);  // "fit screen" before the file is analysed
    w->SingleFileClick();
    windowfit::Settle();
    CKX_FeatureImage& image = *w->feature_calc.DerivImage();
    // The engine holds no column per frame: it makes them from its rows as they are drawn.
    ASSERT_TRUE(image.HasColumnSource());
    const int columns = image.SliceCount();
    ASSERT_GT(columns, 5000);
    EXPECT_EQ(w->Image1->Picture().size(), w->Image1->size());
    EXPECT_EQ(Shown(w->Image1), DrawnFromHeldColumns(w, false, w->Image1->size()));

    // The brightness slider, the threshold lines of the segmentation page and a new view size
    // draw the picture again from the rows.
    w->sldrBrightness->setValue(w->sldrBrightness->value() + 400);
    windowfit::Settle();
    EXPECT_EQ(Shown(w->Image1), DrawnFromHeldColumns(w, false, w->Image1->size()));
    w->Frame1->secondaryFeatureCB->setChecked(true);
    w->derivTB->setValue(40);
    w->entropyTb->setValue(90);
    windowfit::Settle();
    EXPECT_EQ(Shown(w->Image1), DrawnFromHeldColumns(w, true, w->Image1->size()));
    w->resize(w->width() - 150, w->height() + 60);
    windowfit::Settle();
    EXPECT_EQ(Shown(w->Image1), DrawnFromHeldColumns(w, true, w->Image1->size()));

    // "unscaled" after the run: one column per frame, made from the rows.
    w->stretch->setItemIndex(1);
    windowfit::Settle();
    EXPECT_EQ(w->Image1->Picture().width(), columns);
    EXPECT_EQ(Shown(w->Image1), DrawnFromHeldColumns(w, true, w->Image1->size()));

    // A sound longer than the image shows its beginning and says so.
    w->stretch->setItemIndex(0);
    image.max_slices = 3000;
    w->SingleFileClick();
    windowfit::Settle();
    ASSERT_TRUE(image.HasColumnSource());
    EXPECT_EQ(image.SliceCount(), 3000);
    EXPECT_EQ(image.DroppedSlices(), columns - 3000);
    EXPECT_TRUE(w->rec1->toolTip().contains(QStringLiteral("first 3000 frames")));
    EXPECT_EQ(Shown(w->Image1), DrawnFromHeldColumns(w, false, w->Image1->size()));

    // A file the image holds whole, analysed next, is drawn whole and says nothing of frames
    // left out.
    image.max_slices = 100000;
    doubleClickSoundFile(0);
    windowfit::Settle();
    EXPECT_EQ(image.SliceCount(), columns);
    EXPECT_EQ(image.DroppedSlices(), 0);
    EXPECT_TRUE(w->rec1->toolTip().isEmpty()) << w->rec1->toolTip().toStdString();
    EXPECT_EQ(Shown(w->Image1), DrawnFromHeldColumns(w, false, w->Image1->size()));
}

namespace {

// Four recordings for a batch: the song three times, then the song with its second half silent.
void FourRecordings(const QTemporaryDir& dir)
{
    const QString song = QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav");
    for (const char* name : {"song1.wav", "song2.wav", "song3.wav"})
        ASSERT_TRUE(QFile::copy(song, dir.filePath(name)));
    QFile in(song);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // A plain 44-byte header, then the samples.
    ASSERT_EQ(bytes.mid(36, 4), QByteArray("data"));
    const qsizetype half = 44 + ((bytes.size() - 44) / 2 & ~qsizetype(1));
    std::fill(bytes.begin() + half, bytes.end(), '\0');
    QFile out(dir.filePath("song4.wav"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

// The names shown in the list of pages, in their order.
QStringList Listed(const ui::PageTabs* names)
{
    QStringList shown;
    for (int i = 0; i < names->count(); ++i)
        if (!names->item(i)->isHidden())
            shown << names->item(i)->text();
    return shown;
}

// A click on a name of the list, where the user sees it.
void ClickName(ui::PageTabs* names, int row)
{
    QListWidgetItem* item = names->item(row);
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(item->isHidden()) << item->text().toStdString();
    LeftClickAt(names->viewport(), QPointF(names->visualItemRect(item).center()));
}

}  // namespace

// Files analysed faster than their pictures can be looked at are not all drawn, and the picture
// the run leaves is the last file's, pixel for pixel as drawing every file left it.
TEST_F(BatchFitTest, ABatchLeavesTheLastFilesPictureWhateverItDrewOnTheWay)
{
    // (The run's first file is analysed before the window asks its engine for pictures: the
    // pictures are those of the three others, or of the second and the last.)
    struct Case {
        const char* mode;
        int stretch;  // 1 "unscaled", 0 "fit screen"
        int interval_ms;
        int pictures;  // of files, drawn during the run
    };
    const Case cases[] = {
        {"unscaled, every file drawn", 1, 0, 3},
        {"unscaled, files faster than pictures", 1, 3600000, 2},
        {"fit screen, every file drawn", 0, 0, 3},
        {"fit screen, files faster than pictures", 0, 3600000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (&c != cases) {
            // A new window for each case, as the launcher opens it.
            delete w;
            StartForm->batch->click();
            w = batch_window;
            ASSERT_NE(w, nullptr);
        }
        QTemporaryDir dir;
        ASSERT_NO_FATAL_FAILURE(FourRecordings(dir));
        walkWizard(QStringLiteral("bird1"), 3, dir.path(), false);
        ASSERT_EQ(w->soundList->count(), 4);
        w->stretch->setItemIndex(c.stretch);
        ASSERT_TRUE(w->Draw1->isChecked());
        // How long a picture is shown before the next is drawn: none, or longer than the run.
        w->picture_interval_ms = c.interval_ms;
        click("batch_process");
        ASSERT_TRUE(w->running);
        runIdle();
        ASSERT_FALSE(w->running);
        windowfit::Settle();
        EXPECT_EQ(w->tally.files_processed, 4);
        EXPECT_EQ(w->tally.pictures_drawn, c.pictures);
        // The engine holds the last file (the other song): the picture shown is its own.
        const CKX_FeatureImage& image = *w->feature_calc.DerivImage();
        ASSERT_GT(image.SliceCount(), 0);
        // In both modes the engine holds no column per frame of a file that may never be
        // drawn: it makes them from its rows when the picture is drawn, the same pixels.
        EXPECT_TRUE(image.HasColumnSource());
        if (c.stretch == 1) {
            EXPECT_EQ(w->Image1->Picture().width(), image.SliceCount());
            EXPECT_EQ(Shown(w->Image1), DrawnFromHeldColumns(w, false, w->Image1->size()));
        } else {
            EXPECT_EQ(w->Image1->Picture().size(), w->Image1->size());
            EXPECT_EQ(Shown(w->Image1), DrawnFromHeldColumns(w, false, w->Image1->size()));
        }
    }
}

TEST_F(BatchFitTest, ThePagesRevealedSoFarAreNamedInAListBesideThem)
{
    ui::PageTabs* names = w->page_tabs;
    QTabWidget* pages = w->batch_controls;
    windowfit::Settle();
    EXPECT_TRUE(pages->tabBar()->isHidden());
    ASSERT_EQ(names->count(), pages->count());
    // The captions of the revealed tabs, as a tab shows them.
    auto expected = [this] { return revealed().replaceInStrings("&&", "&"); };

    EXPECT_EQ(Listed(names), QStringList({"start", "set slaves", "-> brain syllable table"}));
    EXPECT_EQ(names->currentItem()->text(), "start");
    // "set slaves" is shown disabled and cannot be chosen.
    const int slaves = pages->indexOf(w->setslaves);
    EXPECT_FALSE(names->item(slaves)->flags() & Qt::ItemIsEnabled);
    ClickName(names, slaves);
    EXPECT_EQ(pages->currentWidget(), w->start_page);
    EXPECT_EQ(names->currentItem()->text(), "start");

    // Each " Next" lists the page it reveals and marks it.
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"),
                            dir.filePath("song.wav")));
    w->batch_mode->setItemIndex(1);
    w->batch_name1->setText("bird1");
    for (const char* next : {"batch_choices", "goto_parameters", "features_calc"}) {
        click(next);
        EXPECT_EQ(Listed(names), expected()) << next;
        EXPECT_EQ(names->currentRow(), pages->currentIndex()) << next;
    }
    w->DirectoryListBox1->setDirectory(dir.path());
    click("show_files");
    clickSoundFile(0);
    for (const char* next : {"to_segmentation", "segmentation_done", "to_output", "to_review"}) {
        click(next);
        EXPECT_EQ(Listed(names), expected()) << next;
        EXPECT_EQ(names->currentRow(), pages->currentIndex()) << next;
    }
    EXPECT_EQ(names->currentItem()->text(), "review");

    // Every page there is, revealed: each name stands whole in view, and a click on it shows its
    // page as a click on its tab would, with the file panel and the sonogram beside.
    for (QWidget* page : {w->raw2syll, w->segmentation, w->do_rawsyll_batch, w->options,
                          w->rhythm_settings, w->rhythm})
        w->Reveal(page);
    EXPECT_EQ(Listed(names), expected());
    EXPECT_EQ(names->item(pages->indexOf(w->options))->text(), "Exporting & options");
    EXPECT_TRUE(w->side_panel->isVisible());
    windowfit::Settle();
    // The names, two-line ones among them, read one by one.
    EXPECT_TRUE(windowfit::EntriesApart(names));
    int changes = 0;
    QObject::connect(pages, &QTabWidget::currentChanged, w, [&changes] { ++changes; });
    for (int i = 0; i < names->count(); ++i) {
        if (names->item(i)->isHidden() || i == slaves)
            continue;
        const std::string name = names->item(i)->text().toStdString();
        const QRect place = names->visualItemRect(names->item(i));
        EXPECT_TRUE(names->viewport()->rect().contains(place))
            << name << " at " << place.x() << "," << place.y() << " " << place.width() << "x"
            << place.height() << " in " << names->viewport()->width() << "x"
            << names->viewport()->height();
        const QRect text = names->fontMetrics().boundingRect(
            QRect(0, 0, place.width(), 1000), Qt::TextWordWrap, names->item(i)->text());
        EXPECT_LE(text.width(), place.width()) << name;
        EXPECT_LE(text.height(), place.height()) << name;
        if (i == pages->currentIndex())
            continue;
        changes = 0;
        ClickName(names, i);
        EXPECT_EQ(pages->currentIndex(), i) << name;
        EXPECT_EQ(changes, 1) << name;
        // The start page too, reached again with the file panel and the sonogram open.
        EXPECT_WINDOW_FITS(w, "chosen in the list: " + name);
    }
    // A page the program shows is the one marked.
    w->RevealAndShow(w->parameters);
    EXPECT_EQ(names->currentItem()->text(), "Spectral Analysis");
}

namespace {

// Where the page's buttons stand in the window, and whether each is wholly in view.
struct PageButtons {
    QStringList places;
    QStringList cut;
};

PageButtons ButtonsOf(QWidget* window, QWidget* page)
{
    PageButtons b;
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
        b.places << QStringLiteral("%1 %2x%3 at %4,%5")
                        .arg(button->objectName().isEmpty() ? button->text()
                                                            : button->objectName())
                        .arg(place.width())
                        .arg(place.height())
                        .arg(place.x())
                        .arg(place.y());
        if (button->visibleRegion() != QRegion(button->rect()))
            b.cut << button->objectName();
    }
    return b;
}

}  // namespace

// The "sound_files" page, walked to its time-stamp choices, then left through the wizard's
// " Next"s for the review and chosen again in the list of pages: it stands as it stood, every
// button whole in view with no sideways scrolling. Before, the sonogram that the later pages
// open stayed beside it, too wide to give the page its room: its " Next"s stood cut ("Ne"),
// reached only by a scroll bar.
TEST_F(BatchFitTest, TheSoundFilesPageStandsAsItStoodWhenChosenAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(VIRELLE_TEST_DATA "/bf_gy6or6_song_16bit_44k.wav"),
                            dir.filePath("bf_gy6or6_song_16bit_44k.wav")));
    windowfit::Settle();
    ASSERT_EQ(w->size(), QSize(1270, 700));
    auto step = [this](const char* next) {
        click(next);
        windowfit::Settle();
    };
    QWidget* body = ui::PageBody(w->sound_files);
    const auto* scroll = qobject_cast<const QScrollArea*>(body->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    auto expectWhole = [&](const std::string& where) {
        windowfit::Settle();
        EXPECT_EQ(w->batch_controls->currentWidget(), w->sound_files) << where;
        expectFits(where);
        const PageButtons buttons = ButtonsOf(w, w->sound_files);
        EXPECT_TRUE(buttons.cut.isEmpty())
            << where << ": cut " << buttons.cut.join(", ").toStdString();
        for (QPushButton* next : {w->show_files, w->test_time_stamp, w->to_segmentation}) {
            EXPECT_TRUE(next->isVisible()) << where << " " << next->objectName().toStdString();
            EXPECT_EQ(next->visibleRegion(), QRegion(next->rect()))
                << where << " " << next->objectName().toStdString();
        }
        EXPECT_GE(body->width(), body->sizeHint().width()) << where;
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << where;
        return buttons;
    };

    w->batch_mode->setItemIndex(1);
    w->batch_name1->setText("bird1");
    step("batch_choices");
    step("goto_parameters");
    step("features_calc");
    w->DirectoryListBox1->setDirectory(dir.path());
    step("show_files");
    step("test_time_stamp");
    clickSoundFile(0);
    const PageButtons first = expectWhole("first visit");
    const int first_width = scroll->viewport()->width();

    const int names_sound_files = w->batch_controls->indexOf(w->sound_files);
    const int names_review = w->batch_controls->indexOf(w->review);
    for (const char* next : {"to_segmentation", "segmentation_done", "to_output", "to_review"})
        step(next);
    ASSERT_EQ(w->batch_controls->currentWidget(), w->review);
    ASSERT_TRUE(w->sonogram->isVisible());
    expectFits("review");

    ClickName(w->page_tabs, names_sound_files);
    const PageButtons back = expectWhole("chosen again after the review");
    EXPECT_EQ(back.places, first.places);
    EXPECT_EQ(scroll->viewport()->width(), first_width);

    // The review, chosen in the list, has its sonogram beside it again; the sound files page,
    // chosen once more, stands as it did.
    ClickName(w->page_tabs, names_review);
    windowfit::Settle();
    EXPECT_TRUE(w->sonogram->isVisible());
    expectFits("review chosen again");
    ClickName(w->page_tabs, names_sound_files);
    EXPECT_EQ(expectWhole("chosen a third time").places, first.places);
}
