// The platform's chart pieces offscreen: the 3-D scatter, the surface plot, the selection track
// bar and the colour dialog through the dialog layer.
#include "platform/dialogs.h"
#include "platform/ui/charts/scatter3d.h"
#include "platform/ui/charts/surfaceplot.h"
#include "platform/ui/colordialog.h"
#include "platform/ui/selectiontrackbar.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Two marks plus the MoveTo and DrawTo calls count as four items (2 + 1 + 1), and the chart is
// drawn straight-on with no bound box, so the pixels under the projected points show the marks'
// own colours.
TEST(Scatter3D, DrawsMarksLinesAndRemovesTheOldest)
{
    TScatter3D c;
    c.resize(300, 300);
    c.SetBoundBox(TScatter3D::BoundBox::None);
    c.SetViewAngles(0, 0, 0);
    c.SetDataColor(qRgb(255, 0, 0));
    c.MarkAt(0, 0, 0, 26);
    c.SetDataColor(qRgb(0, 0, 255));
    c.MarkAt(10, 10, 10, 26);
    c.MoveTo(0, 10, 0);
    c.DrawTo(10, 0, 0);
    EXPECT_EQ(c.ItemCount(), 4);
    const QImage img = c.Render(QSize(300, 300));
    const QPointF red = c.Project(0, 0, 0, QSize(300, 300));
    const QPointF blue = c.Project(10, 10, 10, QSize(300, 300));
    // Project maps a data point to the pixel where Render places it, for the same size, so each
    // mark's colour is read back at its own projected point.
    EXPECT_EQ(img.pixel(red.toPoint()), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(blue.toPoint()), qRgb(0, 0, 255));
    // Seen from the front, the low corner lies lower left of the high one.
    EXPECT_LT(red.x(), blue.x());
    EXPECT_GT(red.y(), blue.y());

    // RemoveFirst drops the oldest item, the red mark at the origin, so the count falls from 4 to
    // 3.
    c.RemoveFirst();
    EXPECT_EQ(c.ItemCount(), 3);
    c.SetChartColor(qRgb(255, 255, 0));
    const QImage after = c.Render(QSize(300, 300));
    // Pixel (5, 150) lies at the left edge, away from the remaining items, so it shows the chart
    // colour just set.
    EXPECT_EQ(after.pixel(5, 150), qRgb(255, 255, 0));
    // The scale follows the items left; turned off it stays.
    c.SetAutoScale(false);
    // With auto-scale off, a mark far outside the current range does not rescale the chart, even
    // after a Render; the projection of (10, 10, 10) stays the same point.
    c.MarkAt(1000, 1000, 1000, 1);
    const QPointF still = c.Project(10, 10, 10, QSize(300, 300));
    c.Render(QSize(300, 300));
    EXPECT_EQ(c.Project(10, 10, 10, QSize(300, 300)), still);
    c.SetAxisNames("duration", "mean_FM", "mean_entropy");
    EXPECT_EQ(c.AxisName(2), "mean_entropy");
    c.SetBoundBox(TScatter3D::BoundBox::Faces);
    // Clear empties the chart, yet SaveImage still writes a file, and that file reads back as BMP
    // although its name has no extension.
    c.Clear();
    EXPECT_EQ(c.ItemCount(), 0);

    QTemporaryDir dir;
    EXPECT_TRUE(c.SaveImage(dir.filePath("chart3d")));
    QImage saved(dir.filePath("chart3d"), "BMP");
    EXPECT_FALSE(saved.isNull());
}

TEST(SurfacePlot, ThreeColoursZScaleAndSaving)
{
    SurfacePlot3D p;
    p.resize(400, 300);
    // In three-colour coding, the low value maps to blue, the midpoint to yellow and the top to
    // red; values above the top stay red.
    p.SetCoding(SurfacePlot3D::Coding::ThreeColors);
    p.SetColorLow(0);
    p.SetColorTop(100);
    EXPECT_EQ(p.ColorOf(0), QColor(0, 0, 255));
    EXPECT_EQ(p.ColorOf(50), QColor(255, 255, 0));
    EXPECT_EQ(p.ColorOf(100), QColor(255, 0, 0));
    EXPECT_EQ(p.ColorOf(500), QColor(255, 0, 0));
    // Raising the low value to 100 puts 50 below the range, so it maps to blue.
    p.SetColorLow(100);
    EXPECT_EQ(p.ColorOf(50), QColor(0, 0, 255));

    // The grid has 10 columns and 100 rows; Value and SetValue take the column first and the row
    // second.
    p.SetGridSize(10, 100);
    p.SetValue(3, 50, 700);
    p.SetValue(30, 50, 1);  // outside the grid: ignored
    EXPECT_EQ(p.Value(3, 50), 700);
    p.SetZScale(2.5);
    EXPECT_DOUBLE_EQ(p.ZScale(), 2.5);
    p.SetMouseAction(SurfacePlot3D::MouseAction::Pan);
    EXPECT_EQ(p.mouseAction(), SurfacePlot3D::MouseAction::Pan);
    // The cell set to 700 lies above the top of 100, so it must draw red somewhere; the scan stops
    // at the first red pixel.
    const QImage img = p.Render(QSize(400, 300));
    bool red = false;
    for (int y = 0; y < img.height() && !red; ++y)
        for (int x = 0; x < img.width() && !red; ++x)
            red = img.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_TRUE(red);

    QTemporaryDir dir;
    ASSERT_TRUE(p.SaveImage(dir.filePath("hist.png")));
    QImage png;
    EXPECT_TRUE(png.load(dir.filePath("hist.png"), "PNG"));
    p.Clear();
    EXPECT_EQ(p.Columns(), 0);
}

// Keypad Enter is reported as Return, an auto-repeated press carries true, Escape is reported on
// its press, and only the release gives keyUp.
TEST(SelectionTrackBar, ReportsEnterAndEscapeWithAutoRepeat)
{
    SelectionTrackBar t;
    t.setRange(1, 1000);
    std::vector<std::pair<int, bool>> down, up;
    QObject::connect(&t, &SelectionTrackBar::keyDown,
                     [&](int key, bool repeat) { down.push_back({key, repeat}); });
    QObject::connect(&t, &SelectionTrackBar::keyUp,
                     [&](int key, bool repeat) { up.push_back({key, repeat}); });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QString(), true);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&t, &press);
    QCoreApplication::sendEvent(&t, &repeat);
    QCoreApplication::sendEvent(&t, &release);
    QCoreApplication::sendEvent(&t, &escape);
    ASSERT_EQ(down.size(), 3u);
    EXPECT_EQ(down[0], std::make_pair(int(Qt::Key_Return), false));
    EXPECT_EQ(down[1], std::make_pair(int(Qt::Key_Return), true));
    EXPECT_EQ(down[2], std::make_pair(int(Qt::Key_Escape), false));
    ASSERT_EQ(up.size(), 1u);
    // Other keys move the bar as before.
    t.setValue(10);
    // A key the bar does not report still moves it one step, from 10 to 11.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&t, &right);
    EXPECT_EQ(t.value(), 11);
    t.SetSelection(100, 400);
    EXPECT_EQ(t.SelStart(), 100);
    EXPECT_EQ(t.SelEnd(), 400);
    t.resize(300, 30);
    EXPECT_FALSE(t.grab().isNull());
}

// In scripted mode the modal callback gets the dialog object and its return value answers it. With
// OK, chooseColor returns true and writes the dialog's colour into c; with Cancel, it returns
// false and c keeps its colour.
TEST(ColorDialog, AnsweredThroughTheDialogLayer)
{
    ui::DialogScript::setScripted(true);
    ui::DialogScript::clear();
    ui::DialogScript::answerModal([](QObject* d) {
        auto* dialog = qobject_cast<QColorDialog*>(d);
        EXPECT_NE(dialog, nullptr);
        if (dialog)
            dialog->setCurrentColor(QColor(10, 20, 30));
        return int(ui::mrOk);
    });
    QColor c(Qt::red);
    EXPECT_TRUE(ui::chooseColor(c));
    EXPECT_EQ(c, QColor(10, 20, 30));
    ui::DialogScript::answerModal([](QObject*) { return int(ui::mrCancel); });
    EXPECT_FALSE(ui::chooseColor(c));
    EXPECT_EQ(c, QColor(10, 20, 30));
    // Clears the answers registered here before the next test runs.
    ui::DialogScript::clear();
}
