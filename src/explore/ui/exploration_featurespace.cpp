// The feature-space page: an outlined interval of sound 1 or sound 2 plotted in a rotatable 3-D
// chart, every frame of it on three per-frame features, or one point per Draw of three interval
// measures; the sonogram strip Image8 outlines the chosen sound; the colour, mark and mouse
// mode of the chart; Clear and Save.
#include "explore/ui/exploration.h"

#include "engine/ui/image_control.h"
#include "explore/feature_space.h"
#include "platform/dialogs.h"
#include "platform/numfmt.h"
#include "platform/ui/builders.h"
#include "platform/ui/charts/scatter3d.h"
#include "platform/ui/colordialog.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/speedbuttons.h"
#include "platform/ui/windowfit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <array>

namespace {

// The marks MarkSel offers, with the scatter's kinds.
struct MarkChoice {
    const char* caption;
    int kind;
};
const MarkChoice kMarks[4] = {{"dot", 0}, {"square", 1}, {"circle", 14}, {"large circle", 26}};

const QString kLessThanThree =
    QStringLiteral("you selected less than 3 variables, please check 3 and try again");

}  // namespace

// Builds the page's widgets at fixed places on the page body and connects every handler of the
// page. It dereferences s2.preview_sono, so the sound pages must already be built.
void TForm1::BuildFeatureSpacePage()
{
    QWidget* body = ui::PageBody(Features_space);
    // The body keeps at least 1216 by 660, the size the fixed geometries below fill.
    body->setMinimumSize(1216, 660);
    // Any placeholder label named feature_space_note is hidden, because the widgets built here
    // take its place.
    if (auto* note = body->findChild<QLabel*>(QStringLiteral("feature_space_note")))
        note->hide();

    // The sonogram of the chosen sound: a press outlines it.
    Image8 = ui::Named(new TImageControl(body), "Image8", {8, 8, 1000, 250});
    Image8->setToolTip(QStringLiteral("Outline an interval of the sound chosen"));

    feature_space = ui::Named(new TScatter3D(body), "feature_space", {8, 264, 700, 390});
    feature_space->setToolTip(QStringLiteral("Rotate the image with the mouse"));
    feature_space->SetAxisNames(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"));
    // A right click emits customContextMenuRequested, which opens mouse_action further down.
    feature_space->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is parented to the form rather than the chart, and popup positions it in global
    // coordinates.
    mouse_action = ui::Named(new QMenu(this), "mouse_action");
    Rotate1 = ui::Named(mouse_action->addAction(QStringLiteral("Rotate")), "Rotate1");
    Pan1 = ui::Named(mouse_action->addAction(QStringLiteral("Pan")), "Pan1");
    Zoom1 = ui::Named(mouse_action->addAction(QStringLiteral("Zoom")), "Zoom1");

    // The choices: sound, kind of plot, the variables.
    ChoiseBox = ui::Named(new QWidget(body), "ChoiseBox", {716, 264, 492, 306});
    // Item 0 is Sound 1. SelectSoundClick stores the index as 0 or 1, but DrawBClick reads the
    // same radio as 1 or 2.
    SelectSound = ui::Radio(ChoiseBox, "SelectSound", QStringLiteral("Select sound"),
                            {QStringLiteral("Sound 1"), QStringLiteral("Sound 2")}, 0);
    SelectSound->setGeometry(0, 0, 120, 70);
    // DrawBClick reads DrawAll->isDown() to choose between the per-frame plot and the mean-values
    // point; GlobalPlotB's state is never read.
    DrawAll = ui::Named(new ui::SpeedButton(QStringLiteral("Raw features"), 7, ChoiseBox),
                        "DrawAll", {126, 4, 110, 28});
    GlobalPlotB = ui::Named(new ui::SpeedButton(QStringLiteral("mean values"), 7, ChoiseBox),
                            "GlobalPlotB", {126, 36, 110, 28});
    // DrawAll starts down, so the per-frame path and featuresBox1 are the initial choice.
    DrawAll->setDown(true);
    // DrawBClick reads the index as follows: 0 draws lines only, 1 draws markers only, 2 draws
    // both. Markers only is the initial choice.
    FS_plot_options = ui::Radio(ChoiseBox, "FS_plot_options", QStringLiteral("Chart options"),
                                {QStringLiteral("Plot lines"), QStringLiteral("Plot markers"),
                                 QStringLiteral("Plot lines && markers")},
                                1);
    FS_plot_options->setGeometry(242, 0, 180, 90);

    // A box of the choices' check boxes, three to a line.
    auto choiceBox = [this](const char* name, int height, const auto& choices,
                            std::vector<QCheckBox*>& boxes) {
        auto* box = ui::Named(new QGroupBox(QStringLiteral("select three variables"), ChoiseBox),
                              name, {0, 94, 490, height});
        for (size_t i = 0; i < choices.size(); ++i) {
            const auto& c = choices[i];
            // For example, i = 4 gives col 1 and row 1, an initial place of x 168 and y 46.
            const int col = static_cast<int>(i) % 3, row = static_cast<int>(i) / 3;
            boxes.push_back(ui::Check(box, c.box, QLatin1String(c.caption), c.checked,
                                      {8 + col * 160, 20 + row * 26, 156, 22}));
        }
        // Each column as wide as its widest caption needs (at least the usual 160), the
        // columns sharing what is left of the box.
        const size_t first = boxes.size() - choices.size();
        // Every column starts at 156, the width the first pass gave each box.
        std::array<int, 3> widths = {156, 156, 156};
        for (size_t i = 0; i < choices.size(); ++i)
            widths[i % 3] = std::max(widths[i % 3], boxes[first + i]->sizeHint().width());
        // Each left edge is the previous left edge plus that column's width plus 4. With all
        // widths at 156 this gives 8, 168 and 328.
        std::array<int, 3> lefts = {8, 0, 0};
        for (size_t k = 1; k < 3; ++k)
            lefts[k] = lefts[k - 1] + widths[k - 1] + 4;
        for (size_t i = 0; i < choices.size(); ++i) {
            QCheckBox* b = boxes[first + i];
            // Only x and width change; each box keeps the row and height from the first pass.
            b->setGeometry(lefts[i % 3], b->y(), widths[i % 3], b->height());
        }
        return box;
    };
    // Box 1 holds the per-frame features. Box 2 is taller, for the interval measures, and starts
    // hidden because DrawAll starts down.
    featuresBox1 =
        choiceBox("featuresBox1", 130, explore::FrameFeatureChoices(), frame_feature_boxes);
    featuresBox2 =
        choiceBox("featuresBox2", 210, explore::IntervalMeasureChoices(), interval_measure_boxes);
    featuresBox2->hide();

    // Colour, mark and the buttons.
    // Under the taller of the two boxes of choices.
    auto* controls = ui::Named(new QWidget(body), "feature_space_buttons", {716, 572, 492, 96});
    ui::Label(controls, nullptr, QStringLiteral("Colour"), {0, 0, 60, 20});
    // Each item's data is its QColor; FeatureSpaceColour reads it back and SetFeatureSpaceColour
    // matches against it.
    ColorBox = ui::Named(new QComboBox(controls), "ColorBox", {0, 20, 120, 24});
    const std::pair<const char*, QColor> colours[] = {
        {"Red", QColor(255, 0, 0)},     {"Blue", QColor(0, 0, 255)},
        {"Green", QColor(0, 128, 0)},   {"Black", QColor(0, 0, 0)},
        {"Fuchsia", QColor(255, 0, 255)}, {"Olive", QColor(128, 128, 0)},
        {"Teal", QColor(0, 128, 128)},  {"Gray", QColor(128, 128, 128)}};
    for (const auto& [name, colour] : colours)
        ColorBox->addItem(QLatin1String(name), colour);
    ColorBox->setCurrentIndex(0);
    ui::Label(controls, nullptr, QStringLiteral("Mark"), {126, 0, 60, 20});
    MarkSel = ui::Named(new QComboBox(controls), "MarkSel", {126, 20, 110, 24});
    // Each item's data is the scatter kind, which DrawBClick passes to MarkAt. Index 1, square, is
    // the initial mark.
    for (const MarkChoice& m : kMarks)
        MarkSel->addItem(QLatin1String(m.caption), m.kind);
    MarkSel->setCurrentIndex(1);
    DrawB = ui::Button(controls, "DrawB", QStringLiteral("Draw"), {0, 56, 90, 28});
    ClearB = ui::Button(controls, "ClearB", QStringLiteral("Clear"), {96, 56, 90, 28});
    printB = ui::Button(controls, "printB", QStringLiteral("Print"), {192, 56, 90, 28});
    // BitBtn1 is the Save button; BitBtn1Click handles it.
    BitBtn1 = ui::Button(controls, "BitBtn1", QStringLiteral("Save"), {288, 56, 90, 28});
    // What a drag on the chart does, beside the chart's popup of the same three choices.
    MouseAction = ui::Radio(controls, "MouseAction", QString(),
                            {QStringLiteral("Rotate"), QStringLiteral("Pan"), QStringLiteral("Zoom")},
                            0, 3);
    MouseAction->setGeometry(242, 4, 246, 44);

    // The popup of the sonograms: draw, or pick a colour and draw.
    draw_features = ui::Named(new QMenu(this), "draw_features");
    Draw1 = ui::Named(draw_features->addAction(QStringLiteral("Draw")), "Draw1");
    Color1 = ui::Named(draw_features->addAction(QStringLiteral("Pick color && draw")), "Color1");
    Goway = ui::Named(draw_features->addAction(QStringLiteral("Go way")), "Goway");
    // Only s2's preview sonogram gets the popup here.
    s2.preview_sono->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(s2.preview_sono, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { draw_features->popup(s2.preview_sono->mapToGlobal(at)); });

    connect(feature_space, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mouse_action->popup(feature_space->mapToGlobal(at)); });
    connect(MouseAction, &RadioGroup::itemClicked, this, [this] { MouseActionClick(); });
    connect(Rotate1, &QAction::triggered, this, [this] { Rotate1Click(); });
    connect(Pan1, &QAction::triggered, this, [this] { Pan1Click(); });
    connect(Zoom1, &QAction::triggered, this, [this] { Zoom1Click(); });
    connect(Draw1, &QAction::triggered, this, [this] { Draw1Click(); });
    connect(Color1, &QAction::triggered, this, [this] { Color1Click(); });
    connect(DrawB, &QPushButton::clicked, this, [this] { DrawBClick(); });
    connect(ClearB, &QPushButton::clicked, this, [this] { ClearBClick(); });
    connect(printB, &QPushButton::clicked, this, [this] { printBClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(DrawAll, &ui::SpeedButton::clicked, this, [this] { DrawAllClick(); });
    connect(GlobalPlotB, &ui::SpeedButton::clicked, this, [this] { GlobalPlotBClick(); });
    connect(SelectSound, &RadioGroup::itemClicked, this, [this] { SelectSoundClick(); });
    // Image8's presses go to Image8MouseDown, which replays them on the chosen sound's own
    // sonogram.
    connect(Image8, &TImageControl::mouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                Image8MouseDown(b, m, x, y);
            });
    // The chosen sound's picture shows when the page is entered.
    connect(Features_space, &ui::Page::entered, this, [this] { SelectSoundClick(); });
}

// ---------------------------------------------------------------- choices

void TForm1::DrawAllClick()
{
    // Only swaps the visible box of choices; DrawBClick still decides the path from
    // DrawAll->isDown().
    featuresBox1->show();
    featuresBox2->hide();
}

void TForm1::GlobalPlotBClick()
{
    featuresBox1->hide();
    featuresBox2->show();
}

// Any index other than 1, including -1 when nothing is selected, counts as sound 1 (stored as 0).
// The picture of s1 or s2 is then copied onto Image8.
void TForm1::SelectSoundClick()
{
    feature_space_sound = SelectSound->itemIndex() == 1 ? 1 : 0;
    const TImageControl* source = feature_space_sound == 1 ? s2.image : s1.image;
    Image8->SetPicture(source->Picture());
}

// Falls back to red when the current item has no data, for example when the combo is empty and its
// index is -1.
QColor TForm1::FeatureSpaceColour() const
{
    const QVariant v = ColorBox->currentData();
    return v.isValid() ? v.value<QColor>() : QColor(255, 0, 0);
}

// Selects the first item whose colour equals the given one. Otherwise it appends an item captioned
// with colour.name() (a hex string such as "#ff8000") and selects it.
void TForm1::SetFeatureSpaceColour(const QColor& colour)
{
    for (int i = 0; i < ColorBox->count(); ++i)
        if (ColorBox->itemData(i).value<QColor>() == colour) {
            ColorBox->setCurrentIndex(i);
            return;
        }
    ColorBox->addItem(colour.name(), colour);
    ColorBox->setCurrentIndex(ColorBox->count() - 1);
}

// An index outside 0 to 2, such as -1 when no item is checked, leaves the mode unchanged.
void TForm1::MouseActionClick()
{
    const TScatter3D::MouseMode modes[3] = {TScatter3D::MouseMode::Rotate,
                                            TScatter3D::MouseMode::Pan,
                                            TScatter3D::MouseMode::Zoom};
    const int item = MouseAction->itemIndex();
    if (item >= 0 && item < 3)
        feature_space->SetMouseMode(modes[item]);
}

// The popup actions set the chart's mode directly and leave the MouseAction radio as it was, so
// the two can show different modes.
void TForm1::Rotate1Click()
{
    feature_space->SetMouseMode(TScatter3D::MouseMode::Rotate);
}

void TForm1::Pan1Click()
{
    feature_space->SetMouseMode(TScatter3D::MouseMode::Pan);
}

void TForm1::Zoom1Click()
{
    feature_space->SetMouseMode(TScatter3D::MouseMode::Zoom);
}

// The popup's Draw runs the same drawing as the Draw button, with the current sound, plot kind and
// ticked boxes.
void TForm1::Draw1Click()
{
    DrawBClick();
}

// The dialog opens on the current colour. If it is cancelled, nothing changes and nothing is
// drawn; otherwise the colour is selected or added, then the chart is drawn with it.
void TForm1::Color1Click()
{
    QColor colour = FeatureSpaceColour();
    if (!ui::chooseColor(colour, this))
        return;
    SetFeatureSpaceColour(colour);
    DrawBClick();
}

// ---------------------------------------------------------------- the outline on Image8

void TForm1::Image8MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x,
                             int y)
{
    // The press outlines the chosen sound as a press on its own sonogram does.
    const int sound = feature_space_sound;
    // For a sound that is not loaded, nothing is forwarded.
    if (!(sound == 0 ? sound1_loaded : sound2_loaded))
        return;
    TImageControl* image = sound == 0 ? s1.image : s2.image;
    // These are references to the members, so after the emit they read the values the forwarded
    // press left behind.
    const int& state = sound == 0 ? outline_state1 : outline_state2;
    const bool& outlined = sound == 0 ? outlined1 : outlined2;
    // A snapshot taken before the press, so the test further down fires only when this press moved
    // the state to 2.
    const int before = state;
    emit image->mouseDown(button, modifiers, x, y);
    // Recopies the picture that the forwarded press may have redrawn; this also resets
    // feature_space_sound from the radio.
    SelectSoundClick();
    // An interval completed with signal on this page: its end on Image8 and the popup.
    if (display->currentPage() == Features_space && before != 2 && state == 2 && outlined) {
        const int end = sound == 0 ? end1 : end2;
        Image8->SetPenColor(QColor(0, 0, 255));
        Image8->SetPenWidth(1);
        // A vertical blue line at the outline's end column, from 0 to 240 within Image8's height
        // of 250.
        Image8->Line(end, 0, end, 240);
        draw_features->popup(QCursor::pos());
    }
}

// ---------------------------------------------------------------- drawing

const float* TForm1::FrameFeatureValues(int sound, int feature) const
{
    const FeatureRefs& r = sound == 1 ? features1 : features2;
    const CKX_FeatureCalc& e = sound == 1 ? calc1 : calc2;
    auto at = [](const std::vector<float>& v) { return v.empty() ? nullptr : v.data(); };
    switch (static_cast<explore::FrameFeature>(feature)) {
    case explore::FrameFeature::Amplitude: return r.amplitude;
    case explore::FrameFeature::Pitch: return r.pitch_norm;
    case explore::FrameFeature::MeanFrequency: return r.mean_frequency;
    case explore::FrameFeature::PrincipalFrequency: return r.principal_frequency;
    case explore::FrameFeature::Goodness: return r.goodness_norm;
    case explore::FrameFeature::FM: return r.FM_norm;
    case explore::FrameFeature::Slope: return at(e.slope);
    case explore::FrameFeature::AM: return r.am_norm;
    case explore::FrameFeature::Entropy: return r.entropy_norm;
    case explore::FrameFeature::ContinuityTime: return r.continuity_t;
    case explore::FrameFeature::ContinuityFrequency: return r.continuity_f;
    }
    return nullptr;
}

// Plots in the chosen colour and mark without clearing, so repeated Draws add to the chart until
// ClearBClick. Here the radio is read as sound 1 or 2.
void TForm1::DrawBClick()
{
    const int sound = SelectSound->itemIndex() == 1 ? 2 : 1;
    const int s = sound == 1 ? start1 : start2;
    const int e = sound == 1 ? end1 : end2;
    // n is the outline's length in frames, whatever the order of start and end. For example, start
    // 30 and end 10 gives n 20.
    const int n = std::abs(e - s);
    // All choices are hidden while the chart is drawn; ClearBClick shows them again.
    featuresBox1->hide();
    featuresBox2->hide();
    ChoiseBox->hide();
    feature_space->SetDataColor(FeatureSpaceColour().rgb());
    const int mark = MarkSel->currentData().toInt();
    const int options = FS_plot_options->itemIndex();
    const bool markers = options == 1 || options == 2;
    const bool lines = options == 0 || options == 2;
    // The first three ticked boxes, their choices naming the axes; none (and a message) when
    // fewer are ticked.
    auto takeThree = [this](const std::vector<QCheckBox*>& boxes, const auto& choices) {
        std::vector<bool> checked;
        for (QCheckBox* b : boxes)
            checked.push_back(b->isChecked());
        std::vector<int> taken = explore::FirstThreeChecked(checked);
        if (taken.size() < 3) {
            ui::messageBox(kLessThanThree, QStringLiteral("Error"), ui::btnOk, ui::Icon::Error);
            return std::vector<int>();
        }
        feature_space->SetAxisNames(QLatin1String(choices[size_t(taken[0])].axis),
                                    QLatin1String(choices[size_t(taken[1])].axis),
                                    QLatin1String(choices[size_t(taken[2])].axis));
        return taken;
    };

    if (DrawAll->isDown()) {
        const std::vector<int> taken =
            takeThree(frame_feature_boxes, explore::FrameFeatureChoices());
        if (taken.empty())
            return;
        const float* v[3] = {FrameFeatureValues(sound, taken[0]),
                             FrameFeatureValues(sound, taken[1]),
                             FrameFeatureValues(sound, taken[2])};
        // Frames s .. s + n - 1, within the frames the sound has.
        const int frames = sound == 1 ? frames1 : frames2;
        const int first = std::max(s, 0);
        const int last = std::min(s + n, frames + 1);
        auto value = [&](int k, int f) -> double { return v[k] ? v[k][f] : 0.0; };
        for (int f = first; f < last; ++f) {
            const double x = value(0, f), y = value(1, f), z = value(2, f);
            if (markers)
                feature_space->MarkAt(x, y, z, mark);
            // The first point of this Draw is a MoveTo, so each Draw starts its own polyline
            // rather than joining the previous one.
            if (lines) {
                if (f == first)
                    feature_space->MoveTo(x, y, z);
                else
                    feature_space->DrawTo(x, y, z);
            }
        }
    } else {
        // The mean-values path needs an outlined interval for the chosen sound; otherwise it shows
        // a message and draws nothing.
        if (!(sound == 1 ? outlined1 : outlined2)) {
            ui::messageBox(QStringLiteral("Please Outline a sound and try again"),
                           QStringLiteral("Feature space"), ui::btnOk);
            return;
        }
        const std::vector<int> taken =
            takeThree(interval_measure_boxes, explore::IntervalMeasureChoices());
        if (taken.empty())
            return;
        // A measure's value is its statistics label's; those no part computes are 0.
        auto measure = [&](int m) -> double {
            const QString name = explore::IntervalMeasureLabel(m, sound);
            if (name.isEmpty())
                return 0;
            if (auto* number = findChild<NumLabel*>(name))
                return number->value();
            if (auto* label = findChild<QLabel*>(name))
                return platform::parseReal(label->text());
            return 0;
        };
        const auto p = explore::MeanValuesPoint(measure(taken[0]), measure(taken[1]),
                                                measure(taken[2]));
        if (markers)
            feature_space->MarkAt(p[0], p[1], p[2], mark);
        // There is no MoveTo here, so each mean point is joined by a line to the point the chart
        // last drew to, linking successive Draws.
        if (lines)
            feature_space->DrawTo(p[0], p[1], p[2]);
    }
    feature_space->show();
    feature_space->MakeVisible();
}

// Restores the choices that DrawBClick hid, showing the box that matches DrawAll's state. Each of
// the two passes clears the chart and turns its first view angle 5 up and then 5 back, so the
// angles end where they began.
void TForm1::ClearBClick()
{
    ChoiseBox->show();
    if (DrawAll->isDown())
        featuresBox1->show();
    else
        featuresBox2->show();
    for (int k = 0; k < 2; ++k) {
        feature_space->Clear();
        feature_space->SetViewAngles(feature_space->ViewAngle(0) + 5, feature_space->ViewAngle(1),
                                     feature_space->ViewAngle(2));
        feature_space->SetViewAngles(feature_space->ViewAngle(0) - 5, feature_space->ViewAngle(1),
                                     feature_space->ViewAngle(2));
        feature_space->MakeVisible();
    }
}

void TForm1::printBClick() {}

// The dialog opens in SaveGraph_folder. A cancelled dialog, which returns an empty name, writes
// nothing; a failed write shows a message. The beep sounds in every case, cancel included.
void TForm1::BitBtn1Click()
{
    const QString file = ui::getSaveFileName(QStringLiteral("choose a name for 3D features image"),
                                             SaveGraph_folder,
                                             QStringLiteral("Bitmap (*.bmp);;All files (*)"));
    if (!file.isEmpty()) {
        if (!feature_space->SaveImage(file))
            ui::showMessage(QStringLiteral("The image could not be written to ") + file);
    }
    QApplication::beep();
}
