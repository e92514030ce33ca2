/*
 * Builds grouped tool buttons on QAbstractButton's checked state, which serves as the button's
 * down state. The buttons keep no list of their group: each call scans the parent's direct
 * children for the same index above 0. A click goes through nextCheckState and a call from code
 * through setDown; both end in Apply, which raises the group's other buttons before it sets this
 * one. Each checked change emits toggled and so downChanged.
 */
#include "platform/ui/speedbuttons.h"

#include <algorithm>

namespace ui {

SpeedButton::SpeedButton(QWidget* parent) : QToolButton(parent)
{
    // toggled fires on every checked change, whether from a click or from setChecked, so
    // downChanged covers both.
    connect(this, &QAbstractButton::toggled, this, &SpeedButton::downChanged);
}

SpeedButton::SpeedButton(const QString& caption, int groupIndex, QWidget* parent)
    : SpeedButton(parent)
{
    setText(caption);
    setGroupIndex(groupIndex);
}

std::vector<SpeedButton*> SpeedButton::groupButtons() const
{
    std::vector<SpeedButton*> others;
    // A button in group 0, or one without a parent, has no group to scan.
    if (group_ <= 0 || !parentWidget())
        return others;
    for (auto* b : parentWidget()->findChildren<SpeedButton*>(Qt::FindDirectChildrenOnly))
        if (b != this && b->group_ == group_)
            others.push_back(b);
    return others;
}

void SpeedButton::setGroupIndex(int index)
{
    index = std::max(index, 0);
    if (index == group_)
        return;
    // Leaving all groups raises the button first, then makes it uncheckable, so later clicks no
    // longer toggle it.
    if (index == 0) {
        setChecked(false);
        group_ = 0;
        setCheckable(false);
        return;
    }
    group_ = index;
    setCheckable(true);
    const auto others = groupButtons();
    // The joining button takes the group's current allowAllUp, so the whole group keeps one value.
    if (!others.empty())
        allowAllUp_ = others.front()->allowAllUp_;
    // Keeps at most one button down: if this button and a member are both down, this one is
    // raised.
    if (isChecked())
        for (auto* b : others)
            if (b->isChecked()) {
                setChecked(false);
                break;
            }
}

void SpeedButton::setAllowAllUp(bool allow)
{
    allowAllUp_ = allow;
    for (auto* b : groupButtons())
        b->allowAllUp_ = allow;
}

void SpeedButton::Apply(bool down)
{
    if (down)
        for (auto* b : groupButtons())
            b->setChecked(false);
    setChecked(down);
}

void SpeedButton::setDown(bool down)
{
    if (group_ == 0 || down == isDown())
        return;
    if (!down && !allowAllUp_)
        return;
    Apply(down);
}

void SpeedButton::nextCheckState()
{
    if (group_ == 0)
        return;
    // Takes the place of QAbstractButton's toggle. An up button goes down and raises the others.
    // The down button comes up only when all up is allowed; otherwise it stays checked, and the
    // click is still emitted.
    if (!isDown())
        Apply(true);
    else if (allowAllUp_)
        Apply(false);
}

void SpeedButton::Click()
{
    // The current state is passed as clicked's checked argument, and nothing changes it.
    emit clicked(isDown());
}

}  // namespace ui
