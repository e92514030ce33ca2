/*
 * Checks that the segmentation panel's controls stand whole, and drives its three check boxes by
 * real clicks. ControlsWhole walks every shown child of a panel and gathers each fault into one
 * assertion message: a control smaller than its least size, a narrow horizontal slider, or
 * siblings lying over one another. WalkSegmentationBoxes clicks one box per step in Gray code
 * order, lets events settle, expects the clicked box to flip, and hands the caller's check a
 * description of the boxes then ticked.
 */
#include "support/segmentation_walk.h"

#include "support/left_click.h"

#include "processing/ui/segmentationframe.h"
#include "support/windowfit.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStringList>

namespace windowfit {

namespace {

// Names a widget for a fault message: its object name, else a button's quoted text or the class
// name, followed by the parent's name when the parent has one.
QString Described(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty()) {
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            name = QLatin1Char('"') + b->text() + QLatin1Char('"');
        else
            name = QString::fromLatin1(w->metaObject()->className());
        if (w->parentWidget() && !w->parentWidget()->objectName().isEmpty())
            name += QStringLiteral(" in ") + w->parentWidget()->objectName();
    }
    return name;
}

// A press and release of the left button in the middle of a check box's square.
void ClickOn(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    // The indicator square comes from the style, so the click lands where a user would click
    // rather than on the text.
    const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    LeftClickAt(box, QPointF(square.center()));
}

}  // namespace

::testing::AssertionResult ControlsWhole(QWidget* panel)
{
    QStringList faults;
    if (!panel->isVisible())
        return ::testing::AssertionFailure() << panel->objectName().toStdString() << " not shown";
    // The visible region falls short of the full rect whenever any part is clipped by the window
    // or covered.
    if (panel->visibleRegion() != QRegion(panel->rect()))
        faults << QStringLiteral("the panel (%1x%2) is not wholly in view")
                      .arg(panel->width())
                      .arg(panel->height());
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow())
            continue;
        const QSize least = w->minimumSizeHint();
        // An invalid size hint means the widget asks for no least size, so it is not checked.
        if (least.isValid() && (w->width() < least.width() || w->height() < least.height()))
            faults << QStringLiteral("%1 is %2x%3, needs %4x%5")
                          .arg(Described(w))
                          .arg(w->width())
                          .arg(w->height())
                          .arg(least.width())
                          .arg(least.height());
        if (auto* slider = qobject_cast<QSlider*>(w);
            slider && slider->orientation() == Qt::Horizontal && slider->width() < kUsableSlider)
            faults << QStringLiteral("slider %1 is %2 px wide").arg(Described(w)).arg(w->width());
        // Controls side by side in one container lie over none of the others.
        if (w->parentWidget() == panel || w->parentWidget()->parentWidget() == panel)
            for (QWidget* other : w->parentWidget()->findChildren<QWidget*>(
                     Qt::FindDirectChildrenOnly)) {
                // Comparing pointers with <= takes each pair once and skips the widget itself, so
                // each overlap is reported once.
                if (other <= w || !other->isVisible() || other->isWindow())
                    continue;
                if (other->geometry().intersects(w->geometry()))
                    faults << QStringLiteral("%1 lies over %2").arg(Described(w), Described(other));
            }
    }
    if (!faults.isEmpty())
        return ::testing::AssertionFailure() << panel->objectName().toStdString() << ":\n  "
                                             << faults.join(QStringLiteral("\n  ")).toStdString();
    return ::testing::AssertionSuccess();
}

void WalkSegmentationBoxes(TFrame1& panel, const std::function<void(const std::string&)>& check)
{
    QCheckBox* const boxes[3] = {panel.smoothGraphCB, panel.adaptThreshCB,
                                 panel.secondaryFeatureCB};
    // A Gray code: each step changes one box, and the eight steps bring the boxes back.
    for (int step = 1; step <= 8; ++step) {
        // Steps 1 to 8 change boxes 0,1,0,2,0,1,0,2: odd steps box 0, steps 2 and 6 box 1, steps 4
        // and 8 box 2; each box is clicked an even number of times, so all end as they began.
        const int changed = step % 2 != 0 ? 0 : (step % 4 != 0 ? 1 : 2);
        QCheckBox* box = boxes[changed];
        const bool was = box->isChecked();
        ClickOn(box);
        // Lets the click's events and any layout change run before the state is read.
        Settle();
        EXPECT_NE(box->isChecked(), was) << box->text().toStdString() << " did not change";
        QStringList ticked;
        for (QCheckBox* b : boxes)
            if (b->isChecked())
                ticked << b->text();
        check(ticked.isEmpty() ? std::string("no box ticked")
                               : ("ticked: " + ticked.join(QStringLiteral(", "))).toStdString());
    }
}

}  // namespace windowfit
