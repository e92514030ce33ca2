#pragma once
// Message and input boxes that fit the screen they stand on. A box whose text a label shows
// within the screen, its words whole, looks as Qt makes it. A longer text (many paragraphs, a
// path with no blank a label could wrap at) is shown in a text view instead: wrapped at blanks,
// or at any character where no blank is near, selectable, and scrolled inside the box where the
// box cannot be as tall as the text; the box's icon and buttons stay on the screen. The label
// keeps the whole text (QMessageBox::text(), QInputDialog::labelText()).
#include <QMessageBox>
#include <QTextEdit>

class QInputDialog;
class QLabel;

namespace ui {

// The text of a box as a read-only, selectable view with no frame on the box's background: as
// tall as its text at the width it is given, at most setMostHeight (it scrolls beyond).
class BoxText : public QTextEdit {
public:
    // Takes the font, colour and text format of the label it stands for.
    BoxText(const QString& text, const QLabel* label, QWidget* parent);

    void setMostHeight(int height);
    // The height of the whole text at a width of the view.
    int textHeight(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QTextDocument* measure_;
    int most_;
};

// A message box that, once Qt has sized it, takes the text view in place of its label when the
// box would not fit the screen or the label would cut a word, and sizes itself to the screen
// (again whenever Qt sizes it anew).
class FittingMessageBox : public QMessageBox {
public:
    explicit FittingMessageBox(QWidget* parent) : QMessageBox(parent) {}

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fit();

    BoxText* text_ = nullptr;
    int width_ = 0;  // the width Qt gave the box with its label
};

// Gives an input box whose prompt is wider than the screen allows the text view in place of
// its prompt's label, at a width that fits the screen (call before the box is shown).
void FitInputBox(QInputDialog* box);

}  // namespace ui
