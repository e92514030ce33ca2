// The feature space's choices (the first three checked in table order, the x 10 point of mean
// values) and the 3-D chart drawing points, turning, panning and zooming them.
#include "explore/feature_space.h"
#include "platform/ui/charts/scatter3d.h"

#include <QMouseEvent>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// FirstThreeChecked returns the indexes of the checked boxes in table order, at most three. With
// 1, 5, 6 and 8 checked it keeps 1, 5 and 6; with two checked it returns both; with none it
// returns an empty list; with all 21 checked it returns 0, 1 and 2.
TEST(FeatureSpace, FirstThreeCheckedInTableOrder)
{
    struct Case {
        std::vector<bool> checked;
        std::vector<int> taken;
    };
    const Case cases[] = {
        // Four boxes: the first three of the table, whatever order they were clicked in.
        {{false, true, false, false, false, true, true, false, true, false, false}, {1, 5, 6}},
        // Two boxes: fewer than three (the error).
        {{false, true, false, false, false, false, false, false, true, false, false}, {1, 8}},
        {std::vector<bool>(11, false), {}},
        {std::vector<bool>(21, true), {0, 1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(explore::FirstThreeChecked(c.checked), c.taken);
}

// The choice tables are indexed from 0. IntervalMeasureLabel takes a measure and a sound: sound 1
// gives the plain stem ("pitchAvgL"), sound 2 adds a 2 ("ent2AvgL"), and measure 4 has no label.
// MeanValuesPoint multiplies each mean by 10, so 1.5 and -0.25 become 15 and -2.5.
TEST(FeatureSpace, TablesAndScaling)
{
    const auto& frame = explore::FrameFeatureChoices();
    EXPECT_STREQ(frame[0].box, "FS_amp");
    EXPECT_STREQ(frame[6].caption, "FM (contour)");
    EXPECT_STREQ(frame[6].axis, "Slope");
    // The caption as the researcher reads it: no backslash before the bracket.
    EXPECT_STREQ(frame[5].caption, "FM (deriv)");
    int checked = 0;
    for (const auto& c : frame)
        checked += c.checked;
    EXPECT_EQ(checked, 3);  // pitch, FM and entropy
    const auto& measures = explore::IntervalMeasureChoices();
    EXPECT_STREQ(measures[13].axis, "Overall periodicity");
    EXPECT_STREQ(measures[20].axis, "Information");
    EXPECT_EQ(explore::IntervalMeasureLabel(0, 1), "pitchAvgL");
    EXPECT_EQ(explore::IntervalMeasureLabel(2, 2), "ent2AvgL");
    EXPECT_EQ(explore::IntervalMeasureLabel(3, 2), "pgood2AvgL");
    EXPECT_TRUE(explore::IntervalMeasureLabel(4, 1).isEmpty());
    const auto p = explore::MeanValuesPoint(1.5, -0.25, 0);
    EXPECT_DOUBLE_EQ(p[0], 15);
    EXPECT_DOUBLE_EQ(p[1], -2.5);
    EXPECT_DOUBLE_EQ(p[2], 0);
}

void Press(QWidget& w, QPointF at)
{
    QMouseEvent e(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

// Counts the pixels that differ, walking over a's size, so b must be at least as large as a.
int Differing(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Compares only the red, green and blue bytes, so a pixel's alpha does not stop it from counting.
int OfColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

TEST(Scatter3D, DrawsPointsAndPathsThatTurnMoveAndZoom)
{
    TScatter3D chart;
    chart.resize(300, 300);
    chart.SetBoundBox(TScatter3D::BoundBox::None);
    const QSize size(300, 300);
    const QImage empty = chart.Render(size);
    chart.SetDataColor(qRgb(0, 0, 255));
    for (int i = 0; i < 200; ++i) {
        const double t = i * 0.1;
        // t runs from 0 to 19.9, a little over three turns of a rising helix. Each point is
        // marked, and the path joins it to the point before.
        chart.MarkAt(std::cos(t), std::sin(t), t, 14);
        if (i == 0)
            chart.MoveTo(std::cos(t), std::sin(t), t);
        else
            chart.DrawTo(std::cos(t), std::sin(t), t);
    }
    const QImage drawn = chart.Render(size);
    EXPECT_GT(OfColour(drawn, qRgb(0, 0, 255)), 500);
    EXPECT_EQ(OfColour(empty, qRgb(0, 0, 255)), 0);

    chart.SetViewAngles(60, 10, 0);
    const QImage turned = chart.Render(size);
    EXPECT_GT(Differing(drawn, turned), 500);

    // The mouse: rotate by dragging, then pan and zoom in their modes.
    chart.show();
    const double before = chart.ViewAngle(1);
    Press(chart, QPointF(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 100), QPointF(140, 100), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &move);
    // Dragging 40 pixels to the right turns angle 1 by 20, half a unit per pixel.
    EXPECT_NEAR(chart.ViewAngle(1), before + 20, 1e-9);

    chart.SetMouseMode(TScatter3D::MouseMode::Pan);
    Press(chart, QPointF(100, 100));
    QMouseEvent pan(QEvent::MouseMove, QPointF(110, 130), QPointF(110, 130), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &pan);
    // The pan follows the drag exactly: moving from (100, 100) to (110, 130) gives a pan of (10,
    // 30).
    EXPECT_EQ(chart.Pan(), QPointF(10, 30));
    const QPointF at = chart.Project(0, 0, 0, size);
    chart.SetPan({});
    // Clearing the pan moves a projected point back by that same offset, so the pan is a plain
    // shift of the picture.
    EXPECT_EQ(chart.Project(0, 0, 0, size) + QPointF(10, 30), at);

    chart.SetMouseMode(TScatter3D::MouseMode::Zoom);
    Press(chart, QPointF(100, 100));
    QMouseEvent up(QEvent::MouseMove, QPointF(100, 50), QPointF(100, 50), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &up);
    // Dragging 50 pixels up zooms in past 1.5.
    EXPECT_GT(chart.Zoom(), 1.5);

    // Clear removes every item, and the data colour goes with them.
    chart.Clear();
    EXPECT_EQ(chart.ItemCount(), 0);
    EXPECT_EQ(OfColour(chart.Render(size), qRgb(0, 0, 255)), 0);
}

}  // namespace
