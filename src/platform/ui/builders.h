#pragma once
// Builders of named controls. Every control that code or a test finds carries its name (the
// window's member name: `soundList`, `Timer1`) as its object name; a builder makes the control,
// names it, gives it its caption or items and its starting value. A control goes into a layout,
// or stands at a fixed place on its parent where a place is given (pages of fixed places: the
// Data Management window, the animals form, the launcher, the table dialog).
#include "platform/ui/numlabel.h"
#include "platform/ui/pickers.h"
#include "platform/ui/radiogroup.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <type_traits>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace ui {

// Names a control (a null name leaves it unnamed) and puts it at place when one is given. Any
// object with a name (a timer, an action) is named the same way.
template <class Control>
Control* Named(Control* control, const char* name, const QRect& place = {})
{
    if (name)
        control->setObjectName(QLatin1String(name));
    if constexpr (std::is_base_of_v<QWidget, Control>) {
        if (place.isValid())
            control->setGeometry(place);
    }
    return control;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, const QRect& place = {});

// A push button. Enter pressed in a dialog does not press it.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption,
                    const QRect& place = {});

// A tool button that stays down when pressed and up when pressed again (a speed button).
QToolButton* ToggleButton(QWidget* parent, const char* name, const QString& caption,
                          bool down = false, const QRect& place = {});

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text = {},
                const QRect& place = {});

// A read-only text of the given lines.
QPlainTextEdit* Memo(QWidget* parent, const char* name, const QStringList& lines,
                     const QRect& place = {});

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, bool checked = false,
                 const QRect& place = {});

QSlider* Slider(QWidget* parent, const char* name, int min, int max, int position,
                Qt::Orientation orientation = Qt::Horizontal);

// A drop-down list of items with the given item chosen.
QComboBox* Choice(QWidget* parent, const char* name, const QStringList& items, int index = 0);

// A numeric label (the program's, not the fixed-decimals ui::NumLabel of the data forms)
// showing value with at most decimals decimals.
::NumLabel* Number(QWidget* parent, const char* name, double value, int decimals = 0,
                   const QRect& place = {});

::RadioGroup* Radio(QWidget* parent, const char* name, const QString& caption,
                    const QStringList& items, int index, int columns = 1);

DateTimePicker* Picker(QWidget* parent, const char* name, DateTimePicker::Kind kind,
                       const QRect& place = {});

// An empty widget that holds other controls.
QWidget* Panel(QWidget* parent, const char* name);

// A new page of a tab control, with its name and caption. The controls of a scrolling page go
// on its body (PageBody), which scrolls when the page is given less room than its controls
// need, so that no page sets the window's smallest size.
QWidget* Page(QTabWidget* tabs, const char* name, const QString& caption, bool scrolls = true);

}  // namespace ui
