// The Viewer page: a long sound file paged as five strips of the spectral derivatives, by an
// engine and a reader of the viewer's own, forward and back, redrawn for a new gain, advance or
// frequency range.
#include "explore/ui/exploration.h"

#include "engine/ui/image_control.h"
#include "processing/option.h"
#include "platform/dialogs.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/windowfit.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

// The viewer's step under the parameters in force now, then its buttons and page number.
void ViewerStep(TForm1& w, void (explore::ViewerPager::*step)())
{
    // The step runs under a fresh snapshot of the options when there are options; otherwise the
    // scanner keeps its last parameters.
    if (option)
        w.viewer_scanner->SetParameters(option->Snapshot());
    ((*w.viewer).*step)();
    w.ShowViewerState();
}

}  // namespace

void TForm1::BuildViewerControls()
{
    // The page body is held at 1216 by 600 at least, room for the strips on the left and the
    // control column at x = 1014.
    QWidget* body = ui::PageBody(Viewer);
    body->setMinimumSize(1216, 600);
    const int x = 1014;
    open_viewer = ui::Button(body, "open_viewer", QStringLiteral("Open Sound"), {x, 8, 96, 28});
    backwards = ui::Button(body, "backwards", QStringLiteral("back"), {x, 42, 60, 26});
    forward = ui::Button(body, "forward", QStringLiteral("forward"), {x + 64, 42, 70, 26});
    ui::Label(body, nullptr, QStringLiteral("page"), {x, 74, 40, 20});
    page = ui::Label(body, "page", QStringLiteral("1"), {x + 44, 74, 60, 20});
    ui::Label(body, nullptr, QStringLiteral("gain"), {x, 100, 40, 18});
    // Gain runs from -200 to 100 and starts at -100; gain3Change turns the position into the
    // engine's gain.
    gain3 = ui::Slider(body, "gain3", -200, 100, -100, Qt::Vertical);
    gain3->setGeometry(x, 120, 24, 200);
    gain3->setToolTip(QStringLiteral("display gain"));
    ui::Label(body, nullptr, QStringLiteral("Advance window"), {x + 34, 120, 160, 18});
    advance_viewer = ui::Slider(body, "advance_viewer", 10, 500, 44);
    advance_viewer->setGeometry(x + 34, 138, 120, 20);
    advance_viewerTb = ui::Number(body, "advance_viewerTb", 1.0, 2, {x + 158, 138, 44, 20});
    // Narrower than a number label's usual width: it ends with the page.
    advance_viewerTb->setMinimumWidth(0);
    advance_viewerTb->resize(44, 20);
    ui::Label(body, nullptr, QStringLiteral("Frequency range"), {x + 34, 166, 160, 18});
    // Three frequency ranges, 1 to 3, starting at 2; a page step of 1 moves one range per click.
    viewer_range = ui::Slider(body, "viewer_range", 1, 3, 2);
    viewer_range->setGeometry(x + 34, 184, 120, 20);
    viewer_range->setPageStep(1);
    viewer_freq = ui::Number(body, "viewer_freq", 11025, 0, {x + 34, 206, 80, 20});
    ui::Label(body, nullptr, QStringLiteral("Hz"), {x + 118, 206, 30, 20});
    // Both page buttons stay off until ShowViewerState sets them from the pager after a file
    // opens.
    backwards->setEnabled(false);
    forward->setEnabled(false);

    // The scanner gets copies of the five strip pointers as they are now, so viewer_images must
    // already hold the images when this runs.
    viewer_scanner = std::make_unique<explore::EngineViewerScanner>();
    for (size_t i = 0; i < viewer_images.size(); ++i)
        viewer_scanner->strips[i] = viewer_images[i];
    viewer_scanner->clear_strips = [this] {
        // A rectangle over each strip in its brush, as high as the sound-1 image.
        for (TImageControl* image : viewer_images) {
            image->SetBrushColor(Qt::white);
            image->SetPenColor(Qt::white);
            // Every strip is blanked to the first strip's width and sound 1's image height.
            image->Rectangle(0, 0, viewer_images[0]->width(), s1.image->height());
        }
    };
    // The pager is built on the scanner and keeps using it, so the scanner has to exist first.
    viewer = std::make_unique<explore::ViewerPager>(*viewer_scanner);

    connect(open_viewer, &QPushButton::clicked, this, [this] { open_viewerClick(); });
    connect(forward, &QPushButton::clicked, this, [this] { forwardClick(); });
    connect(backwards, &QPushButton::clicked, this, [this] { backwardsClick(); });
    connect(gain3, &QSlider::valueChanged, this, [this] { gain3Change(); });
    connect(advance_viewer, &QSlider::valueChanged, this, [this] { advance_viewerChange(); });
    connect(viewer_range, &QSlider::valueChanged, this, [this] { viewer_rangeChange(); });
}

void TForm1::ShowViewerState()
{
    forward->setEnabled(viewer->forward_enabled());
    backwards->setEnabled(viewer->back_enabled());
    page->setText(QString::number(viewer->page()));
}

void TForm1::open_viewerClick()
{
    if (!option)
        return;
    if (!dialog)
        FormShow();
    // The pager is prepared and the current gain applied before the dialog opens, so a cancelled
    // dialog still leaves the viewer reset.
    viewer->Prepare();
    viewer_scanner->Engine().viewer_gain = static_cast<float>(gain3->value() * -1e-8);
    ShowViewerState();

    // The dialog as for sound 1; what it leaves of sound 1's choices stays as it was.
    Topen_sound& d = *dialog;
    // Sound 1's opening flag, pagination and file name are saved, the dialog is forced into
    // sound-1 mode, and then all three are put back; only the chosen file is kept for the viewer.
    const bool opening_sound1 = option->opening_sound1;
    const bool paging1 = option->pagination1;
    const QString sound1_file = d.sound1_file;
    option->opening_sound1 = true;
    const int result = ui::execModal(&d);
    const QString file = d.sound1_file;
    d.sound1_file = sound1_file;
    option->opening_sound1 = opening_sound1;
    option->pagination1 = paging1;
    // A cancel or an empty name ends here, with the viewer left as Prepare made it.
    if (result != ui::mrOk || file.isEmpty())
        return;

    // Parameters and the stereo channel must be in place before Open reads the file.
    viewer_scanner->SetParameters(option->Snapshot());
    viewer_scanner->stereo_channel = option->channel.itemIndex();
    // On failure, the buttons and page number still follow the pager, and the scanner's reason, if
    // any, goes on a second line of the message.
    if (!viewer->Open(file)) {
        ShowViewerState();
        const QString why = viewer_scanner->OpenError();
        ui::showMessage(QStringLiteral("Error: could not open wave file")
                        + (why.isEmpty() ? QString() : QLatin1Char('\n') + why));
        return;
    }
    ShowViewerState();
}

void TForm1::forwardClick()
{
    if (viewer_loaded())
        ViewerStep(*this, &explore::ViewerPager::Forward);
}

void TForm1::backwardsClick()
{
    ViewerStep(*this, &explore::ViewerPager::Back);
}

void TForm1::gain3Change()
{
    // The slider's default -100 gives 1e-6; a positive position gives a negative gain.
    viewer_scanner->Engine().viewer_gain = static_cast<float>(gain3->value() * -1e-8);
    if (viewer_loaded())
        ViewerStep(*this, &explore::ViewerPager::RedrawSamePage);
}

void TForm1::advance_viewerChange()
{
    // The advance goes through sound 1's slider, and the viewer's number copies sound 1's label,
    // so both pages share one advance; the page is then redrawn as a new page.
    s1.advance->setValue(advance_viewer->value());
    advance_viewerTb->setValue(s1.advanceTb->value());
    if (viewer_loaded())
        ViewerStep(*this, &explore::ViewerPager::RedrawAsNewPage);
}

void TForm1::viewer_rangeChange()
{
    // Like the advance, the range is set on sound 1's slider, and the shown frequency is read back
    // from sound 1's label.
    s1.frequency_range->setValue(viewer_range->value());
    viewer_freq->setValue(s1.frequency_range_val->value());
    if (viewer_loaded())
        ViewerStep(*this, &explore::ViewerPager::RedrawAsNewPage);
}
