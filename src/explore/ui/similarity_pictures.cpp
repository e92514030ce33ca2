// The similarity pictures of the last scoring, drawn when asked for (see similarity_pictures.h).
#include "explore/ui/similarity_pictures.h"

#include "engine/ui/image_control.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>

// Any earlier pictures and marks are dropped first. The picture already drawn for index shown is
// kept and counted as drawn, so operator[] never draws it again; an out-of-range shown or a null
// first leaves every picture to be drawn on request.
void SimilarityPictureSet::Reset(explore::SimilarityPictures source,
                                 std::vector<explore::SimilarityMark> marks, int shown,
                                 Rgb32Picture&& first, explore::SimilarityRoom* room)
{
    Clear();
    source_ = std::move(source);
    marks_ = std::move(marks);
    room_ = room;
    if (shown >= 0 && shown < explore::kImageCount && !first.IsNull()) {
        QImage& picture = images_[size_t(shown)];
        picture = ToQImage(std::move(first));
        PaintMarks(picture, shown);
        drawn_[size_t(shown)] = true;
    }
}

void SimilarityPictureSet::Clear()
{
    source_ = {};
    marks_.clear();
    room_ = nullptr;
    images_ = {};
    drawn_ = {};
}

// Each picture is drawn from source_ on first request, then marked. It is flagged drawn before
// drawing, so a null result is not retried. An index past size() gets a shared empty image.
const QImage& SimilarityPictureSet::operator[](size_t k) const
{
    static const QImage kNone;
    if (k >= size())
        return kNone;
    if (!drawn_[k] && !source_.IsNull()) {
        drawn_[k] = true;
        images_[k] = ToQImage(source_.Draw(int(k), room_));
        PaintMarks(images_[k], int(k));
    }
    return images_[k];
}

void SimilarityPictureSet::PaintMarks(QImage& picture, int target) const
{
    if (picture.isNull())
        return;
    // Marks for kAllButFramesAndRegions go on every in-range picture except the frames and regions
    // ones; those two take only marks aimed at them.
    const bool all_but = target != explore::kImageFrames && target != explore::kImageRegions
                         && target >= 0 && target < explore::kImageCount;
    QPainter p(&picture);
    for (const explore::SimilarityMark& m : marks_) {
        if (m.target != target
            && !(all_but && m.target == explore::SimilarityMark::kAllButFramesAndRegions))
            continue;
        const QColor colour = QColor::fromRgb(m.colour);
        p.setPen(QPen(colour, m.pen));
        switch (m.kind) {
        case explore::SimilarityMark::FillSquare:
            // QRect built from two points includes both corners, so the minus one keeps x2 and y2
            // exclusive: x1 = 0, x2 = 10 fills ten pixels. Frame below keeps them inclusive.
            p.fillRect(QRect(QPoint(m.x1, m.y1), QPoint(m.x2 - 1, m.y2 - 1)), colour);
            break;
        case explore::SimilarityMark::Frame:
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(QPoint(m.x1, m.y1), QPoint(m.x2, m.y2)));
            break;
        case explore::SimilarityMark::Cross:
            p.drawLine(m.x1, m.y1, m.x2, m.y2);
            p.drawLine(m.x2, m.y1, m.x1, m.y2);
            break;
        case explore::SimilarityMark::Text: {
            QFont font = p.font();
            font.setPointSize(10);
            p.setFont(font);
            // The ascent shift puts the text's top, not its baseline, at y1.
            p.drawText(QPoint(m.x1, m.y1 + p.fontMetrics().ascent()), m.text);
            break;
        }
        case explore::SimilarityMark::Outline: {
            // Traces a closed outline from the top edge at x1 down to y1, left to the left edge,
            // down to y2, right to x2, and back up to the top edge.
            const QPoint pts[7] = {{m.x1, 0},    {m.x1, m.y1}, {0, m.y1}, {0, m.y2},
                                   {m.x2, m.y2}, {m.x2, 0},    {m.x1, 0}};
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(pts, 7);
            break;
        }
        case explore::SimilarityMark::LineX:
            // Two vertical lines at x1 and x2, each from y1 to y2.
            p.drawLine(m.x1, m.y1, m.x1, m.y2);
            p.drawLine(m.x2, m.y1, m.x2, m.y2);
            break;
        case explore::SimilarityMark::LineY:
            p.drawLine(m.x1, m.y1, m.x2, m.y1);
            p.drawLine(m.x1, m.y2, m.x2, m.y2);
            break;
        }
    }
}
