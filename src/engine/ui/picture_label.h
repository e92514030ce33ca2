#pragma once
// PictureLabel: a label that shows one picture stretched to its size, with the pixels a label
// with scaled contents shows (smooth scaling), but without making the stretched picture as a
// whole. A picture as wide as the label (one column per frame, a long sound in a scroll box) is
// scaled only where the label is painted, column range by column range: each column of such a
// picture is scaled on its own, so the pixels are the same. A picture of the label's size is
// shown as it is (a window renders a reduced picture for a narrow view). Any other picture is
// scaled as a whole, once per size.
#include <QImage>
#include <QLabel>

class PictureLabel : public QLabel {
    Q_OBJECT
public:
    explicit PictureLabel(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    void ClearPicture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QImage scaled_;  // the picture scaled as a whole, for the size it was scaled to
};
