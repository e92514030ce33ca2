#pragma once
// The batch window opened from the launcher, on the test's database and data root.
#include "processing/option.h"
#include "processing/ui/optionswindow.h"
#include "processing/ui/segmentationframe.h"
#include "store/dataform.h"
#include "frame/ui/animalsform.h"
#include "frame/ui/datamanagement.h"
#include "frame/ui/okdialogs.h"
#include "app/startform.h"
#include "app/startup.h"
#include "frame/ui/tabledialog.h"
#include "platform/dialogs.h"
#include "platform/ui/filelists.h"
#include "platform/ui/idle.h"
#include "platform/ui/radiogroup.h"
#include "processing/ui/batchwindow.h"
#include "platform/ui/pagetabs.h"
#include "support/left_click.h"
#include "support/testdb.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The progress page of a run reads at the window's size without scrolling sideways: the page
// is no wider than its view (a long status wraps), and every message of `lists` wraps within the
// list's width, its lines all inside its row. The failure names what runs past.
inline ::testing::AssertionResult ProgressReadsWhole(QWidget* progress,
                                                     std::initializer_list<QListWidget*> lists)
{
    QApplication::processEvents();
    QStringList past;
    if (auto* scroll = progress->findChild<QScrollArea*>()) {
        if (scroll->horizontalScrollBar()->maximum() > 0)
            past << QStringLiteral("the page, %1 px wider than its view")
                        .arg(scroll->horizontalScrollBar()->maximum());
    } else {
        past << QStringLiteral("the page has no view");
    }
    for (QListWidget* list : lists) {
        const int room = list->viewport()->width();
        const QFontMetrics fm = list->fontMetrics();
        for (int i = 0; i < list->count(); ++i) {
            const QString text = list->item(i)->text();
            const QRect row = list->visualItemRect(list->item(i));
            const int lines =
                fm.boundingRect(QRect(0, 0, row.width(), 1000000), Qt::TextWordWrap, text)
                    .height();
            if (row.width() > room || lines > row.height())
                past << QStringLiteral("%1 \"%2\" (%3 x %4 px for %5 px of lines in a %6 px wide "
                                       "view)")
                            .arg(list->objectName(), text)
                            .arg(row.width())
                            .arg(row.height())
                            .arg(lines)
                            .arg(room);
        }
    }
    if (!past.isEmpty())
        return ::testing::AssertionFailure()
               << "runs past its room: " << past.join("; ").toStdString();
    return ::testing::AssertionSuccess();
}

class BatchWindowTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        BeforeStartup();
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
        BeforeOpening();
        StartForm->batch->click();
        w = batch_window;
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        delete w;
        DestroyStartupObjects();
        DbTest::TearDown();
    }
    // Runs on the test's new database, before the program starts on it.
    virtual void BeforeStartup() {}
    // Runs after start-up, before the window opens.
    virtual void BeforeOpening() {}

    template <class T>
    T* find(const char* name)
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(const char* name) { find<QPushButton>(name)->click(); }

    // How many rows of `table` name each file.
    std::map<QString, int> rowsPerFile(const QString& table)
    {
        std::map<QString, int> rows;
        QSqlQuery q =
            admin().run("SELECT file_name, COUNT(*) FROM " + table + " GROUP BY file_name");
        while (q.next())
            rows[q.value(0).toString()] = q.value(1).toInt();
        return rows;
    }
    // The window opened again from the launcher, as after a new start of the program.
    void reopen()
    {
        delete w;
        StartForm->batch->click();
        w = batch_window;
        ASSERT_NE(w, nullptr);
    }

    // A click on row `row` of the sound list, where the user sees it: the press and release go
    // to the row's place in the list.
    void clickSoundFile(int row) { sendToSoundFile(row, false); }
    // A double click on it: the file is analysed alone.
    void doubleClickSoundFile(int row) { sendToSoundFile(row, true); }
    void sendToSoundFile(int row, bool twice)
    {
        QListWidget* list = w->soundList;
        QListWidgetItem* item = list->item(row);
        ASSERT_NE(item, nullptr) << "row " << row;
        ASSERT_TRUE(list->isVisible()) << "the sound list is not shown";
        list->scrollToItem(item);
        const QRect place = list->visualItemRect(item);
        ASSERT_FALSE(place.isEmpty());
        const QPointF at = place.center();
        QWidget* viewport = list->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        ASSERT_EQ(list->currentRow(), row);
        if (!twice)
            return;
        QMouseEvent again(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &again);
        QApplication::sendEvent(viewport, &release);
    }

    // A click on the name of `page` in the list of pages, where the user sees it.
    void choosePage(QWidget* page)
    {
        ui::PageTabs* names = w->page_tabs;
        QListWidgetItem* item = names->item(w->batch_controls->indexOf(page));
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->isHidden()) << item->text().toStdString();
        names->scrollToItem(item);
        LeftClickAt(names->viewport(), QPointF(names->visualItemRect(item).center()));
        ASSERT_EQ(w->batch_controls->currentWidget(), page);
    }

    // The captions of the pages whose tabs show, in their order.
    QStringList revealed()
    {
        QStringList tabs;
        for (int i = 0; i < w->batch_controls->count(); ++i)
            if (w->batch_controls->isTabVisible(i))
                tabs << w->batch_controls->tabText(i);
        return tabs;
    }
    QString current() { return w->batch_controls->tabText(w->batch_controls->currentIndex()); }

    // Idle events until the run ends (at most `limit` of them); answers how many ran.
    int runIdle(int limit = 1000)
    {
        int n = 0;
        while (w->running && n < limit) {
            ui::IdleDispatcher::instance().runOnce();
            ++n;
        }
        return n;
    }

    // Names the batch, saves what `save` says (as the window has it when below 0) and walks the
    // wizard to the segmentation page on the folder `folder` (subfolders when asked), the time
    // stamp of its first file checked.
    void walkToSegmentation(const QString& name, int save, const QString& folder,
                            bool subfolders = false)
    {
        w->batch_mode->setItemIndex(1);
        w->batch_name1->setText(name);
        click("batch_choices");
        if (save >= 0)
            w->save1->setItemIndex(save);
        click("goto_parameters");
        click("features_calc");
        w->data_type->setItemIndex(subfolders ? 1 : 0);
        w->DirectoryListBox1->setDirectory(folder);
        click("show_files");
        click("test_time_stamp");
        clickSoundFile(0);
        click("to_segmentation");
    }
    // The same, then on to the review page.
    void walkWizard(const QString& name, int save, const QString& folder, bool subfolders)
    {
        walkToSegmentation(name, save, folder, subfolders);
        if (save == 0 || save == 1) {
            click("segmentation_done");
            click("to_output");
        }
        click("to_review");
    }

    Tbatch* w = nullptr;
};
