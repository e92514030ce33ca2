#pragma once
// A label that shows its whole text in the room it is given: the text breaks into lines at
// blanks, and anywhere in a word that is longer than a line (a folder's path), and the label is
// as tall as its lines at its width. Nothing is shortened or cut; text() answers the text.
#include <QLabel>

class QTextLayout;

class WrapLabel : public QLabel {
public:
    explicit WrapLabel(const QString& text = QString(), QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // As wide as the text on one line; a line tall.
    QSize sizeHint() const override;
    // A few letters wide (a longer word breaks), a line tall.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The room of the text inside the frame and margins of a label of `size`.
    QRect textRoom(const QSize& size) const;
    // Lays out the text in lines `width` pixels wide; answers the height of the lines.
    int layOut(QTextLayout& layout, int width) const;
};
