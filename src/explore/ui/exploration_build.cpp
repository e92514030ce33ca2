// The exploration window's pages and controls, and the wiring of their handlers.
#include "explore/ui/exploration.h"

#include "engine/ui/image_control.h"
#include "processing/ui/segmentationframe.h"
#include "platform/ui/builders.h"
#include "platform/ui/filelists.h"
#include "platform/ui/mediaplayer.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/reportlist.h"
#include "platform/ui/speedbuttons.h"
#include "platform/ui/windowfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The names of one sound's controls: sound 1's, then sound 2's.
struct SoundNames {
    // One pointer per named control on a sound page. BuildSoundPage reads a field from here as the
    // object name of the control it creates. Both sounds' pages therefore share one build routine
    // and differ only in these strings.
    const char *page, *caption, *image, *scroll, *preview_sono, *preview_cursor, *preview_scale,
        *preview, *open, *player, *play, *name, *name_b, *bird_name, *age, *details, *derivTB,
        *deriv_val, *entropyTb, *entropy_val, *unit, *ent_label, *brightness, *contrast,
        *data_window, *advance, *frequency_range, *windowTB, *advanceTb, *frequency_range_val,
        *deriv_display, *pagination, *stretch, *CalcMode, *features_display, *data_control,
        *frame, *auto_create_tables, *update_display, *update_segment, *add_records,
        *table_name, *RecordsNum, *raw_features, *raw_features_edit, *file_comments,
        *analysis_view, *feature_buttons, *columns_note;
    // Object names of the five frequency-axis labels, from the 2 kHz label up to the 10 kHz label.
    const char* y[5];
    // Object names of the nine feature buttons, in the same order as the captions in
    // kFeatureCaptions.
    const char* feature[9];
    // Captions of the segmentation-mode radio group. Both sounds have three choices, but the
    // wording differs per sound.
    QStringList calc_modes;
};

// Index 0 holds sound 1's names and index 1 holds sound 2's. BuildSoundPage picks the entry with
// kNames[n - 1], so n must be 1 or 2.
const SoundNames kNames[2] = {
    {"Song1", "Sound 1", "Image1", "ScrollBox3", "preview_sono", "preview_cursor",
     "preview_scale", "Preview", "newB", "song_play", "play1", "songname", "songname1b",
     "bird_name", "age", "details", "derivTB", "deriv_val", "entropyTb", "entropy_val", "Label5",
     "ent_label", "sldrBrightness", "contrast1", "data_window", "advance", "frequency_range",
     "windowTB", "advanceTb", "frequency_range_val", "deriv_display", "pagination", "stretch",
     "CalcMode", "features_display", "data_control1", "Frame11", "auto_create_tables",
     "update_display", "update_multisegment", "addBtn_alt", "table_name", "RecordsNum",
     "raw_features", "raw_features1", "file_comments", "analysis_view", "feature_buttons",
     "columns_note1",
     {"y1", "y2", "y3", "y4", "y5"},
     {"DerivPowerB", "PitchB", "PowerB", "PitchGoodnessB", "FMB", "AMB", "EntropyB",
      "continulity_tB", "continuity_fB"},
     {QStringLiteral("Manual "), QStringLiteral("Ouline syllables"),
      QStringLiteral("Auto-segment all")}},
    {"Song2", "Sound 2", "Image2", "ScrollBox4", "preview_sono2", "preview_cursor2",
     "preview_scale2", "Preview2", "new2B", "play_song2", "play2", "SongName2a", "songname2b",
     "bird_name2", "age2", "details2", "derivTB2", "deriv_val2", "entropyTb2", "entropy_val2",
     "Label11", "ent_label2", "sldrBrightness2", "contrast2", "data_window2", "advance2",
     "frequency_range2", "windowTB2", "advanceTb2", "frequency_range2_val", "deriv_display2",
     "pagination2", "stretch2", "CalcMode2", "features_display2", "data_control2", "Frame12",
     "auto_create_tables2", "update_display2", "update_segment2", "Addrec2_alt", "table_name2",
     "RecordsNum2", "raw_features_2", "raw_features2", "file_comments2", "analysis_view2",
     "feature_buttons2", "columns_note2",
     {"y1b", "y2b", "y3b", "y4b", "y5b"},
     {"DerivPower2B", "Pitch2B", "Power2B", "PitchGoodnessB2", "FM2B", "AM2B", "Entropy2B",
      "continulity_tB2", "continuity_fB2"},
     {QStringLiteral("Manual segmentation"), QStringLiteral("Auto-segment a single syllable"),
      QStringLiteral("Auto-segment && save all syllables")}},
};

// Captions of the feature buttons, indexed first by sound (n - 1) and then by feature. The two
// rows differ only in the last two captions; sound 1 uses the short forms.
const char* const kFeatureCaptions[2][9] = {
    {"Amplitude", "Pitch", "Mean freq.", "Goodness", "FM", "AM", "Entropy", "Cont(t)", "Cont(f)"},
    {"Amplitude", "Pitch", "Mean freq.", "Goodness", "FM", "AM", "Entropy", "Continuity(t)",
     "Continuity(F)"}};

// The text repeats itself so that it still reads across the 582-pixel-wide button that covers the
// top line's right end.
const QString kUpdateCaption = QStringLiteral(
    "click here to update the display  --- click here to update display --- click here to "
    "update display");

// A vertical slider whose least position stands at the top, as the threshold lines follow it.
QSlider* VerticalSlider(QWidget* parent, const char* name, int min, int max, int position,
                        const QRect& place)
{
    // Creates the slider through the shared builder, then flips both its look and its keys. The
    // visual minimum then sits at the top, and arrow keys move the handle the way it appears.
    auto* s = ui::Slider(parent, name, min, max, position, Qt::Vertical);
    s->setInvertedAppearance(true);
    s->setInvertedControls(true);
    // Places the slider absolutely. Each page body here is laid out by fixed rectangles rather
    // than layouts.
    s->setGeometry(place);
    return s;
}

// A slider with its caption above it and its value label and unit after it.
QSlider* AnalysisSlider(QWidget* parent, const char* name, const QString& caption, int min,
                        int max, int position, int x, int y, NumLabel*& value,
                        const char* value_name, double shown, int decimals, const QString& unit)
{
    // The caption sits on row y, and the slider, number and unit share row y + 18. Calls 42 pixels
    // apart, as at 358, 400 and 442, stack without overlap.
    ui::Label(parent, nullptr, caption, {x, y, 200, 18});
    auto* s = ui::Slider(parent, name, min, max, position);
    s->setGeometry(x, y + 18, 200, 20);
    // Returns the value label through the reference argument, so the caller gets both the slider
    // and its readout from one call.
    value = ui::Number(parent, value_name, shown, decimals, {x + 204, y + 18, 64, 20});
    ui::Label(parent, nullptr, unit, {x + 272, y + 18, 30, 20});
    return s;
}

// Hides a widget while another is shown over it, and shows it again when that one goes.
class HideWhileShown : public QObject {
public:
    // Parenting the filter to the covering widget ties the filter's lifetime to that widget. The
    // caller can create it with new and drop the pointer.
    HideWhileShown(QWidget* over, QWidget* under) : QObject(over), under_(under)
    {
        over->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ShowToParent and HideToParent arrive when the widget itself is shown or hidden.
        // Minimizing the window does not send them, so that does not toggle the covered widget.
        if (event->type() == QEvent::ShowToParent)
            under_->hide();
        else if (event->type() == QEvent::HideToParent)
            under_->show();
        // The event is passed on, not consumed, so the covering widget still handles its own show
        // and hide.
        return QObject::eventFilter(watched, event);
    }

private:
    // Not owned; the covered widget lives under its own parent.
    QWidget* under_;
};

// Creates a report list and gives it an object name. Callers set its geometry themselves
// afterwards.
ui::ReportList* ReportList(QWidget* parent, const char* name)
{
    return ui::Named(new ui::ReportList(15, parent), name);
}

}  // namespace

// Builds the whole window: one page control filling the form, its nine tabs, then every page's
// controls and the menus.
void TForm1::BuildPages()
{
    auto* layout = new QVBoxLayout(this);
    // Keeps a 2-pixel border so the page control nearly fills the form.
    layout->setContentsMargins(2, 2, 2, 2);
    display = ui::Named(new ui::PageControl(this), "display");
    layout->addWidget(display);
    // Tabs are added in display order. Each call's first string is the page's object name and its
    // second is the tab caption.
    Song1 = display->addPage(QStringLiteral("Song1"), QStringLiteral("Sound 1"));
    Song2 = display->addPage(QStringLiteral("Song2"), QStringLiteral("Sound 2"));
    Features_space =
        display->addPage(QStringLiteral("Features_space"), QStringLiteral("feature space"));
    Similarity = display->addPage(QStringLiteral("Similarity"), QStringLiteral("Similarity"));
    Combined =
        display->addPage(QStringLiteral("Combined"), QStringLiteral("Segmented comparisons"));
    simlilarity_batch = display->addPage(QStringLiteral("simlilarity_batch"),
                                         QStringLiteral("Similarity batch"));
    Rhythm = display->addPage(QStringLiteral("Rhythm"), QStringLiteral("Rhythm"));
    Viewer = display->addPage(QStringLiteral("Viewer"), QStringLiteral("Viewer"));
    options = display->addPage(QStringLiteral("options"), QStringLiteral("Options && Settings"));
    // The sound pages are built first, so s1 and s2 hold their pages before later builders run.
    // ArrangeSoundPages comes after all the controls exist.
    BuildSoundPage(1);
    BuildSoundPage(2);
    BuildOtherPages();
    BuildPeriodPages();
    BuildListControls();
    BuildPagingControls();
    BuildSettingsControls();
    BuildSimilarityPage();
    BuildMenus();
    ArrangeSoundPages();
    // The pointer readout also over the comparison pictures and the feature space's sonogram.
    for (TImageControl* image : {Image8, Image4, Similarity_image, Image3})
        BindPointerReadout(image);
}

// Builds one sound page, for sound n (1 or 2). Other values index past kNames. Controls go into s1
// or s2, and their object names come from kNames.
void TForm1::BuildSoundPage(int n)
{
    const SoundNames& N = kNames[n - 1];
    // Any n other than 1 selects s2. The kNames lookup above still needs n to be 1 or 2.
    SoundControls& c = n == 1 ? s1 : s2;
    c.page = n == 1 ? Song1 : Song2;
    QWidget* body = ui::MakeScrollingBody(c.page);
    // A scroll area surrounds the body, and the absolute geometries below assume at least this
    // size.
    body->setMinimumSize(1216, 690);

    // ---- the top rows: opening, playing, the sound's name, its animal and table
    c.open_button = ui::Button(body, N.open, QStringLiteral("Open Sound"), {4, 4, 96, 26});
    c.preview_button = ui::Button(body, N.preview, QStringLiteral("Preview"), {104, 4, 70, 26});
    // The preview button exists on the page but starts hidden.
    c.preview_button->hide();
    c.play = ui::Button(body, N.play, QStringLiteral("Play"), {178, 4, 56, 26});
    // Play starts disabled.
    c.play->setEnabled(false);
    c.player = ui::Named(new ui::MediaPlayer(body), N.player, {238, 4, 100, 26});
    // Only sound 1's player limits its visible buttons to Play and Stop; sound 2 keeps the
    // player's default set.
    if (n == 1)
        c.player->setVisibleButtons(ui::MediaPlayer::Button::Play | ui::MediaPlayer::Button::Stop);
    c.name = ui::Named(new NameLabel(body), N.name, {344, 4, 284, 26});
    c.name->setText(QStringLiteral("Sound name"));
    // The label's own font is copied and made bold, so size and family stay whatever the label
    // inherits.
    QFont bold = c.name->font();
    bold.setBold(true);
    c.name->setFont(bold);
    // The rest of the top line: the note of frames the image cannot show and, over it while a
    // new setting waits for a new analysis, the update button (the note is of the old analysis).
    c.columns_note = ui::Label(body, N.columns_note, QString(), {632, 3, 582, 26});
    c.columns_note->setStyleSheet(QStringLiteral("color: red;"));
    c.update_display = ui::Button(body, N.update_display, kUpdateCaption, {632, 3, 582, 26});
    c.update_display->setStyleSheet(QStringLiteral("color: red;"));
    // The update button starts hidden, so at first the note is the visible one of the pair.
    c.update_display->hide();
    // From here on, showing or hiding update_display also hides or shows columns_note.
    new HideWhileShown(c.update_display, c.columns_note);

    // The two left of the second line stand clear of the frequency axis' top label.
    ui::Label(body, nullptr, QStringLiteral("Animal:"), {4, 34, 48, 16});
    // These two labels are 16 pixels tall, not 20, so they end at y 50. That is where the 10 kHz
    // axis label starts, since it occupies x 47..88, y 50..66.
    c.bird_name = ui::Label(body, N.bird_name, QStringLiteral("-"), {54, 34, 90, 16});
    ui::Label(body, nullptr, QStringLiteral("Age:"), {148, 34, 32, 20});
    c.age = ui::Label(body, N.age, QStringLiteral("-"), {182, 34, 54, 20});
    c.details = ui::Label(body, N.details, QStringLiteral("-"), {240, 34, 262, 20});
    ui::Label(body, nullptr, QStringLiteral("Table:"), {506, 34, 40, 20});
    c.table_name = ui::Label(body, N.table_name, QString(), {548, 34, 156, 20});
    ui::Label(body, nullptr, QStringLiteral("Records:"), {708, 34, 56, 20});
    c.RecordsNum = ui::Label(body, N.RecordsNum, QStringLiteral("0"), {766, 34, 50, 20});
    // Checked by default.
    c.auto_create_tables = ui::Check(body, N.auto_create_tables,
                                     QStringLiteral("create tables on opening"), true,
                                     {820, 34, 170, 20});

    // ---- the image with its threshold sliders, frequency axis and gain slider
    c.derivTB = VerticalSlider(body, N.derivTB, 0, 125, n == 1 ? 99 : 90, {4, 58, 20, 235});
    // With a page step of 1, clicking the groove moves the threshold one unit at a time.
    c.derivTB->setPageStep(1);
    c.derivTB->setToolTip(QStringLiteral("Segmentation amplitude threshold"));
    c.derivTB->setStyleSheet(QStringLiteral("QSlider::handle { background: yellow; }"));
    // Starts at 125, its maximum, which is at the bottom of the inverted slider.
    c.entropyTb = VerticalSlider(body, N.entropyTb, 0, 125, 125, {26, 58, 20, 235});
    c.entropyTb->setToolTip(QStringLiteral("fine segmentation threshold"));
    c.entropyTb->setStyleSheet(QStringLiteral("QSlider::handle { background: red; }"));
    // Starts at 0. Sound 1 shows one decimal and sound 2 shows none.
    c.deriv_val = ui::Number(body, N.deriv_val, 0, n == 1 ? 1 : 0, {2, 296, 64, 16});
    c.unit = ui::Label(body, N.unit, QStringLiteral("Db"), {4, 312, 40, 14});
    c.entropy_val = ui::Number(body, N.entropy_val, 0, 1, {2, 326, 64, 16});
    c.ent_label = ui::Label(body, N.ent_label, QStringLiteral("diff"), {4, 342, 40, 14});
    // The frequency axis stands between the fine threshold slider (shown with a secondary
    // feature) and the image.
    static const char* const kHz[5] = {"2kHz", "4kHz", "6kHz", "8kHz", "10kHz"};
    // Label k is centred 50(k + 1) pixels above y 308. For example, k = 0 (2 kHz) has top 250 and
    // centre 258, and k = 4 (10 kHz) has top 50 and centre 58, which is the image's top edge.
    for (int k = 0; k < 5; ++k)
        c.y[static_cast<size_t>(k)] =
            ui::Label(body, N.y[k], QLatin1String(kHz[k]), {47, 58 + 250 - 50 * (k + 1) - 8, 41, 16});

    // The width 1010 is provisional; the next line resizes it, keeping the 296-pixel height.
    c.scroll = ui::Named(new QScrollArea(body), N.scroll, {88, 58, 1010, 296});
    // The unscaled view shows 1000 frames, a page's worth: its time labels, every 200 frames,
    // stand whole at its edges wherever it shows frames from a multiple of 1000 (its page step),
    // as at its opening. Before, it showed 1008, and the label of 1000 stood at its right edge
    // cut to its first digit.
    c.scroll->resize(1000 + 2 * c.scroll->frameWidth(), c.scroll->height());
    // Not widget-resizable, so the image keeps its own size and the area scrolls over it instead
    // of squeezing it.
    c.scroll->setWidgetResizable(false);
    c.scroll->setBackgroundRole(QPalette::Dark);
    c.image = ui::Named(new TImageControl, N.image);
    c.image->resize(1000, 280);
    // Auto-size is on, so the starting 1000 by 280 only lasts until the control sizes itself.
    c.image->SetAutoSize(true);
    c.scroll->setWidget(c.image);

    // Range 1..15000, starting at 7000. The page step of 500 makes groove clicks coarse on this
    // wide range.
    c.brightness = VerticalSlider(body, N.brightness, 1, 15000, 7000, {1104, 58, 20, 235});
    c.brightness->setToolTip(QStringLiteral("display gain"));
    c.brightness->setPageStep(500);
    // Shows 70 with no decimals beside the gain slider.
    c.contrast = ui::Number(body, N.contrast, 70, 0, {1128, 58, 64, 18});

    // The preview strip: the whole file small, with a cursor over the page shown.
    c.preview_panel = ui::Named(new QWidget(body), nullptr, {88, 240, 700, 100});
    c.preview_sono = ui::Named(new TImageControl(c.preview_panel), N.preview_sono, {36, 0, 650, 60});
    c.preview_sono->SetStretch(true);
    // The cursor frame is created after the small sonogram, so it stacks above it with the same
    // starting rectangle.
    c.preview_cursor = ui::Named(new QFrame(c.preview_panel), N.preview_cursor, {36, 0, 650, 60});
    c.preview_cursor->setFrameShape(QFrame::Box);
    c.preview_cursor->setStyleSheet(QStringLiteral("border: 2px solid blue;"));
    // Mouse clicks pass through the cursor frame to the sonogram beneath it.
    c.preview_cursor->setAttribute(Qt::WA_TransparentForMouseEvents);
    c.preview_scale = ui::Named(new TImageControl(c.preview_panel), N.preview_scale, {36, 62, 650, 32});
    c.preview_panel->hide();

    // ---- below the image: display choices, segmentation mode, feature buttons
    c.deriv_display = ui::Radio(body, N.deriv_display, QString(),
                                {QStringLiteral("Spectral derivatives"),
                                 QStringLiteral("Frequency contours"), QStringLiteral("Sonogram")},
                                0);
    c.deriv_display->setGeometry(4, 358, 170, 84);
    // Only sound 2's group has the caption View. Both start on unscaled (index 1) and stay hidden.
    c.stretch = ui::Radio(body, N.stretch, n == 2 ? QStringLiteral("View") : QString(),
                          {QStringLiteral("fit screen"), QStringLiteral("unscaled")}, 1);
    c.stretch->setGeometry(178, 358, 150, 84);
    c.stretch->hide();
    // Starts on Page by page (index 1). It is hidden on sound 1's page only.
    c.pagination = ui::Radio(body, N.pagination, QString(),
                             {QStringLiteral("Entire sound"), QStringLiteral("Page by page")}, 1, 2);
    c.pagination->setGeometry(4, 446, 324, 44);
    if (n == 1)
        c.pagination->hide();
    c.CalcMode = ui::Radio(body, N.CalcMode, QString(), N.calc_modes, 0);
    c.CalcMode->setGeometry(4, 494, 324, 78);
    // Update and Add records both start disabled.
    c.update_segment = ui::Button(body, N.update_segment, QStringLiteral("Update"), {4, 578, 100, 26});
    c.update_segment->setEnabled(false);
    c.add_records = ui::Button(body, N.add_records, QStringLiteral("Add records to table"),
                               {108, 578, 160, 26});
    c.add_records->setEnabled(false);

    c.feature_buttons = ui::Named(new QWidget(body), N.feature_buttons, {4, 608, 324, 58});
    // Six buttons per row, 54 pixels apart, with rows 29 pixels apart. For example, f = 7 gives
    // column 1, row 1, so it sits at (54, 29). Row 1 holds f = 6..8 and leaves columns 3..5 free.
    for (int f = 0; f < 9; ++f) {
        auto* b = ui::Named(new ui::SpeedButton(QLatin1String(kFeatureCaptions[n - 1][f]), 1,
                                                c.feature_buttons),
                            N.feature[f], {(f % 6) * 54, (f / 6) * 29, 52, 27});
        // A pressed button can be released with none left down.
        b->setAllowAllUp(true);
        c.feature[static_cast<size_t>(f)] = b;
    }
    if (n == 1) {
        // Sound 1's first button shows Amp rather than the caption from the table.
        c.feature[0]->setText(QStringLiteral("Amp"));
        // Sound 1 fills the three free slots of row 1 (columns 3, 4 and 5). Only mfaB is kept in a
        // member; the other two are reachable by their object names.
        mfaB = ui::Named(new ui::SpeedButton(QStringLiteral("MF Amp"), 1, c.feature_buttons),
                         "mfaB", {3 * 54, 29, 52, 27});
        ui::Named(new ui::SpeedButton(QStringLiteral("Peak Freq."), 1, c.feature_buttons),
                  "principal_frB", {4 * 54, 29, 52, 27});
        ui::Named(new ui::SpeedButton(QStringLiteral("DAS"), 1, c.feature_buttons), "persistantB",
                  {5 * 54, 29, 52, 27});
    }

    // ---- the analysis sliders, raw features and the file's comments
    c.data_window = AnalysisSlider(body, N.data_window, QStringLiteral("FFT data window"), 20,
                                   1023, 409, 334, 358, c.windowTB, N.windowTB, 9.27, 2,
                                   QStringLiteral("ms"));
    c.advance = AnalysisSlider(body, N.advance, QStringLiteral("Advance window"), 10, 500, 44,
                               334, 400, c.advanceTb, N.advanceTb, 1.0, 2, QStringLiteral("ms"));
    // The label shows the range the slider's position stands for at the rate the sound's
    // engine holds before its first run (44.1 kHz).
    c.frequency_range = AnalysisSlider(body, N.frequency_range, QStringLiteral("Frequency range"),
                                       1, 3, 2, 334, 442, c.frequency_range_val,
                                       N.frequency_range_val, 44100.0 / 4, 0, QStringLiteral("Hz"));
    // Only sound 1 gets the single-step range slider and the tooltips.
    if (n == 1) {
        c.frequency_range->setPageStep(1);
        c.data_window->setToolTip(QStringLiteral("longer window -> better frequency resolution, "
                                                 "shorter window -> better time resolution"));
        c.advance->setToolTip(
            QStringLiteral("more advance = less overlap = more compressed sonogram"));
    }
    // Starts on Do not save (index 0).
    c.raw_features = ui::Radio(body, N.raw_features, QString(),
                               {QStringLiteral("Do not save"), QStringLiteral("Save raw features")},
                               0, 2);
    c.raw_features->setGeometry(334, 486, 306, 44);
    c.raw_features_edit = ui::Edit(body, N.raw_features_edit,
                                   QStringLiteral("raw_features_default"), {334, 534, 306, 22});
    ui::Label(body, nullptr, QStringLiteral("Comments:"), {334, 560, 200, 18});
    c.file_comments = ui::Named(new QPlainTextEdit(body), N.file_comments, {334, 578, 306, 88});

    // ---- the segmentation panel
    c.frame = ui::Named(new TFrame1(n == 1 ? static_cast<SegmentationPanelOwner&>(owner1_)
                                           : static_cast<SegmentationPanelOwner&>(owner2_),
                                    body),
                        N.frame, {644, 358, 366, 330});

    // ---- feature lists and the data controls
    if (n == 1)
        auto_gain = ui::Check(body, "auto_gain", QStringLiteral("Auto display gain"), true,
                              {1014, 358, 200, 20});
    // Holds two tab widgets stacked at y 0 and y 154. Their tabs start as empty pages, which the
    // tab widgets take ownership of.
    c.analysis_view = ui::Named(new QWidget(body), N.analysis_view, {1014, 380, 202, 324});
    c.features_display = ui::Named(new QTabWidget(c.analysis_view), N.features_display,
                                   {0, 0, 202, 150});
    for (const char* tab : {"Features at pointer", "Feature vector", "Statistics"})
        c.features_display->addTab(new QWidget, QLatin1String(tab));
    c.data_control = ui::Named(new QTabWidget(c.analysis_view), N.data_control,
                               {0, 154, 202, 154});
    for (const char* tab : {"Tables", "Settings", "Notes"})
        c.data_control->addTab(new QWidget, QLatin1String(tab));
    // Sound 1 hides its analysis view and feature buttons, and it alone gets the two
    // frequency-limit shadings.
    if (n == 1) {
        c.analysis_view->hide();
        c.feature_buttons->hide();
        // The frequency-limit shadings over the sound-1 image.
        range_up_shading = ui::Named(new QFrame(body), "range_up_shading", {88, 58, 1010, 10});
        range_down_shading =
            ui::Named(new QFrame(body), "range_down_shading", {88, 298, 1010, 10});
        // Both start hidden and let the mouse through to the image under them.
        for (QFrame* f : {range_up_shading, range_down_shading}) {
            f->setAttribute(Qt::WA_TransparentForMouseEvents);
            f->hide();
        }
    }
    // Runs last, after every control of sound n's page exists.
    BuildTableControls(n);
}

// Builds the pages after the two sound pages: feature space, similarity, segmented comparisons,
// the batch page, rhythm, viewer and options.
void TForm1::BuildOtherPages()
{
    // Feature space.
    {
        QWidget* body = ui::MakeScrollingBody(Features_space);
        ui::Label(body, "feature_space_note", QStringLiteral("Feature space"), {8, 8, 300, 20});
    }
    // Similarity: the sound strips of the two intervals and the score list.
    {
        QWidget* body = ui::MakeScrollingBody(Similarity);
        body->setMinimumSize(1200, 600);
        // These second name labels of s1 and s2 live on the Similarity page, not on the sound
        // pages. Their object names are the same as kNames' name_b entries.
        s1.name_b = ui::Named(new NameLabel(body), "songname1b", {8, 8, 400, 20});
        s2.name_b = ui::Named(new NameLabel(body), "songname2b", {8, 32, 400, 20});
        for (QLabel* label : {s1.name_b, s2.name_b})
            label->setText(QStringLiteral("Sound name"));
        // An empty container, 1180 by 120, placed above the score list.
        show_song2 = ui::Named(new QWidget(body), "show_song2", {8, 56, 1180, 120});
        // The list's top at y 190 leaves room below the 120-pixel strip at y 56.
        similarity_view = ReportList(body, "similarity_view");
        similarity_view->setGeometry(8, 190, 1180, 380);
    }
    // Segmented comparisons.
    {
        QWidget* body = ui::MakeScrollingBody(Combined);
        body->setMinimumSize(1200, 600);
        per_sound2 = ui::Named(new QWidget(body), "per_sound2", {8, 8, 1180, 120});
        comparison_view = ReportList(body, "comparison_view");
        comparison_view->setGeometry(8, 140, 1180, 430);
    }
    // Similarity batch.
    {
        QWidget* body = ui::MakeScrollingBody(simlilarity_batch);
        body->setMinimumSize(1200, 600);
        // The directory list and the batch list sit side by side, at x 8 and x 320.
        DirectoryListBox1 = ui::Named(new ui::DirectoryListBox(body), "DirectoryListBox1",
                                      {8, 8, 300, 300});
        similarity_batch_view = ReportList(body, "similarity_batch_view");
        similarity_batch_view->setGeometry(320, 8, 870, 560);
        // Called after both members above are assigned.
        BuildSimilarityBatchPage();
    }
    // Rhythm.
    ui::MakeScrollingBody(Rhythm);
    // Viewer: five strips of a long file.
    {
        QWidget* body = ui::MakeScrollingBody(Viewer);
        body->setMinimumSize(1200, 600);
        static const char* const names[5] = {"Image10", "Image11", "Image12", "Image13",
                                             "Image14"};
        // Strips are 110 pixels tall, 116 pixels apart. The fifth (i = 4) spans y 472..582, inside
        // the body's minimum height of 600.
        for (int i = 0; i < 5; ++i)
            viewer_images[static_cast<size_t>(i)] =
                ui::Named(new TImageControl(body), names[i], {8, 8 + i * 116, 1000, 110});
    }
    // Options and settings.
    {
        QWidget* body = ui::MakeScrollingBody(options);
        body->setMinimumSize(600, 300);
        equalize = ui::Check(body, "equalize", QStringLiteral("Highpass filter"), true,
                             {8, 8, 200, 20});
        // Starts checked but hidden, so this page offers no way to change it.
        smooth = ui::Check(body, "smooth", QStringLiteral("smooth"), true, {8, 32, 200, 20});
        smooth->hide();
        ui::Label(body, nullptr, QStringLiteral("Settings templates:"), {8, 60, 200, 20});
        // Starts with no entries and cannot be typed into, so a template can only be picked from
        // the list.
        templates = ui::Choice(body, "templates", {});
        templates->setGeometry(8, 82, 240, 24);
        templates->setEditable(false);
        BitBtn5 = ui::Button(body, "BitBtn5", QStringLiteral("General Options"), {8, 116, 160, 28});
    }
}
