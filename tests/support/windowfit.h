#pragma once
// Checks that a window fits the smallest screen the program is made for (1280 x 800, the
// screen the GUI tests run on) and stays usable there: its frame, with room for a title bar,
// lies on the screen, its title stands whole, and every button it shows is wholly in view.
#include <QMargins>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <gtest/gtest.h>
#include <string>

namespace windowfit {

// The frame the tests count around every window, as a window manager adds it (a title bar and
// borders): the offscreen platform draws none, so the test programs give it to the window
// placement as the frame to assume.
constexpr QMargins kFrame{2, 30, 2, 4};

// Lets the posted layout requests run, so that geometries are final.
void Settle();

// The window is shown and its frame, kFrame around it unless it is maximized, lies on the
// screen; its title stands whole.
::testing::AssertionResult FitsScreen(QWidget* window);

// Every button shown in the window (the current page's, the panels') is wholly in view; the
// failure names the ones that are not.
::testing::AssertionResult ButtonsInView(QWidget* window);

// Every row of tabs shown in the window shows all its tabs: none has turned into scroll arrows
// (a row whose names do not fit names its pages in a list beside them instead, ui::PageTabs).
// The failure names each such row with the room it has and the room its tabs need.
::testing::AssertionResult TabRowsWhole(QWidget* window);

// No text shown in the window is cut short: every visible label, button, check box, radio
// button, group title, combo box, line edit, tab and list or table header section stands whole
// in the room its widget gives it (the text's width in the widget's font against that room; a header
// section may instead carry its whole text as its tooltip, as a name label does for a name
// longer than its room), and no chart shows a shortened axis label. The failure names each cut
// text with its widget.
::testing::AssertionResult TextsWhole(QWidget* window);

// No caption of the window (its title, a label, a button, a group title, a tab, a choice of a
// combo box; shown or not) carries a stray backslash before "(", ")", "_", "*" or "[" (the
// feature space's variable list once showed "FM \(deriv)" for "FM (deriv)"). The failure names
// each such text with its widget.
::testing::AssertionResult TextsPlain(QWidget* window);

// Each listed entry of `list` reads as an entry of its own: the text of one (a wrapped one's lines
// drawn in the middle of its row) and the next's stand at least half a line apart, more than two
// lines of one entry. The failure names each pair that stands closer.
::testing::AssertionResult EntriesApart(const QListWidget* list);

// The number `value` stands beside its own caption: the caption on its line that ends left of
// the number's text as drawn is nearer to it than the next caption, the one that begins right of
// it (captions are the labels of the value's parent that show no number). The failure names the
// value and both gaps, or that no caption stands left of it.
::testing::AssertionResult BesideItsCaption(const QLabel* value, const QWidget* window);

}  // namespace windowfit

// The checks at once (with the captions' plain texts), with a note on where the window stood.
#define EXPECT_WINDOW_FITS(window, where)                                                      \
    do {                                                                                       \
        windowfit::Settle();                                                                   \
        EXPECT_TRUE(windowfit::FitsScreen(window)) << (where);                                 \
        EXPECT_TRUE(windowfit::ButtonsInView(window)) << (where);                              \
        EXPECT_TRUE(windowfit::TabRowsWhole(window)) << (where);                               \
        EXPECT_TRUE(windowfit::TextsPlain(window)) << (where);                                 \
    } while (false)
