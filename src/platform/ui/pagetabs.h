#pragma once
// The names of a page control's pages in one column beside the pages, for a window too narrow
// for them in one row of tabs: the control's own row of tabs is hidden, and the list stands for
// it. It lists the pages whose tabs are visible, shows a disabled tab's name disabled (it cannot
// be chosen), marks the current page whichever way it became current, and choosing a name makes
// its page current as choosing its tab does (the control's currentChanged runs the same).
//
// The list follows the tabs' captions, visibility and enabled state when the current page
// changes and when Sync is called; code that shows or hides a tab without changing the current
// page calls setTabVisible here (or Sync afterwards).
#include <QListWidget>

class QTabWidget;

namespace ui {

class PageTabs : public QListWidget {
    Q_OBJECT
public:
    // Stands for the tabs of pages, whose pages are all added already.
    explicit PageTabs(QTabWidget* pages, QWidget* parent = nullptr);

    QTabWidget* pages() const { return pages_; }

    // The page control's setTabVisible and setTabEnabled, the list following.
    void setTabVisible(int index, bool visible);
    void setTabEnabled(int index, bool enabled);

    // Narrows the list to `width` pixels of text where its longest name is wider: a longer
    // name takes more lines (a window whose pages need the room).
    void setMostTextWidth(int width);

    // Reads the tabs again: captions, which are listed, which are enabled, the current page.
    void Sync();

private:
    void Chosen(int row);
    void FitWidth();

    QTabWidget* pages_;
    int most_ = 0;  // 0: no limit
    bool syncing_ = false;
};

}  // namespace ui
