#pragma once
// Plain models of the Options window's controls. The parameter block keeps the state of every
// control itself, so the engine, the other windows and the tests read and drive the controls
// without widgets; the Options window only shows these models and forwards the user's moves.
//
// As with the real controls, setting a track bar's position, a radio group's index or a check
// box's state from code runs its handler, but only when the value really changes.
#include <QString>
#include <QStringList>
#include <functional>

// A slider: a whole-number position inside [min, max].
class OptTrackBar {
public:
    OptTrackBar(int min, int max, int position) : min_(min), max_(max), position_(position) {}

    int min() const { return min_; }
    int max() const { return max_; }
    int position() const { return position_; }
    // Clamps to the range; runs onChange when the position changed.
    void setPosition(int position);
    // The same, but onChange runs also when the position stays (a window whose own slider
    // mirrors this one hands every change on).
    void setPositionAndNotify(int position);

    std::function<void()> onChange;

private:
    int min_, max_, position_;
};

// A group of exclusive choices; itemIndex -1 means none is chosen.
class OptRadioGroup {
public:
    OptRadioGroup(QStringList items, int itemIndex) : items_(std::move(items)), index_(itemIndex) {}

    const QStringList& items() const { return items_; }
    int itemIndex() const { return index_; }
    // An index outside -1 .. items-1 is refused (nothing changes); runs onClick when changed.
    void setItemIndex(int index);
    // The same, but onClick runs also when the index stays (a window whose own choice mirrors
    // this one hands every choice on).
    void setItemIndexAndNotify(int index);

    std::function<void()> onClick;

private:
    QStringList items_;
    int index_;
};

// A check box or a two-state (toggle) button.
class OptCheckBox {
public:
    explicit OptCheckBox(bool checked) : checked_(checked) {}

    bool checked() const { return checked_; }
    // Runs onClick when the state changed.
    void setChecked(bool checked);

    std::function<void()> onClick;

private:
    bool checked_;
};

// A panel whose controls are shown or hidden together.
struct OptPanel {
    bool visible = true;
};
