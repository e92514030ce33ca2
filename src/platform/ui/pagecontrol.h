#pragma once
// A page control: a row of tabs over a stack of pages, one page shown at a time. Each page has
// a name (its object name) and a caption on its tab. A page's tab can be hidden while the page
// stays in the control: the user cannot choose it, but code can still make it the current page
// (the row of tabs then shows no tab chosen).
//
// Signals follow the windows' habits: `changing` (which may refuse) and `changed` come only
// from the user's choice of a tab; code that selects a page runs neither, and a caller that
// wants the change handler runs it itself. Every new current page, however chosen, emits
// currentChanged and its page's `entered`.
#include <QString>
#include <QWidget>

class QStackedWidget;
class QTabBar;

namespace ui {

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);

signals:
    // The page became the current page of its control (by the user's choice or by code).
    void entered();
};

class PageControl : public QWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);

    // Adds a page after the others, with its tab shown. The first page added becomes current.
    class Page* addPage(const QString& name, const QString& caption);

    int count() const;
    class Page* page(int index) const;             // nullptr for an index out of range
    int indexOf(const QWidget* page) const;  // -1 for a widget that is no page of this control
    class Page* findPage(const QString& name) const;

    // The caption as given ("Options && Settings"); see ShownCaption for what the tab shows.
    QString caption(int index) const;
    void setCaption(int index, const QString& caption);

    bool isTabVisible(int index) const;
    // Hiding the current page's tab makes the next page with a visible tab current (the one
    // before it when none follows); with no other visible tab the page stays current.
    void setTabVisible(int index, bool visible);

    int currentIndex() const { return current_; }
    class Page* currentPage() const { return page(current_); }
    // Makes a page current, also one whose tab is hidden. An index out of range is ignored.
    void setCurrentIndex(int index);
    void setCurrentPage(const QWidget* page);

    QTabBar* tabBar() const { return bar_; }

signals:
    // The user chose the tab of page `to` while `from` is current; a handler that sets *allow
    // to false keeps `from` current.
    void changing(int from, int to, bool* allow);
    // The user's choice made page `index` current.
    void changed(int index);
    // Page `index` became current, by the user's choice or by code.
    void currentChanged(int index);

private:
    void TabChosen(int index);
    void Show(int index);
    void SyncBar();

    QTabBar* bar_;
    QStackedWidget* stack_;
    int current_ = -1;
    bool fromCode_ = false;
};

// The text a caption shows: "&&" stands for one "&"; a single "&" marks the next letter as the
// shortcut and is not shown.
QString ShownCaption(const QString& caption);

}  // namespace ui
