/*
 * Inline helpers that each create one Qt widget under the given parent, set its object name when
 * one is passed, place it at a fixed position and size, and return the pointer, which the parent
 * then owns through Qt's parent-child ownership.
 */
#pragma once
// Small builders for the Data Management window's pages (its source files only).
#include "platform/ui/pickers.h"
#include "platform/ui/windowfit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>

namespace dmbuild {

inline QLabel* label(QWidget* parent, const QString& text, int x, int y, int w = 140, int h = 20,
                     const char* name = nullptr)
{
    auto* l = new QLabel(text, parent);
    // Without a name, the label keeps an empty object name.
    if (name)
        l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    return l;
}

inline QPushButton* button(QWidget* parent, const char* name, const QString& caption, int x, int y,
                           int w = 150, int h = 28)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, h);
    // Not auto-default, so the button does not become a dialog's default when it gets focus, and
    // pressing Enter does not click it.
    b->setAutoDefault(false);
    return b;
}

inline QToolButton* toggle(QWidget* parent, const char* name, const QString& caption, int x, int y,
                           int w = 170, int h = 28)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    // Checkable, so each click flips its checked state and emits toggled.
    b->setCheckable(true);
    b->setGeometry(x, y, w, h);
    return b;
}

inline QLineEdit* edit(QWidget* parent, const char* name, int x, int y, int w = 150,
                       const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    // Edits, pickers and number labels have a fixed height (22, 22 and 20); only their place and
    // width vary.
    e->setGeometry(x, y, w, 22);
    return e;
}

// A read-only memo with the given lines.
inline QPlainTextEdit* memo(QWidget* parent, const QStringList& lines, int x, int y, int w, int h)
{
    auto* m = new QPlainTextEdit(lines.join('\n'), parent);
    m->setReadOnly(true);
    m->setGeometry(x, y, w, h);
    return m;
}

inline ui::DateTimePicker* picker(QWidget* parent, const char* name, ui::DateTimePicker::Kind kind,
                                  int x, int y)
{
    auto* p = new ui::DateTimePicker(kind, parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(x, y, 120, 22);
    return p;
}

inline ui::NumLabel* numLabel(QWidget* parent, const char* name, int x, int y, int w = 70)
{
    auto* l = new ui::NumLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, 20);
    return l;
}

}  // namespace dmbuild
