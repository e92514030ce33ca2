// Paging a long sound: the ">>" and "<<" buttons, the preview strip's cursor (a click on the
// strip, a drag of the cursor), the switch between "Entire sound" and "Page by page", the page
// change of the window, and the readout under the pointer over a sound image.
#include "explore/ui/exploration.h"

#include "engine/ui/image_control.h"
#include "explore/paging.h"
#include "platform/ui/builders.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"
#include "platform/ui/waitcursor.h"
#include "processing/option.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <cstdlib>
#include <functional>

namespace {

// The strip pixel above a point of the time scale under the strip (picture pixels of the
// scale): the scale spans the strip's columns.
int StripPixelOfScale(const SoundControls& c, int x)
{
    const TImageControl& scale = *c.preview_scale;
    const int pw = scale.Picture().width();
    if (pw > 0 && scale.Stretch())
        x = static_cast<int>(static_cast<int64_t>(x) * scale.width() / pw);
    return x + scale.x() - c.preview_sono->x();
}

// Hands a widget's pointer presses, moves and releases to the window.
class PointerFilter : public QObject {
public:
    using Handler = std::function<void(QMouseEvent*)>;
    PointerFilter(QWidget* target, Handler down, Handler move, Handler up)
        : QObject(target), down_(std::move(down)), move_(std::move(move)), up_(std::move(up))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
            case QEvent::MouseButtonPress: down_(static_cast<QMouseEvent*>(event)); return true;
            case QEvent::MouseMove: move_(static_cast<QMouseEvent*>(event)); return true;
            case QEvent::MouseButtonRelease: up_(static_cast<QMouseEvent*>(event)); return true;
            default: return false;
        }
    }

private:
    Handler down_, move_, up_;
};

QLabel* Caption(QWidget* parent, const QString& text, int x, int y, int w)
{
    auto* l = ui::Label(parent, nullptr, text, {x, y, w, 18});
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace

// ---------------------------------------------------------------- building

void TForm1::BuildPagingControls()
{
    for (int n : {1, 2}) {
        SoundControls& c = n == 1 ? s1 : s2;
        PagingControls& p = n == 1 ? paging1 : paging2;
        QWidget* body = c.scroll->parentWidget();
        const QRect box = c.scroll->geometry();
        p.goBackDisplay = ui::Button(body, n == 1 ? "goBackDisplay" : "goBackDisplay2",
                                     QStringLiteral("<<"), {box.x() + 6, box.y() + 70, 40, 32});
        p.advanceDisplay =
            ui::Button(body, n == 1 ? "advanceDisplay" : "advanceDisplay2", QStringLiteral(">>"),
                       {box.x() + 1000 - 46, box.y() + 70, 40, 32});
        for (QPushButton* b : {p.goBackDisplay, p.advanceDisplay}) {
            b->hide();
            b->raise();
        }
        connect(p.advanceDisplay, &QPushButton::clicked, this,
                [this, b = p.advanceDisplay] { advanceDisplayClick(b); });
        connect(p.goBackDisplay, &QPushButton::clicked, this,
                [this, b = p.goBackDisplay] { goBackDisplayClick(b); });

        // The line that follows a drag over the image.
        p.drag_cursor = ui::Named(new QFrame(c.image), n == 1 ? "drag_cursor" : "drag_cursor2",
                                  {0, 0, 1, 250});
        p.drag_cursor->setStyleSheet(QStringLiteral("background: red;"));
        p.drag_cursor->setAttribute(Qt::WA_TransparentForMouseEvents);
        p.drag_cursor->hide();

        // The cursor over the strip takes the pointer: it can be dragged along the strip.
        c.preview_cursor->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        c.preview_cursor->setCursor(Qt::SizeHorCursor);
        c.preview_cursor->raise();
        new PointerFilter(
            c.preview_cursor,
            [this, n](QMouseEvent* e) { preview_cursorMouseDown(n, e->position().toPoint().x()); },
            [this, n](QMouseEvent* e) {
                if (e->buttons() & Qt::LeftButton)
                    preview_cursorMouseMove(n, e->position().toPoint().x());
            },
            [this, n](QMouseEvent*) { preview_cursorMouseUp(n); });
        connect(c.preview_sono, &TImageControl::mouseDown, this,
                [this, n](Qt::MouseButton, Qt::KeyboardModifiers, int x, int) {
                    preview_sonoMouseDown(n, x);
                });
        connect(c.preview_sono, &TImageControl::mouseUp, this,
                [this, n, strip = c.preview_sono](Qt::MouseButton, Qt::KeyboardModifiers, int x,
                                                  int) { preview_sonoMouseUp(strip, x); });
        // A label under the strip stands for the time above it: a click on its text opens
        // that page as a click on the strip does.
        connect(c.preview_scale, &TImageControl::mouseDown, this,
                [this, n](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int) {
                    if (button != Qt::LeftButton)
                        return;
                    SoundControls& sc = S(n).c;
                    sc.preview_cursor->move(sc.preview_sono->x() + StripPixelOfScale(sc, x),
                                            sc.preview_cursor->y());
                });
        connect(c.preview_scale, &TImageControl::mouseUp, this,
                [this, n](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int) {
                    if (button == Qt::LeftButton)
                        JumpToStripPixel(n, StripPixelOfScale(S(n).c, x));
                });

        BuildReadout(n);
        BindPointerReadout(c.image);
        BindPointerReadout(c.preview_sono, false);
    }
    connect(display, &ui::PageControl::changed, this, [this](int) { displayChange(); });
}

void TForm1::BuildReadout(int n)
{
    // Time, frequency and the eleven features under the pointer.
    SoundControls& c = n == 1 ? s1 : s2;
    PagingControls& p = n == 1 ? paging1 : paging2;
    QWidget* body = c.scroll->parentWidget();
    struct Field {
        const char* caption;
        const char* name1;
        const char* name2;
        int decimals;
        NumLabel** label;
    };
    Field fields[13] = {
        {"ms", "timeL", "time2L", 1, &p.timeL},
        {"Hz", "frequencyL", "frequency2L", 0, &p.frequencyL},
        {"Amp", "AmplitudeL", "Amplitude2L", 1, &p.AmplitudeL},
        {"Pitch", "pitchL", "pitch2L", 0, &p.pitchL},
        {"MeanFr", "PeakFreqL", "PeakFreq2L", 0, &p.PeakFreqL},
        {"Princ", "Principal_frN1", "Principal_frN2", 0, &p.Principal_frN},
        {"Good", "PgoodL", "PgoodL2", 1, &p.PgoodL},
        {"FM", "modulationL", "modulation2L", 1, &p.modulationL},
        {"AM", "AML", "AM2L", 3, &p.AML},
        {"Ent", "entropyL", "entropy2L", 2, &p.entropyL},
        {"Cont t", "continuity_tN1", "continuity_tN2", 2, &p.continuity_tN},
        {"Cont f", "continuity_fN1", "continuity_fN2", 0, &p.continuity_fN},
        {"Slope", "slopeN1", "slopeN2", 2, &p.slopeN},
    };
    // A column right of the gain slider, beside the image.
    const int x = c.contrast->geometry().x();
    int y = c.contrast->geometry().bottom() + 4;
    for (Field& f : fields) {
        Caption(body, QLatin1String(f.caption), x - 4, y, 44);
        *f.label = ui::Number(body, n == 1 ? f.name1 : f.name2, 0, f.decimals, {x + 40, y, 48, 18});
        y += 21;
    }
}

void TForm1::BindPointerReadout(TImageControl* control, bool reads_frames)
{
    if (reads_frames)
        readout_images_.insert(control);
    connect(control, &TImageControl::mouseMove, this,
            [this, control](Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x, int y) {
                Image2MouseMove(control, buttons, x, y);
            });
}

// ---------------------------------------------------------------- the strip's cursor

void TForm1::PlaceStripCursor(int n)
{
    Sound s = S(n);
    SoundControls& c = s.c;
    const int w = c.preview_sono->width();
    explore::StripCursor cursor;
    if (s.pagination && s.frame_count > 0) {
        cursor = explore::PageCursor(s.page_start, w, s.frame_count);
    } else {
        cursor.left = 0;
        cursor.width = std::max(w, explore::kMinCursorWidth);
    }
    c.preview_cursor->setGeometry(c.preview_sono->x() + cursor.left, c.preview_sono->y(),
                                  cursor.width, c.preview_sono->height());
}

int TForm1::StripPixelOfPicture(int n, int x) const
{
    // Pointer positions on the strip come in the picture's pixels; the cursor lives in the
    // control's.
    const TImageControl* strip = (n == 2 ? s2 : s1).preview_sono;
    const int pw = strip->Picture().width();
    if (pw <= 0 || !strip->Stretch())
        return x;
    return static_cast<int>(static_cast<int64_t>(x) * strip->width() / pw);
}

void TForm1::preview_sonoMouseDown(int n, int x)
{
    // The cursor of the sound whose page is showing moves to the pointer.
    const int sound = display->currentPage() == Song1 ? 1 : n;
    SoundControls& c = S(sound).c;
    c.preview_cursor->move(c.preview_sono->x() + StripPixelOfPicture(n, x), c.preview_cursor->y());
}

void TForm1::preview_sonoMouseUp(QObject* sender, int x)
{
    const int n = sender == s1.preview_sono || display->currentPage() == Song1 ? 1 : 2;
    const int strip_sound = sender == s2.preview_sono ? 2 : 1;
    const int pixel = sender == this ? x : StripPixelOfPicture(strip_sound, x);
    JumpToStripPixel(n, pixel);
}

void TForm1::preview_cursorMouseDown(int n, int x)
{
    PagingControls& p = n == 1 ? paging1 : paging2;
    p.cursor_grab = x;
    p.cursor_dragging = true;
    p.cursor_moved = false;
}

void TForm1::preview_cursorMouseMove(int n, int x)
{
    PagingControls& p = n == 1 ? paging1 : paging2;
    if (!p.cursor_dragging)
        return;
    // The cursor follows once the pointer has gone as far as a drag takes; a shorter move is
    // part of a click.
    if (!p.cursor_moved && std::abs(x - p.cursor_grab) < QApplication::startDragDistance())
        return;
    p.cursor_moved = true;
    SoundControls& c = S(n).c;
    const int origin = c.preview_sono->x();
    const int left = std::clamp(c.preview_cursor->x() + x - p.cursor_grab, origin,
                                origin + c.preview_sono->width() - 1);
    c.preview_cursor->move(left, c.preview_cursor->y());
}

void TForm1::preview_cursorMouseUp(int n)
{
    PagingControls& p = n == 1 ? paging1 : paging2;
    if (!p.cursor_dragging)
        return;
    p.cursor_dragging = false;
    SoundControls& c = S(n).c;
    const int left = c.preview_cursor->x() - c.preview_sono->x();
    // A click on the cursor is a click on the strip it frames: the page starts at the pixel
    // clicked, as beside the cursor. (Before, it opened the page shown again: on a sound of a
    // few seconds the cursor covers the next time label, and a click on it did nothing.)
    if (!p.cursor_moved) {
        preview_sonoMouseUp(this, left + p.cursor_grab);
        return;
    }
    // A drag: as a release on the strip where the cursor's left edge stands.
    preview_sonoMouseUp(this, left);
}

// ---------------------------------------------------------------- page moves

int TForm1::PageOffset(int sound) const
{
    // A page's first frame is 1000 frames before the frame after it.
    const bool paged = sound == 1 ? pagination1 : pagination2;
    const int page_start = sound == 1 ? page_start1 : page_start2;
    return paged ? std::max(page_start - explore::kPageFrames, 0) : 0;
}

void TForm1::AfterPageLoad(int n, bool mark_frames)
{
    Sound s = S(n);
    if (option && option->show_feature_curve) {
        if (mark_frames) {
            MarkSoundFrames(0, explore::kPageFrames, n - 1);
            DrawSoundImage(n);
        }
        DrawTimeLabels(n);
    } else {
        if (option && option->seg_active.sec_segmentation) {
            s.secondary_request = true;
            entropyTbChange(this);
        }
        s.resegment_request = true;
        derivTBChange(this);
    }
    // The page fills the image box: one column per frame, the height the layout gives; on
    // "fit screen" it is then squeezed into the view.
    TImageControl& image = *s.c.image;
    image.SetAutoSize(true);
    image.SetStretch(false);
    image.SetAutoSize(false);
    if (!s.preview_toggle)
        image.resize(image.width(), 175);
    image.SetStretch(true);
    FollowViewChoice(n);
}

bool TForm1::LoadPage(int n)
{
    Sound s = S(n);
    target_sound1 = n == 1;
    if (s.path.isEmpty())
        return false;
    ui::WaitCursor wait;
    return n == 1 ? LoadSound1Page(sound1_path, 1, page_start1) : LoadSound2(sound2_path, 1);
}

void TForm1::advanceDisplayClick(QObject* sender)
{
    const int n = sender == paging2.advanceDisplay ? 2 : 1;
    Sound s = S(n);
    page_forward = true;
    if (!s.pagination || !LoadPage(n))
        return;
    PlaceStripCursor(n);
    AfterPageLoad(n, true);
    if (!s.page_next)
        (n == 1 ? paging1 : paging2).advanceDisplay->hide();
}

void TForm1::goBackDisplayClick(QObject* sender)
{
    const int n = sender == paging2.goBackDisplay ? 2 : 1;
    Sound s = S(n);
    page_forward = true;
    if (!s.pagination)
        return;
    // The page that ends 1000 frames before the one shown: the load starts 2000 back.
    const int kept_start = s.page_start;
    const int kept_pos = s.page_pos;
    s.page_start = explore::PageBackStart(s.page_start);
    if (!LoadPage(n)) {
        s.page_start = kept_start;
        s.page_pos = kept_pos;
        return;
    }
    s.page_pos = explore::PageBackCounter(s.page_pos);
    s.page_back = s.page_start > explore::kPageFrames;
    DrawTimeLabels(n);
    PlaceStripCursor(n);
    AfterPageLoad(n, true);
    if (!s.page_back)
        (n == 1 ? paging1 : paging2).goBackDisplay->hide();
}

void TForm1::JumpToStripPixel(int n, int x)
{
    Sound s = S(n);
    if (!s.pagination || s.path.isEmpty())
        return;
    // The page starts at the frame under the pointer; a page past the file's end starts where
    // the file's last page does.
    const explore::StripJump jump =
        explore::JumpToPixel(x, s.c.preview_sono->width(), s.frame_count);
    const int kept_start = s.page_start;
    const int kept_pos = s.page_pos;
    s.page_start = std::min(jump.frame, std::max(s.frame_count - explore::kPageFrames, 0));
    s.page_pos = s.page_start / explore::kPageFrames;
    page_forward = true;
    if (!LoadPage(n)) {
        s.page_start = kept_start;
        s.page_pos = kept_pos;
        PlaceStripCursor(n);
        return;
    }
    s.page_pos = std::max(s.page_pos - 1, 1);
    s.page_back = s.page_start > explore::kPageFrames;
    PlaceStripCursor(n);
    AfterPageLoad(n, false);
}

// ---------------------------------------------------------------- display mode

void TForm1::paginationClick(QObject* sender)
{
    const int n = sender == s2.pagination ? 2 : 1;
    // The click raised when an opening sets the radio is not the user's.
    if (paging_changed) {
        paging_changed = false;
        return;
    }
    if (batch_running)
        return;
    Sound s = S(n);
    const bool paged = s.c.pagination->itemIndex() == 1;
    s.pagination = paged;
    s.page_back = paged;
    s.page_next = paged;
    if (n == 1 && option)
        option->pagination1 = paged;
    if (n == 2 && option)
        option->pagination2 = paged;
    if (!s.path.isEmpty()) {
        ui::WaitCursor wait;
        // Paging starts again at the file's first page.
        s.page_start = 0;
        s.page_pos = 0;
        page_forward = true;
        const bool loaded = n == 1 ? (paged ? LoadSound1Page(sound1_path, 1, page_start1)
                                            : LoadSound1(sound1_path, 1))
                                   : LoadSound2(sound2_path, 1);
        if (loaded) {
            ShowAnalysisLabels(n);
            s.resegment_request = true;
            target_sound1 = n == 1;
            derivTBChange(this);
        }
    }
    ShowPagingLayout(n);
    PlaceStripCursor(n);
    // The pointer offers the page buttons again where they apply.
    PagingControls& p = n == 1 ? paging1 : paging2;
    p.advanceDisplay->hide();
    p.goBackDisplay->hide();
}

// ---------------------------------------------------------------- the window's pages

void TForm1::displayChange()
{
    if (display->currentPage() == Song2) {
        target_sound1 = false;
        if (!sound2_loaded)
            new2BClick();
    }
}

// ---------------------------------------------------------------- the pointer readout

void TForm1::Image2MouseMove(QObject* sender, Qt::MouseButtons buttons, int x, int y)
{
    // The moved-over control chooses the sound: sound 1's image and strip sound 1, anything
    // else sound 2.
    dragging = false;
    const bool over1 = sender == s1.image || sender == s1.preview_sono;
    const int n = over1 ? 1 : 2;
    Sound s = S(n);
    PagingControls& p = n == 1 ? paging1 : paging2;
    const bool over_image = readout_images_.contains(sender);

    const int outline = sender == s1.image ? outline_state1 : sender == s2.image ? outline_state2 : 0;
    const int click_x = n == 1 ? click_x1 : click_x2;
    if ((buttons & Qt::LeftButton) && outline == 1 && x > click_x + 1) {
        TImageControl* image = s.c.image;
        const int pw = std::max(image->Picture().width(), 1);
        const int cx = static_cast<int>(static_cast<int64_t>(x) * image->width() / pw);
        p.drag_cursor->setGeometry(cx, 0, 1, image->height());
        p.drag_cursor->show();
        p.drag_cursor->raise();
        dragging = true;
        if (s.c.features_display->currentIndex() < 2)
            s.c.features_display->setCurrentIndex(2);
    }
    if (!sound1_loaded || !over_image)
        return;
    // The readout is of a sound shown unscaled.
    int r = 0;
    if (sender == s1.image && s1.stretch->itemIndex() == 1)
        r = 1;
    else if (s2.stretch->itemIndex() == 1)
        r = 2;
    if (r == 0)
        return;
    ShowReadout(r, x, y);
}

void TForm1::ShowReadout(int n, int x, int y)
{
    Sound s = S(n);
    PagingControls& p = n == 1 ? paging1 : paging2;
    try {
        const bool paged = s.pagination;
        p.goBackDisplay->setVisible(explore::OffersPageBack(x, paged, s.page_back, s.page_start));
        p.advanceDisplay->setVisible(explore::OffersPageNext(x, paged, s.page_next));

        const double adv = s.c.advanceTb->value();
        if (paged) {
            p.timeL->setValue(x * adv + adv * (s.page_start - explore::kPageFrames));
            s.c.preview_button->show();
        } else {
            p.timeL->setValue(x * adv);
            s.c.preview_button->hide();
        }
        double hz = (250.0 - y) * s.calc.sampling_rate / 1024.0;
        if (option && option->freq_range_high)
            hz *= 2;
        if (option && option->freq_range_low)
            hz /= 2;
        p.frequencyL->setValue(hz);

        // Only frames the sound (or its page) holds are read.
        const int n_frames = s.frames;
        const FeatureRefs& f = s.features;
        const auto held = [&](const std::vector<float>& v) {
            return x < static_cast<int>(v.size());
        };
        if (x > 5 && x < n_frames - 5 && f.entropy && held(s.calc.entropy) && held(s.calc.DAS)
            && held(s.calc.principal_frequency) && held(s.calc.continuity_f)
            && held(s.calc.continuity_t) && held(s.calc.goodness) && held(s.calc.amplitude)
            && held(s.calc.pitch) && held(s.calc.mean_frequency) && held(s.calc.am)
            && held(s.calc.FM)) {
            const double bin = s.calc.bin_width;
            p.entropyL->setValue(f.entropy[x]);
            p.modulationL->setValue(f.FM[x]);
            p.AML->setValue(f.am[x]);
            p.PeakFreqL->setValue(f.mean_frequency[x]);
            p.pitchL->setValue(f.pitch[x]);
            p.AmplitudeL->setValue(f.amplitude[x]);
            p.PgoodL->setValue(f.goodness[x]);
            p.Principal_frN->setValue(f.principal_frequency[x] * bin);
            p.continuity_tN->setValue(f.continuity_t[x]);
            p.continuity_fN->setValue(f.continuity_f[x] * bin);
            if (f.DAS[x] > -999)
                p.slopeN->setValue(f.DAS[x]);
        }
    } catch (const std::exception&) {
        CountError();
    }
}
