/*
 * Builds the named controls that builders.h declares. Each builder makes one widget under its
 * parent and passes it through Named, which sets the object name and, when given, a fixed place.
 * It then sets the caption, items or starting value and returns the widget. Page is the only
 * builder that also adds its widget to a tab control, making its body scroll first when asked.
 */
#include "platform/ui/builders.h"

#include "platform/ui/windowfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

namespace ui {

QLabel* Label(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    return Named(new QLabel(text, parent), name, place);
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QRect& place)
{
    auto* b = Named(new QPushButton(caption, parent), name, place);
    // Without auto-default a focused button is not made the dialog's default, so Enter pressed in
    // a dialog never presses it.
    b->setAutoDefault(false);
    return b;
}

QToolButton* ToggleButton(QWidget* parent, const char* name, const QString& caption, bool down,
                          const QRect& place)
{
    auto* b = Named(new QToolButton(parent), name, place);
    b->setText(caption);
    b->setCheckable(true);
    b->setChecked(down);
    return b;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    return Named(new QLineEdit(text, parent), name, place);
}

QPlainTextEdit* Memo(QWidget* parent, const char* name, const QStringList& lines,
                     const QRect& place)
{
    // The lines are joined with line breaks, one paragraph each; an empty list gives an empty
    // text.
    auto* m = Named(new QPlainTextEdit(lines.join(QLatin1Char('\n')), parent), name, place);
    m->setReadOnly(true);
    return m;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, bool checked,
                 const QRect& place)
{
    auto* c = Named(new QCheckBox(caption, parent), name, place);
    c->setChecked(checked);
    return c;
}

QSlider* Slider(QWidget* parent, const char* name, int min, int max, int position,
                Qt::Orientation orientation)
{
    auto* s = Named(new QSlider(orientation, parent), name);
    // The range is set before the value so that QSlider keeps the position inside it: with min 0,
    // max 10 and position 15 the slider shows 10.
    s->setRange(min, max);
    s->setValue(position);
    return s;
}

QComboBox* Choice(QWidget* parent, const char* name, const QStringList& items, int index)
{
    auto* c = Named(new QComboBox(parent), name);
    c->addItems(items);
    // The items are added before the choice because the index counts among the items just added.
    c->setCurrentIndex(index);
    return c;
}

::NumLabel* Number(QWidget* parent, const char* name, double value, int decimals,
                   const QRect& place)
{
    auto* n = Named(new ::NumLabel(parent, decimals), name, place);
    n->setValue(value);
    return n;
}

::RadioGroup* Radio(QWidget* parent, const char* name, const QString& caption,
                    const QStringList& items, int index, int columns)
{
    return Named(new ::RadioGroup(caption, items, index, columns, parent), name);
}

DateTimePicker* Picker(QWidget* parent, const char* name, DateTimePicker::Kind kind,
                       const QRect& place)
{
    return Named(new DateTimePicker(kind, parent), name, place);
}

QWidget* Panel(QWidget* parent, const char* name)
{
    return Named(new QWidget(parent), name);
}

QWidget* Page(QTabWidget* tabs, const char* name, const QString& caption, bool scrolls)
{
    auto* page = Named(new QWidget(tabs), name);
    // A scrolling page gets its body here, before the caller puts any controls on it.
    if (scrolls)
        MakeScrollingBody(page);
    tabs->addTab(page, caption);
    return page;
}

}  // namespace ui
