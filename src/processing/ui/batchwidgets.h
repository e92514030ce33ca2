#pragma once
// Small makers of named controls for the batch window's pages.
#include "engine/ui/numlabel.h"
#include "engine/ui/radiogroup.h"
#include "platform/ui/windowfit.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace batchui {

inline QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

inline QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& caption,
                                bool down)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setCheckable(true);
    b->setChecked(down);
    return b;
}

inline QSlider* Slider(QWidget* parent, const char* name, int min, int max, int position,
                       Qt::Orientation orientation = Qt::Horizontal)
{
    auto* s = new QSlider(orientation, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    s->setValue(position);
    return s;
}

// A new page of a tab control, with its name. The controls of a scrolling page go on its body
// (Body), which scrolls when the page is given less room than its controls need, so that no
// page sets the window's smallest size.
inline QWidget* NewPage(QTabWidget* tabs, const char* name, const QString& caption,
                        bool scrolls = true)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(QLatin1String(name));
    if (scrolls)
        ui::MakeScrollingBody(page);
    tabs->addTab(page, caption);
    return page;
}

// The widget that holds a page's controls (see NewPage).
inline QWidget* Body(QWidget* page)
{
    return ui::PageBody(page);
}

inline NumLabel* Number(QWidget* parent, const char* name, double value, int decimals = 0)
{
    auto* n = new NumLabel(parent, decimals);
    n->setObjectName(QLatin1String(name));
    n->setValue(value);
    return n;
}

inline RadioGroup* Radio(QWidget* parent, const char* name, const QString& caption,
                         const QStringList& items, int index, int columns = 1)
{
    auto* r = new RadioGroup(caption, items, index, columns, parent);
    r->setObjectName(QLatin1String(name));
    return r;
}

inline QLabel* Label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

inline QLineEdit* Edit(QWidget* parent, const char* name, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

inline QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, bool checked)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(checked);
    return c;
}

// A grid of a few rows as tall as its rows and its horizontal scroll bar.
inline void FitRows(QTableWidget* grid)
{
    int height = 2 * grid->frameWidth() + grid->horizontalScrollBar()->sizeHint().height();
    for (int r = 0; r < grid->rowCount(); ++r)
        height += grid->verticalHeader()->defaultSectionSize();
    grid->setFixedHeight(height);
}

inline QWidget* Panel(QWidget* parent, const char* name)
{
    auto* p = new QWidget(parent);
    p->setObjectName(QLatin1String(name));
    return p;
}

}  // namespace batchui
