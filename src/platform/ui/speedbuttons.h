#pragma once
// Speed buttons: tool buttons that can stay down. Buttons with the same group index (above 0)
// and the same parent form a group in which at most one button is down; pressing a button of a
// group puts it down and raises the others. A group that allows all up lets a click on the down
// button raise it; in any other group the down button stays down (its click still runs).
// A button of group 0 is an ordinary button that never stays down.
//
// `down` can be set from code without a click: it raises the group's other buttons and emits
// downChanged, but never clicked. A click (by the user, or Click()) emits clicked after the
// button has taken its new state.
#include <QToolButton>
#include <vector>

namespace ui {

class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget* parent = nullptr);
    SpeedButton(const QString& caption, int groupIndex, QWidget* parent = nullptr);

    int groupIndex() const { return group_; }
    // Joins the group (0: no group; the button is raised). When the new group already has a
    // button down, this button is raised; otherwise it keeps its state.
    void setGroupIndex(int index);

    bool allowAllUp() const { return allowAllUp_; }
    // Set for the whole group: every button of the group takes the value.
    void setAllowAllUp(bool allow);

    bool isDown() const { return isChecked(); }
    // Puts the button down (raising the others of its group) or raises it. Raising the down
    // button of a group that does not allow all up, and putting down a button of group 0, are
    // refused: the button keeps its state. Emits no click.
    void setDown(bool down);

    // The other buttons of the group (same parent, same group index above 0).
    std::vector<SpeedButton*> groupButtons() const;

    // Runs the click handlers as a program's call of them does: emits clicked without changing
    // the button's state.
    void Click();

signals:
    // The button went down or came up (by a click or by setDown).
    void downChanged(bool down);

protected:
    // A click changes the state by the group's rule above.
    void nextCheckState() override;

private:
    void Apply(bool down);

    int group_ = 0;
    bool allowAllUp_ = false;
};

}  // namespace ui
