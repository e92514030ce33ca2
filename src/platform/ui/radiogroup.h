#pragma once
// A radio group: a captioned box of exclusive choices with an item index. Setting the index,
// by the user or by code, emits itemClicked() when it really changes.
#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, int itemIndex, int columns = 1,
               QWidget* parent = nullptr);

    int itemIndex() const;
    // -1 clears the choice; an index outside the items changes nothing.
    void setItemIndex(int index);
    int count() const { return static_cast<int>(group_->buttons().size()); }
    QAbstractButton* item(int index) const { return group_->button(index); }

signals:
    void itemClicked();

private:
    QButtonGroup* group_;
};
