/*
 * Builds the group's radio buttons into a grid filled column by column. Each button's id equals
 * its item index, so the button group's checked id is the item index. A button becoming checked
 * emits itemClicked.
 */
#include "platform/ui/radiogroup.h"

#include <QGridLayout>
#include <QRadioButton>

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int itemIndex, int columns,
                       QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this))
{
    auto* grid = new QGridLayout(this);
    // Rows per column, rounded up: 5 items in 2 columns give 3 rows, so items 0–2 fill column 0
    // and items 3–4 fill column 1.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / std::max(columns, 1);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(objectName() + QString::number(i));
        group_->addButton(b, i);
        grid->addWidget(b, i % std::max(rows, 1), i / std::max(rows, 1));
    }
    if (itemIndex >= 0 && itemIndex < items.size())
        group_->button(itemIndex)->setChecked(true);
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit itemClicked();
    });
}

int RadioGroup::itemIndex() const
{
    return group_->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    if (index == itemIndex() || index < -1 || index >= count())
        return;
    if (index == -1) {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is
        // lifted for the moment. Because no button becomes checked, itemClicked is emitted by
        // hand.
        group_->setExclusive(false);
        if (auto* b = group_->checkedButton())
            b->setChecked(false);
        group_->setExclusive(true);
        emit itemClicked();
        return;
    }
    group_->button(index)->setChecked(true);
}
