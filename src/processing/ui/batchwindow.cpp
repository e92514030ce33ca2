// The batch window: construction, the parameter block and settings row 1 it starts from, the
// wiring of its controls and closing.
#include "processing/ui/batchwindow.h"

#include "processing/option.h"
#include "processing/ui/segmentationframe.h"
#include "store/dataform.h"
#include "frame/ui/launcherlink.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/filelists.h"
#include "platform/ui/idle.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagetabs.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/windowfit.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include "platform/ui/builders.h"
#include "platform/ui/pickers.h"

#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

Tbatch* batch_window = nullptr;

Tbatch::Tbatch(QWidget* owner) : TModuleWindow(owner), filer(DataForm)
{
    setObjectName(QStringLiteral("batch"));
    setWindowTitle(QStringLiteral("Batch, BRX 2011"));
    // Fits a 1280 x 800 screen with the window's frame; every part shrinks or scrolls below it.
    resize(1270, 700);

    // The wizard on the left; the file panel above the sonogram on the right, shown once a page
    // asks for them. Both splits can be moved.
    auto* layout = new QHBoxLayout(this);
    auto* split = batch_split = ui::Named(new QSplitter(Qt::Horizontal, this), "batch_split");
    split->setChildrenCollapsible(false);
    layout->addWidget(split);
    // The wizard: the names of its pages beside the pages.
    auto* wizard = ui::Named(new QWidget(split), "wizard");
    auto* wizard_layout = new QHBoxLayout(wizard);
    wizard_layout->setContentsMargins(0, 0, 0, 0);
    batch_controls = ui::Named(new QTabWidget(wizard), "batch_controls");
    // Its pages scroll; this keeps the wizard readable when the right-hand side takes room.
    batch_controls->setMinimumWidth(420);
    side_panel = ui::Named(new QSplitter(Qt::Vertical, split), "side_panel");
    side_panel->setChildrenCollapsible(false);
    file_panel = ui::Named(new QTabWidget(side_panel), "file_panel");
    sonogram = ui::Named(new QTabWidget(side_panel), "sonogram");
    split->addWidget(wizard);
    split->addWidget(side_panel);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    side_panel->addWidget(file_panel);
    side_panel->addWidget(sonogram);
    side_panel->setStretchFactor(0, 1);
    side_panel->setStretchFactor(1, 1);

    // Pages in their order.
    BuildStartPage();
    BuildParametersPage();
    BuildSoundFilesPage();
    BuildRawToSyllPage();
    BuildSegmentationPage();
    BuildRawBatchPage();
    BuildSaveCriteriaPage();
    BuildOutputPage();
    BuildSlavesPage();
    BuildReviewPage();
    BuildOptionsPage();
    BuildRhythmSettingsPage();
    BuildRhythmPage();
    BuildProgressPage();
    BuildBrainPage();
    BuildFilePanel();
    BuildSonogramPanel();
    file_panel->setVisible(false);
    sonogram->setVisible(false);
    side_panel->setVisible(false);
    file_panel->installEventFilter(this);
    sonogram->installEventFilter(this);
    ScrollBox2->viewport()->installEventFilter(this);

    // Only "start", "set slaves" (disabled) and "-> brain syllable table" show their tabs.
    for (int i = 0; i < batch_controls->count(); ++i) {
        QWidget* page = batch_controls->widget(i);
        batch_controls->setTabVisible(i, page == start_page || page == setslaves
                                             || page == brainsyll);
    }
    batch_controls->setTabEnabled(batch_controls->indexOf(setslaves), false);
    batch_controls->setCurrentWidget(start_page);
    page_tabs = ui::Named(new ui::PageTabs(batch_controls, wizard), "page_tabs");
    // The pages need the room: longer names take two lines.
    page_tabs->setMostTextWidth(page_tabs->fontMetrics().horizontalAdvance(
        QStringLiteral("segmentation")));
    wizard_layout->addWidget(page_tabs);
    wizard_layout->addWidget(batch_controls, 1);
    connect(batch_controls, &QTabWidget::currentChanged, this,
            [this] { ShowSonogramFor(batch_controls->currentWidget()); });
    connect(batch_controls, &QTabWidget::currentChanged, this, &Tbatch::ReviewShown);
    // A page shown, or the right-hand side appearing, may leave the page too narrow.
    connect(batch_controls, &QTabWidget::currentChanged, this,
            [this] { QMetaObject::invokeMethod(this, &Tbatch::FitWizard, Qt::QueuedConnection); });
    // So may the controls a page reveals as the user goes on ("sound_files" shows its time
    // stamp choices only after its second " Next"): a page's body asks for a new layout then.
    for (int i = 0; i < batch_controls->count(); ++i)
        ui::PageBody(batch_controls->widget(i))->installEventFilter(this);
    rhythm_mode = false;
    // The similarity batch is a page of the exploration window: its button serves when the
    // launcher offers that module.
    similarity_batch->setEnabled(launcher_link && launcher_link->SimilarityBatchEnabled());

    SetBlockForBatch();
    if (option)
        option->bird_ID = QStringLiteral("none");
    // The image of a batch file shows up to 100000 frames; the window shows the derivative
    // image only, and none with "Show sonograms" off.
    for (CKX_FeatureImage* image : {feature_calc.DerivImage(), feature_calc.SonogramImage(),
                                    feature_calc.ContourImage()})
        image->max_slices = 100000;
    feature_calc.images_shown = Draw1->isChecked() ? CKX_FeatureCalc::kDerivativeImage : 0u;
    // Most files of a run are never drawn (a picture is shown a while before the next), and
    // "fit screen" draws narrower than the frames: in both display modes the engine holds no
    // column per frame, it makes them from its rows a block at a time as a picture is drawn.
    feature_calc.images_drawn_reduced = true;

    // The data store: the main database, the syllable and settings tables, the file table.
    if (DataForm) {
        const QString main = TDataForm::MainDatabase();
        if (DataForm->MyConnection1.database().compare(main, Qt::CaseInsensitive) != 0)
            DataForm->UseDatabase(main);
        DataForm->Records.open();
        if (!DataForm->settings.active())
            DataForm->settings.open();
        DataForm->file_table_name = QStringLiteral("file_table");
    }
    for (const char* folder : {"c:\\BRX\\tmpSound\\", "c:\\BRX\\raw_features\\"})
        platform::ensureFolder(platform::mapPath(QString::fromLatin1(folder)));
    {
        const QString sounds = platform::mapPath(QStringLiteral("c:\\brx\\sounds"));
        DirectoryListBox1->setDirectory(QDir(sounds).exists() ? sounds : platform::brxHome());
    }

    ConnectHandlers();
    ConnectSegmentationHandlers();

    reference_date = static_cast<int>(QDate(1899, 12, 30).daysTo(hatched->date()));
    deriv_val->setValue(125 - derivTB->value());
    ReadSettingsRow1();
    // The panel's stop sliders stand at the Options window's bout gap and at the block's bout
    // criterion, as the other windows' panels do.
    if (option)
        option->MovePanelStops(*Frame1);

    static const char* const summaryHeaders[] = {"Name",         "age",          "exp.day",
                                                 "model",        "# of syll",    "max syll dur",
                                                 "max bout dur", "details"};
    for (int c = 0; c < 8; ++c)
        analysis_summary->setItem(0, c, new QTableWidgetItem(QLatin1String(summaryHeaders[c])));
    static const char* const stampHeaders[] = {"File name", "month",  "day", "year",      "hour",
                                               "minute",    "second", "ms",  "time stamp"};
    for (int c = 0; c < 9; ++c)
        time_stamp->setItem(0, c, new QTableWidgetItem(QLatin1String(stampHeaders[c])));

    data_typeClick();
    ApplyBatchSegmentation();
    FormCreate();
    // The keeping criteria of "Save syllables" stand where the Options window's do from the
    // opening on (before, a criterion moved before the window opened left them at their design
    // positions); the spectral sliders took row 1's above and moved the Options window's. Every
    // control that stands for an Options one follows it when another window moves it, so a run
    // takes the values they show.
    if (option) {
        FollowOptionsCriteria();
        connect(option, &Toption::controlsChanged, this, &Tbatch::FollowOptionsControls);
    }

    idle_id_ = ui::IdleDispatcher::instance().add(this, [this](bool& done) {
        ApplicationEvents1Idle(done);
        // A run that went on in a closed window has ended.
        if (!running && !isVisible() && (feature_calc.frames_allocated > 0 || !image_copy.isNull()))
            ReleaseRunData();
    });
}

Tbatch::~Tbatch()
{
    if (batch_window == this)
        batch_window = nullptr;
}

void Tbatch::SetBlockForBatch()
{
    if (!option)
        return;
    Toption& o = *option;
    o.segmentation_context = 2;
    o.UseCepstralPitch();
    o.accept_all_files = false;
    o.save_memory = false;
    o.slave_columns = false;
    // The range this window's slider shows.
    o.frequency_range_hz = static_cast<float>(frequency_range_val->value());
    o.channel_index = 0;
    o.move_sound_files = false;
    o.delete_rejected = false;
    o.alloc_frame_buffers = true;
    o.keep_file_names = true;
    o.live_channel = 0;
    o.display_rows = 256;
    o.display_row_step = 2;
    // The time-stamp source the window's own choice shows ("from the file names" at opening):
    // another window may have set the block's since.
    o.format.setItemIndex(format ? format->itemIndex() : 2);
}

namespace {

// Each slider takes the Options window's position through its own handler; one the slider
// cannot show stays where it is.
void Follow(std::initializer_list<std::pair<QSlider*, const OptTrackBar*>> follow)
{
    for (const auto& [slider, bar] : follow) {
        const int position = bar->position();
        if (position >= slider->minimum() && position <= slider->maximum())
            slider->setValue(position);
    }
}

}  // namespace

void Tbatch::FollowOptionsControls()
{
    if (!option)
        return;
    const Toption& o = *option;
    Follow({{frequency_range, &o.frequency_range},
            {data_window, &o.data_window},
            {advance, &o.advance},
            {minfr_tb, &o.minfr_tb}});
    FollowOptionsCriteria();
}

void Tbatch::FollowOptionsCriteria()
{
    if (!option)
        return;
    const Toption& o = *option;
    Follow({{SyllMinDurTb, &o.SyllMinDurTb},
            {BoutMinDurTB, &o.BoutMinDurTB},
            {min_syllables, &o.min_syllables}});
}

void Tbatch::ReadSettingsRow1()
{
    if (!DataForm || !option)
        return;
    // The controls' handlers write the values back; the values read are used whether or not
    // the table takes them back now.
    TDataForm::SettingsReading reading(DataForm);
    try {
        TDataForm& d = *DataForm;
        Toption& o = *option;
        entropyTb->setValue(d.ReadSettingInt(1, QStringLiteral("entropy_thresh")));
        entropy_val->setValue(entropyTb->value() * -0.02);
        o.Entropy_threshold.setPositionAndNotify(entropyTb->value());
        sldrBrightness->setValue(d.ReadSettingInt(1, QStringLiteral("display_contrast")));
        const int fft = d.ReadSettingInt(1, QStringLiteral("FFT_window"));
        const int adv = d.ReadSettingInt(1, QStringLiteral("advance_window"));
        const int range = d.ReadSettingInt(1, QStringLiteral("frequency_range"));
        data_window->setValue(fft);
        advance->setValue(adv);
        frequency_range->setValue(range);
        o.data_window.setPositionAndNotify(fft);
        o.advance.setPositionAndNotify(adv);
        o.frequency_range.setPositionAndNotify(range);
        derivTB->setValue(d.ReadSettingInt(1, QStringLiteral("deriv_thresh")));
        const int pri = d.ReadSettingInt(1, QStringLiteral("pri_segmented_feature"));
        deriv_val->setValue(Toption::SliderToThreshold(static_cast<unsigned>(pri), derivTB->value(),
                                                       static_cast<int>(o.frequency_range_hz)));
        entropyTb->setValue(d.ReadSettingInt(1, QStringLiteral("entropy_thresh")));
        const int sec = d.ReadSettingInt(1, QStringLiteral("sec_segmented_feature"));
        entropy_val->setValue(Toption::SliderToThreshold(
            static_cast<unsigned>(sec), entropyTb->value(), static_cast<int>(o.frequency_range_hz)));

        d.LoadSegmentationSettings(1);
        const SegmentationSet s = o.seg_sound1;
        TFrame1& f = *Frame1;
        f.SetPrimaryFeature(s.pri_segmented_feature);
        f.SetSecondaryFeature(s.sec_segmented_feature);
        f.SetPrimaryComparison(s.pri_lt ? 1 : 0);
        f.SetSecondaryComparison(s.sec_lt);
        f.SetSmoothing(s.smooth_feature);
        f.SetAdaptiveThreshold(s.adapt_thresh);
        f.SetSecondarySegmentation(s.sec_segmentation);
        f.SetSecondaryLogic(s.sec_logic);
        f.SetSmoothingPosition(SegmentationSet::HpSmallPosition(s.hp_small));
        f.SetAdaptivePosition(SegmentationSet::HpBigPosition(s.hp_big));
        o.seg_active = o.seg_sound1;
        // The primary feature stays the saved one: the fine-segmentation switch is no feature.
        f.SetAdaptivePosition(d.ReadSettingInt(1, QStringLiteral("hp_big")));
        f.hp_bigChange(f.hp_big);
        f.SetSmoothingPosition(d.ReadSettingInt(1, QStringLiteral("hp_small")));
        f.hp_smallChange(f.hp_small);
        // The batch's reference time as it was kept (the date picker does not write it back).
        const QDate reference = QDate::fromString(
            d.ReadSettingText(1, QStringLiteral("hatching_date")), QStringLiteral("yyyy-M-d"));
        if (reference.isValid()) {
            const QSignalBlocker quiet(hatched);
            hatched->setDate(reference);
            reference_date = static_cast<int>(QDate(1899, 12, 30).daysTo(reference));
        }
    } catch (const std::exception&) {
        ui::messageBox(QStringLiteral("could not open the settings table, default settings will "
                                      "be applied"),
                       QStringLiteral("Batch"), ui::btnOk);
        return;
    }
    if (const QString not_stored = reading.NotStoredText(); !not_stored.isEmpty())
        ui::messageBox(not_stored, QStringLiteral("Batch"), ui::btnOk);
}

void Tbatch::FormCreate()
{
    running = false;
    ShowOverlayButtons();
    sldrBrightnessChange();
}

void Tbatch::closeEvent(QCloseEvent* e)
{
    // The window only hides: a run in progress goes on while the window exists.
    if (option)
        option->return_to_launcher = true;
    e->accept();
    if (!running)
        ReleaseRunData();
    ShowLauncher();
}

void Tbatch::ReleaseRunData()
{
    feature_calc.ReleaseMemory();
    image_copy = QImage();
    Image1->ClearPicture();
}

bool Tbatch::eventFilter(QObject* watched, QEvent* event)
{
    // The right-hand side takes room only while the file panel or the sonogram shows.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        && (watched == file_panel || watched == sonogram))
    {
        const bool shown = !file_panel->isHidden() || !sonogram->isHidden();
        if (shown != side_panel->isVisible() && shown)
            QMetaObject::invokeMethod(this, &Tbatch::FitWizard, Qt::QueuedConnection);
        side_panel->setVisible(shown);
    }
    if (event->type() == QEvent::LayoutRequest
        && watched == ui::PageBody(batch_controls->currentWidget()))
        QMetaObject::invokeMethod(this, &Tbatch::FitWizard, Qt::QueuedConnection);
    // The derivative image follows the room it is given.
    if (event->type() == QEvent::Resize && watched == ScrollBox2->viewport())
        FitImage();
    if (event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        const QString t = k->text();
        if (t == QLatin1String(".") || t == QLatin1String("n") || t == QLatin1String("d")) {
            if (watched == table_batch_list) {
                RemoveSelectedBatchTable();
                return true;
            }
            if (watched == multi_tables_list) {
                RemoveSelectedMultiTable();
                return true;
            }
        }
    }
    if (event->type() == QEvent::MouseButtonPress && watched == table_batch_list->viewport())
        table_batch_listMouseDown();
    if (event->type() == QEvent::MouseButtonPress && watched == Edit1)
        Edit1Click();
    return TModuleWindow::eventFilter(watched, event);
}

void Tbatch::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        ui::Application::showException(e);
    }
}

void Tbatch::SetLight(bool executing)
{
    QPalette p = st->palette();
    p.setColor(QPalette::Window, executing ? Qt::red : Qt::green);
    st->setPalette(p);
    st->setProperty("color", executing ? QStringLiteral("red") : QStringLiteral("green"));
}

bool Tbatch::Revealed(QWidget* page) const
{
    return batch_controls->isTabVisible(batch_controls->indexOf(page));
}

void Tbatch::FitWizard()
{
    QWidget* page = batch_controls->currentWidget();
    if (!page || !isVisible() || side_panel->isHidden())
        return;
    const QWidget* body = ui::PageBody(page);
    const QWidget* view = body->parentWidget();
    if (body == page || !view)
        return;
    const int wanted = body->sizeHint().width() - view->width();
    QList<int> sizes = batch_split->sizes();
    const int spare = sizes.value(1) - side_panel->minimumSizeHint().width();
    const int grow = std::min(wanted, spare);
    if (grow <= 0)
        return;
    sizes[0] += grow;
    sizes[1] -= grow;
    batch_split->setSizes(sizes);
}

void Tbatch::OpenSonogram()
{
    sonogram_opened = true;
    ShowSonogramFor(batch_controls->currentWidget());
}

void Tbatch::ShowSonogramFor(QWidget* page)
{
    // On the way back to "sound_files" from a later page the sonogram stayed beside it, and its
    // smallest width left the page narrower than on its first visit: its " Next"s stood cut.
    sonogram->setVisible(sonogram_opened && page != sound_files);
}

void Tbatch::Reveal(QWidget* page)
{
    page_tabs->setTabVisible(batch_controls->indexOf(page), true);
}

void Tbatch::RevealAndShow(QWidget* page)
{
    Reveal(page);
    batch_controls->setCurrentWidget(page);
}

// ---------------------------------------------------------------- wiring

void Tbatch::ConnectHandlers()
{
    // start
    connect(change_bird, &QPushButton::clicked, this, &Tbatch::new_birdClick);
    connect(batch_mode, &RadioGroup::itemClicked, this, &Tbatch::batch_modeClick);
    connect(batch_name1, &QLineEdit::textChanged, this, &Tbatch::batch_name1Change);
    connect(batch_name, &QLineEdit::textChanged, this, &Tbatch::yearChange);
    connect(hatched, &QDateTimeEdit::dateChanged, this, &Tbatch::hatchedChange);
    connect(batch_choices, &QPushButton::clicked, this, &Tbatch::batch_choicesClick);
    connect(save1, &RadioGroup::itemClicked, this, &Tbatch::save1Click);
    connect(goto_parameters, &QPushButton::clicked, this, &Tbatch::goto_parametersClick);
    connect(raw_to_syll, &QPushButton::clicked, this, &Tbatch::raw_to_syllClick);
    connect(rhythm_batch, &QPushButton::clicked, this, &Tbatch::rhythm_batchClick);
    connect(similarity_batch, &QPushButton::clicked, this, &Tbatch::similarity_batchClick);
    connect(BitBtn11, &QPushButton::clicked, this, &Tbatch::BitBtn11Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tbatch::BitBtn4Click);
    // Spectral Analysis
    connect(pitch_method, &RadioGroup::itemClicked, this, &Tbatch::pitch_methodClick);
    connect(minfr_tb, &QSlider::valueChanged, this, &Tbatch::minfr_tbChange);
    connect(frequency_range, &QSlider::valueChanged, this, &Tbatch::frequency_rangeChange);
    connect(data_window, &QSlider::valueChanged, this, &Tbatch::data_windowChange);
    connect(advance, &QSlider::valueChanged, this, &Tbatch::advanceChange);
    connect(features_calc, &QPushButton::clicked, this, &Tbatch::features_calcClick);
    // sound_files and the file panel
    connect(data_type, &RadioGroup::itemClicked, this, &Tbatch::data_typeClick);
    connect(show_files, &QPushButton::clicked, this, &Tbatch::show_filesClick);
    connect(test_time_stamp, &QPushButton::clicked, this, &Tbatch::test_time_stampClick);
    connect(format, &RadioGroup::itemClicked, this, &Tbatch::formatClick);
    connect(to_segmentation, &QPushButton::clicked, this, &Tbatch::to_segmentationClick);
    connect(soundList, &QListWidget::itemClicked, this, &Tbatch::soundListClick);
    connect(soundList, &QListWidget::itemDoubleClicked, this, &Tbatch::SingleFileClick);
    // A run begins with the selected file: the review page says which, and counts the files
    // from there on.
    connect(soundList, &QListWidget::currentRowChanged, this, &Tbatch::RunFilesChanged);
    connect(soundList, &ui::FileListBox::changed, this, &Tbatch::RunFilesChanged);
    connect(All_subfolders, &QCheckBox::toggled, this, &Tbatch::RunFilesChanged);
    connect(data_type, &RadioGroup::itemClicked, this, &Tbatch::RunFilesChanged);
    // The review says what the run does with the files filed already, as chosen.
    connect(filed_files, &RadioGroup::itemClicked, this, [this] {
        ShowAlreadyFiled();
        ShowFileNames();
    });
    // The folder box shows the folder whose files the sound list shows, the folder a run reads.
    connect(soundList, &ui::FileListBox::changed, this,
            [this] { ShowActiveFolder(soundList->directory()); });
    connect(DirectoryListBox1, &ui::DirectoryListBox::changed, this,
            &Tbatch::DirectoryListBox1Change);
    connect(FileListBox1, &QListWidget::itemClicked, this, [this] {
        FileListBox1Click();
        FileListBox1Change();
    });
    Edit1->installEventFilter(this);
    connect(BitBtn3, &QPushButton::clicked, this, &Tbatch::BitBtn3Click);
    connect(segmentation_done, &QPushButton::clicked, this, &Tbatch::segmentation_doneClick);
    // Save syllables
    connect(wav_selection, &RadioGroup::itemClicked, this, &Tbatch::wav_selectionClick);
    connect(SyllMinDurTb, &QSlider::valueChanged, this, &Tbatch::SyllMinDurTbChange);
    connect(BoutMinDurTB, &QSlider::valueChanged, this, &Tbatch::BoutMinDurTBChange);
    connect(min_syllables, &QSlider::valueChanged, this, &Tbatch::min_syllablesChange);
    connect(move_options, &RadioGroup::itemClicked, this, &Tbatch::move_optionsClick);
    connect(target_sound_file_folder, &QLineEdit::textChanged, this,
            &Tbatch::target_sound_file_folderChange);
    connect(sound_output1, &QPushButton::clicked, this, &Tbatch::sound_output1Click);
    connect(test2, &QPushButton::clicked, this, &Tbatch::test2Click);
    connect(to_output, &QPushButton::clicked, this, &Tbatch::to_outputClick);
    // output
    connect(save_file_table, &RadioGroup::itemClicked, this, &Tbatch::save_file_tableClick);
    connect(daily_raw_tables, &RadioGroup::itemClicked, this, &Tbatch::daily_raw_tablesClick);
    connect(raw_features1, &QLineEdit::textChanged, this, &Tbatch::daily_raw_tablesClick);
    connect(new_file_tableB, &QPushButton::clicked, this, &Tbatch::new_file_tableBClick);
    connect(open_file_tbl, &QPushButton::clicked, this, &Tbatch::open_file_tblClick);
    connect(BitBtn16, &QPushButton::clicked, this, &Tbatch::new_tableClick);
    connect(BitBtn20, &QPushButton::clicked, this, &Tbatch::openTableClick);
    connect(features_output1, &QPushButton::clicked, this, &Tbatch::features_output1Click);
    connect(change_raw_table, &QPushButton::clicked, this, &Tbatch::change_raw_tableClick);
    connect(to_review, &QPushButton::clicked, this, &Tbatch::to_reviewClick);
    // review and progress
    connect(Draw1, &QToolButton::clicked, this, &Tbatch::Draw1Click);
    connect(Draw2, &QToolButton::clicked, this, &Tbatch::Draw2Click);
    connect(batch_process, &QPushButton::clicked, this, &Tbatch::batch_processClick);
    connect(BitBtn7, &QPushButton::clicked, this, &Tbatch::BitBtn7Click);
    connect(breakIt, &QPushButton::clicked, this, &Tbatch::breakItClick);
    // raw tables
    connect(open_raw_table, &QPushButton::clicked, this, &Tbatch::open_raw_tableClick);
    connect(tables, &QListWidget::itemClicked, this, &Tbatch::tablesClick);
    connect(add, &QPushButton::clicked, this, &Tbatch::addClick);
    connect(table_batch_list, &QListWidget::itemClicked, this, &Tbatch::table_batch_listClick);
    connect(show_rawtosylltables, &QPushButton::clicked, this, &Tbatch::show_rawtosylltablesClick);
    connect(open_file_table, &QPushButton::clicked, this, &Tbatch::open_file_tableClick);
    connect(BitBtn13, &QPushButton::clicked, this, &Tbatch::open_file_tableClick);
    connect(create_syllable_table, &QPushButton::clicked, this, &Tbatch::create_syllable_tableClick);
    connect(choose_syllable_table, &QPushButton::clicked, this, &Tbatch::choose_syllable_tableClick);
    connect(done_rawtosyll, &QPushButton::clicked, this, &Tbatch::done_rawtosyllClick);
    connect(resegment, &QPushButton::clicked, this, &Tbatch::resegmentClick);
    connect(BitBtn10, &QPushButton::clicked, this, &Tbatch::BitBtn10Click);
    connect(birdname, &QLineEdit::textChanged, this, &Tbatch::yearChange);
    connect(custom_thresh, &QLineEdit::textChanged, this, &Tbatch::yearChange);
    connect(year, &QLineEdit::textChanged, this, &Tbatch::yearChange);
    // rhythm
    connect(calc_rhythm, &QPushButton::clicked, this, &Tbatch::calc_rhythmClick);
    connect(files_per_rhythmcalc, &QSlider::valueChanged, this, &Tbatch::files_per_rhythmcalcChange);
    connect(rhythms_per_folder, &QSlider::valueChanged, this, &Tbatch::rhythms_per_folderChange);
    connect(angleX, &QSlider::valueChanged, this, &Tbatch::angleXChange);
    connect(angleZ, &QSlider::valueChanged, this, &Tbatch::angleZChange);
    connect(colors, &QSlider::valueChanged, this, &Tbatch::colorsChange);
    connect(start_rhythm_batch, &QPushButton::clicked, this, &Tbatch::start_rhythm_batchClick);
    // brain syllable table
    connect(create_braintable, &QPushButton::clicked, this, &Tbatch::create_braintableClick);
    connect(RadioGroup1, &RadioGroup::itemClicked, this, [this] { age_or_dayClick(RadioGroup1); });
    connect(age_or_day, &RadioGroup::itemClicked, this, [this] { age_or_dayClick(age_or_day); });
    connect(add2, &QPushButton::clicked, this, &Tbatch::add2Click);
    connect(multi_segment, &QPushButton::clicked, this, &Tbatch::multi_segmentClick);
    connect(reset, &QPushButton::clicked, this, &Tbatch::resetClick);
    connect(forward, &QPushButton::clicked, this, &Tbatch::forwardClick);
}

void Tbatch::ConnectSegmentationHandlers()
{
    // The segmentation panel runs its own handlers and tells this window (its owner).
    connect(derivTB, &QSlider::valueChanged, this, &Tbatch::derivTBChange);
    connect(TrackBar4, &QSlider::valueChanged, this, &Tbatch::derivTBChange);
    connect(entropyTb, &QSlider::valueChanged, this, &Tbatch::entropyTbChange);
    connect(TrackBar3, &QSlider::valueChanged, this, &Tbatch::entropyTbChange);
    connect(sldrBrightness, &QSlider::valueChanged, this, &Tbatch::sldrBrightnessChange);
    connect(stretch, &RadioGroup::itemClicked, this, &Tbatch::stretchClick);
    connect(PitchB, &QToolButton::toggled, this, &Tbatch::PitchBClick);
    connect(EntropyB, &QToolButton::toggled, this, &Tbatch::EntropyBClick);
    connect(FMB, &QToolButton::toggled, this, &Tbatch::FMBClick);
    connect(PeakFrB, &QToolButton::toggled, this, &Tbatch::PeakFrBClick);
    connect(PitchGoodnessB, &QToolButton::toggled, this, &Tbatch::PitchGoodnessBClick);
    connect(DerivPowerB, &QToolButton::toggled, this, &Tbatch::DerivPowerBClick);
    connect(AM, &QToolButton::toggled, this, &Tbatch::AMClick);
    connect(BitBtn6, &QPushButton::clicked, this, &Tbatch::BitBtn6Click);
    connect(BitBtn14, &QPushButton::clicked, this, &Tbatch::forwardClick);
    connect(BitBtn15, &QPushButton::clicked, this, &Tbatch::resetClick);
}
