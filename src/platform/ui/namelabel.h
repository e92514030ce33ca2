#pragma once
// A label that shows a name (of a file, of a sound): its text is always the whole name, which
// the rest of the program reads; a name longer than the label is drawn shortened in the middle
// and stands whole in the tooltip the user gets by resting the pointer on it.
#include <QLabel>

class NameLabel : public QLabel {
    Q_OBJECT
public:
    explicit NameLabel(QWidget* parent = nullptr);

    // The text as the label draws it in its room.
    QString shownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRoom() const;
};
