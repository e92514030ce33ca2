// The exploration window: construction from the settings rows, show, close and the error
// counter.
#include "explore/ui/exploration.h"

#include "processing/option.h"
#include "engine/savitzky_golay.h"
#include "engine/ui/image_control.h"
#include "processing/ui/optionswindow.h"
#include "processing/ui/preview.h"
#include "processing/ui/segmentationframe.h"
#include "explore/exploration_rules.h"
#include "explore/feature_lists.h"
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/filelists.h"
#include "platform/ui/mediaplayer.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/reportlist.h"
#include "platform/ui/speedbuttons.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <stdexcept>

TForm1* Form1 = nullptr;

using platform::db::DbError;

SegmentationSet& TForm1::Sound::Set() const
{
    return n == 1 ? option->seg_sound1 : option->seg_sound2;
}

TForm1::Sound TForm1::S(int n)
{
    if (n == 1)
        return {1,           calc1,          s1,           frames1,        start1,
                end1,        sound1_path,    display_ready1, preview_toggle1, resegment_request1,
                secondary_request1, advance_used1, page_next1, page_back1,  sound_flags1,
                features1,   pagination1,    page_start1,  page_pos1,      frame_count1,
                1};
    return {2,           calc2,          s2,           frames2,        start2,
            end2,        sound2_path,    display_ready2, preview_toggle2, resegment_request2,
            secondary_request2, advance_used2, page_next2, page_back2,  sound_flags2,
            features2,   pagination2,    page_start2,  page_pos2,      frame_count2,
            2};
}

TForm1::TForm1(QWidget* owner) : TModuleWindow(owner)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Explore & Score"));
    // Fits a 1280 x 800 screen with the window's frame and a title bar; the sound pages show
    // whole under the menu bar, without scrolling.
    resize(1240, 764);
    BuildPages();

    // The list rows and the lists' columns.
    pointer_row1 = pointer_row2 = stats_row1 = stats_row2 = 1;
    similarity_row = comparison_row = batch_row = 1;
    vector_row1 = vector_row2 = 0;
    NameListColumns();

    // The parameter block as this window analyses.
    if (option) {
        Toption& o = *option;
        o.UseCepstralPitch();
        o.segmentation_context = 0;
        o.display_rows = 250;
        o.display_row_step = 1;
        o.save_memory = false;
        o.accept_all_files = true;
        o.format.setItemIndex(1);
        o.save_raw_features = false;
        o.alloc_frame_buffers = true;
        o.live_channel = 0;
        o.channel_index = 0;
    }

    // The main database stays the connection's: nothing is switched here.
    paging_changed = false;
    scoring_now = false;
    if (DataForm) {
        try {
            if (!DataForm->settings.active())
                DataForm->settings.open();
        } catch (const DbError&) {
            // The settings block below tells the user.
        }
    }
    interval_changed = true;
    batch_running = sound1_loaded = sound2_loaded = scored = false;
    outline_state1 = outline_state2 = 0;
    advance_used1 = advance_used2 = 0;
    preview_toggle1 = preview_toggle2 = true;
    next_section_row = 1;

    // The folder list starts in the data root.
    DirectoryListBox1->setDirectory(platform::mapPath(QStringLiteral("c:\\brx")));

    // The smoothing coefficients.
    SavitzkyGolay(sg5, 5, 2, 2, 0, 2);
    SavitzkyGolay(sg7, 7, 3, 3, 0, 2);

    // Hidden at start: the secondary threshold sliders with their labels (a slider and its value
    // show when a panel turns secondary segmentation on), and the panels' Save buttons.
    for (SoundControls* c : {&s1, &s2}) {
        c->entropyTb->hide();
        c->entropy_val->hide();
        c->ent_label->hide();
        c->frame->save->hide();
    }
    ConnectHandlers();

    // The settings rows.
    ReadSettingsRows();
    ShowSliderValues();

    // A whole sound shows up to 100000 frames.
    for (CKX_FeatureCalc* e : {&calc1, &calc2}) {
        e->DerivImage()->max_slices = 100000;
        e->SonogramImage()->max_slices = 100000;
    }

    // Drawing is on; the Similarity and Combined pages and sound 2's strip and panel wait for
    // a sound 2.
    gui_drawing = true;
    display->setTabVisible(display->indexOf(Similarity), false);
    display->setTabVisible(display->indexOf(Combined), false);
    show_song2->hide();
    per_sound2->hide();

    // The intervals span the whole sounds; paging goes forward.
    start1 = start2 = 1;
    end1 = frames1 - 1;
    end2 = frames2 - 1;
    page_forward = true;

    // The viewer's strips start empty.
    for (TImageControl* image : viewer_images) {
        image->SetBrushColor(Qt::white);
        image->Rectangle(0, 0, image->width(), s1.image->height());
    }

    // The feature buttons start up.
    for (ui::SpeedButton* b : {s1.feature[6], s2.feature[6], s1.feature[0], mfaB})
        if (b)
            b->setDown(false);

    // The templates, one per feature-scale row.
    FillTemplates();
}

TForm1::~TForm1()
{
    ReleaseDialog();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::ShowSliderValues()
{
    // The labels beside the sliders show the sliders' values from the start, derived as their
    // handlers derive them: the frequency limits are read back from their labels, and the
    // similarity thresholds are those of the p value the slider stands at, so a result is the
    // same whether or not a slider was moved first.
    range_down_val->setValue(FrequencyLimitHz(range_down->value()));
    range_up_val->setValue(FrequencyLimitHz(range_up->value()));
    ThreshlodTBChange(ThreshlodTB);
    // The contour sliders stand at the Options window's, whose positions the contours are
    // computed with (a slider moved writes its position there).
    if (option) {
        for (MeasureControls* m : {&m1, &m2})
            m->contour_thresh->setValue(option->contour_thresh.position());
        for (QSlider* bias : {contour_biasTB, contour_biasTB2})
            bias->setValue(option->contour_biasTB.position());
        for (MeasureControls* m : {&m1, &m2}) {
            m->contour_thresh_val->setValue(option->contour_thresh.position());
            m->contour_bias->setValue(200 - option->contour_biasTB.position());
        }
    }
    FollowOptionsStates();
}

void TForm1::ReleaseDialog()
{
    // The dialog goes; the one it replaced serves again.
    if (dialog) {
        const bool continuity = option ? option->continuity_on : true;
        if (option)
            option->continuity_on = false;
        delete dialog.data();
        if (option)
            option->continuity_on = continuity;
    }
    if (!open_sound && replaced_dialog_) {
        open_sound = replaced_dialog_;
        if (previewSound)
            previewSound->source_image = open_sound->Image1;
    }
}

void TForm1::ConnectHandlers()
{
    for (int n : {1, 2}) {
        SoundControls& c = n == 1 ? s1 : s2;
        connect(c.open_button, &QPushButton::clicked, this,
                [this, n] { n == 1 ? newBClick() : new2BClick(); });
        connect(c.preview_button, &QPushButton::clicked, this,
                [this, b = c.preview_button] { PreviewClick(b); });
        connect(c.play, &QPushButton::clicked, this,
                [this, n] { n == 1 ? play1Click() : play2Click(); });
        connect(c.derivTB, &QSlider::valueChanged, this,
                [this, s = c.derivTB] { derivTBChange(s); });
        connect(c.entropyTb, &QSlider::valueChanged, this,
                [this, s = c.entropyTb] { entropyTbChange(s); });
        connect(c.brightness, &QSlider::valueChanged, this,
                [this, n] { n == 1 ? sldrBrightnessChange() : sldrBrightness2Change(); });
        connect(c.deriv_display, &RadioGroup::itemClicked, this,
                [this, r = c.deriv_display] { deriv_displayClick(r); });
        connect(c.stretch, &RadioGroup::itemClicked, this,
                [this, r = c.stretch] { stretchClick(r); });
        connect(c.pagination, &RadioGroup::itemClicked, this,
                [this, r = c.pagination] { paginationClick(r); });
        connect(c.CalcMode, &RadioGroup::itemClicked, this,
                [this, n] { n == 1 ? CalcModeClick() : CalcMode2Click(); });
        connect(c.data_window, &QSlider::valueChanged, this,
                [this, s = c.data_window] { data_windowChange(s); });
        connect(c.advance, &QSlider::valueChanged, this,
                [this, s = c.advance] { advanceChange(s); });
        connect(c.frequency_range, &QSlider::valueChanged, this, [this, n, s = c.frequency_range] {
            n == 1 ? frequency_rangeChange(s) : frequency_range2Change();
        });
        connect(c.update_display, &QPushButton::clicked, this, [this, n] { UpdateDisplay(n); });
        connect(c.update_segment, &QPushButton::clicked, this, [this, n, &c] {
            UpdateDisplay(n);
            c.add_records->setEnabled(true);
            c.update_segment->setEnabled(false);
        });
    }
    connect(s1.player, &ui::MediaPlayer::clicked, this,
            [this](ui::MediaPlayer::Button, bool*) { song_playClick(); });
    connect(s2.player, &ui::MediaPlayer::postClicked, this,
            [this](ui::MediaPlayer::Button) { play_song2PostClick(); });
    // A play the player refused is told (each reason once in this window).
    for (ui::MediaPlayer* player : {s1.player, s2.player})
        connect(player, &ui::MediaPlayer::postClicked, this,
                [this, player](ui::MediaPlayer::Button b) {
                    if (b == ui::MediaPlayer::Button::Play)
                        TellRefusedPlay(*player);
                });
    connect(display, &ui::PageControl::currentChanged, this, [this](int index) {
        if (display->page(index) == Song2)
            target_sound1 = false;
        if (display->page(index) == simlilarity_batch)
            ShowBatchTables();
    });
    connect(BitBtn5, &QPushButton::clicked, this, [] {
        if (!OptionsWindow)
            return;
        OptionsWindow->show();
        OptionsWindow->raise();
        if (option)
            option->return_to_launcher = false;
    });
    ConnectMeasureHandlers();
}

void TForm1::ReadSettingsRows()
{
    // The controls' handlers write the values back; the values read are used whether or not
    // the table takes them back now.
    TDataForm::SettingsReading reading(DataForm);
    try {
        if (!DataForm || !option)
            throw std::runtime_error("no settings table");
        TDataForm& g = *DataForm;
        g.Records.open();
        g.CountRecsClick();
        g.file_table_name = QStringLiteral("file_table");
        auto read = [&g](int row, const char* key) {
            const QString text = g.ReadSettingText(row, QLatin1String(key));
            const std::optional<int> v = explore::SettingInteger(text);
            if (!v)
                throw DbError(QStringLiteral("'%1' is not a valid integer value (settings key %2)")
                                  .arg(text, QLatin1String(key)));
            return *v;
        };
        const int range = static_cast<int>(option->frequency_range_hz);
        for (int n : {1, 2}) {
            SoundControls& c = n == 1 ? s1 : s2;
            c.derivTB->setValue(read(n, "deriv_thresh"));
            c.entropyTb->setValue(read(n, "entropy_thresh"));
            ShowPrimaryThreshold(n, Toption::SliderToThreshold(
                                        static_cast<unsigned>(read(n, "pri_segmented_feature")),
                                        static_cast<float>(c.derivTB->value()), range));
            ShowSecondaryThreshold(n, Toption::SliderToThreshold(
                                          static_cast<unsigned>(read(n, "sec_segmented_feature")),
                                          static_cast<float>(c.entropyTb->value()), range));
        }
        s1.brightness->setValue(read(1, "display_contrast"));
        s2.brightness->setValue(read(2, "display_contrast"));
        auto_gain->setChecked(true);
        s1.data_window->setValue(read(1, "FFT_window"));
        s2.data_window->setValue(read(2, "FFT_window"));
        s1.advance->setValue(read(1, "advance_window"));
        s2.advance->setValue(read(2, "advance_window"));
        s1.frequency_range->setValue(read(1, "frequency_range"));
        SaveGraph_folder = g.ReadSettingText(1, QStringLiteral("sonogram_folder"));

        option->fine_segmentation_on = false;
        s1.feature[0]->setText(QStringLiteral("Amp"));
        display_ready1 = display_ready2 = false;
        // Both pages show the current syllable table.
        for (SoundControls* c : {&s1, &s2}) {
            c->RecordsNum->setText(QString::number(g.record_count));
            c->table_name->setText(g.Records.tableName());
        }
        option->syllable_table = g.Records.tableName();
        sldrBrightnessChange();
    } catch (const std::exception&) {
        ui::showMessage(
            QStringLiteral("could not open the settings table, default settings will be applied"));
        if (DataForm) {
            try {
                DataForm->CreateSyllableTable(QStringLiteral("recs_n0"));
            } catch (const DbError& e) {
                TellProblem(e);
            }
            DataForm->Records1.setTableName(QStringLiteral("recs_n0"));
            DataForm->file_table_name = QStringLiteral("file_table");
        }
        if (option)
            option->syllable_table = QStringLiteral("recs_n0");
        return;
    }
    if (const QString not_stored = reading.NotStoredText(); !not_stored.isEmpty())
        ui::showMessage(not_stored);
}

void TForm1::NameListColumns()
{
    NameColumns(feature_at_pointer_list, explore::ListKind::Pointer);
    NameColumns(feature_at_pointer_list2, explore::ListKind::Pointer);
    NameColumns(feature_vector_list, explore::ListKind::Vector);
    NameColumns(feature_vector_list2, explore::ListKind::Vector);
    NameColumns(feature_statistics_View, explore::ListKind::Statistics);
    NameColumns(feature_statistics_View2, explore::ListKind::Statistics);
    NameColumns(similarity_view, explore::ListKind::Similarity);
    NameColumns(similarity_batch_view, explore::ListKind::Similarity);
    NameColumns(comparison_view, explore::ListKind::Comparison);
}

void TForm1::FillTemplates()
{
    templates->clear();
    if (!DataForm || !option || !option->scale)
        return;
    try {
        // One read of the table: the items are its rows in the order read, and a chosen item
        // applies the row it shows.
        platform::db::Table& scale = *option->scale;
        if (scale.active())
            scale.close();
        scale.open();
        for (scale.first(); !scale.eof(); scale.next())
            templates->addItem(scale.fieldByName(QStringLiteral("domain")).asString());
        scale.first();
    } catch (const DbError& e) {
        TellProblem(e);
    }
}

// ---------------------------------------------------------------- show and close

void TForm1::showEvent(QShowEvent* event)
{
    TModuleWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm1::FormShow()
{
    // One dialog per window, from its first show to its close; open_sound names the newest.
    if (!dialog) {
        replaced_dialog_ = open_sound;
        dialog = new Topen_sound(this, this);
    }
    open_sound = dialog;
    if (previewSound)
        previewSound->source_image = dialog->Image1;
    NameListColumns();
    if (DataForm) {
        try {
            DataForm->ApplySegmentationSettings(s1.frame, 1);
            DataForm->ApplySegmentationSettings(s2.frame, 2);
        } catch (const std::exception& e) {
            TellProblem(QString::fromLocal8Bit(e.what()));
        }
        // The tabs left open last time; a value that is no whole number counts as 0.
        auto tab = [this](int row, const char* key) {
            try {
                return explore::SettingInteger(
                           DataForm->ReadSettingText(row, QLatin1String(key)))
                    .value_or(0);
            } catch (const DbError&) {
                return 0;
            }
        };
        s1.features_display->setCurrentIndex(tab(1, "tabs"));
        s2.features_display->setCurrentIndex(tab(2, "tabs"));
        s1.data_control->setCurrentIndex(tab(1, "tabs2"));
        s2.data_control->setCurrentIndex(tab(2, "tabs2"));
    }
    LoadResultLists();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TForm1::FormClose()
{
    // A run's rows not stored yet are stored before the window goes.
    if (const QString not_stored = StoreBatchScores(); !not_stored.isEmpty())
        ui::showMessage(not_stored);
    SaveListsAtClose();
    s1.player->Close();
    s2.player->Close();
    ShowLauncher();

    ReleaseDialog();

    if (DataForm) {
        try {
            DataForm->SaveSegmentationSettings(s1.frame, 1);
            DataForm->SaveSegmentationSettings(s2.frame, 2);
            TDataForm& g = *DataForm;
            g.WriteSettingValue(1, QStringLiteral("sonogram_folder"), SaveGraph_folder);
            g.WriteSettingValue(1, QStringLiteral("tabs"),
                                QString::number(s1.features_display->currentIndex()));
            g.WriteSettingValue(2, QStringLiteral("tabs"),
                                QString::number(s2.features_display->currentIndex()));
            g.WriteSettingValue(1, QStringLiteral("tabs2"),
                                QString::number(s1.data_control->currentIndex()));
            g.WriteSettingValue(2, QStringLiteral("tabs2"),
                                QString::number(s2.data_control->currentIndex()));
        } catch (const DbError& e) {
            ui::showMessage(QStringLiteral("The settings of this window could not be saved: ")
                            + e.message());
        }
    }
    if (scored)
        FreeSimilarityBitmaps();
    // A closed window is not shown again: its engines give their frames back.
    for (CKX_FeatureCalc* e : {&calc1, &calc2})
        e->ReleaseMemory();
    for (SoundControls* c : {&s1, &s2})
        c->image->SetPicture(QImage());
    sound_flags1 = sound_flags2 = nullptr;
    features1 = features2 = FeatureRefs();
}

// ---------------------------------------------------------------- errors and settings

void TForm1::CountError()
{
    ++error_count;
    // From the eleventh on the user hears of it; the program goes on.
    if (error_count > 10)
        ui::showMessage(QStringLiteral("Sorry, an error has occurred."));
}

namespace {

// Destroys the objects of a sound's slots; false (the slots kept) when destroying one threw.
bool ReleaseSlots(std::vector<std::unique_ptr<QObject>>& held)
{
    try {
        held.clear();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

void TForm1::ReleaseSound1Objects()
{
    if (!ReleaseSlots(aux_slots1)) {
        CountError();
        return;
    }
    aux_objects1 = false;
}

void TForm1::ReleaseSound2Objects()
{
    if (!ReleaseSlots(aux_slots2)) {
        CountError();
        return;
    }
    aux_objects2 = false;
}

bool TForm1::WriteSetting(int row, const QString& key, const QString& value)
{
    if (!DataForm)
        return false;
    try {
        DataForm->WriteSettingValue(row, key, value);
        return true;
    } catch (const DbError& e) {
        TellProblem(e, QStringLiteral("The setting %1 could not be saved in settings row %2: %3")
                        .arg(key)
                        .arg(row)
                        .arg(e.message()));
        return false;
    }
}

void TForm1::TellProblem(const QString& text)
{
    ui::showMessage(text);
}

void TForm1::TellProblem(const DbError& e, const QString& text)
{
    // A connection found dead in this action is told of once.
    if (e.tellOnce())
        ui::showMessage(text.isEmpty() ? e.message() : text);
}
