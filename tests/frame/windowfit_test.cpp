// Every window made at start-up, opened offscreen on a 1280 x 800 screen: its frame lies on the
// screen, its title stands whole, and every button of the page shown is wholly in view.
#include "processing/option.h"
#include "processing/ui/optionswindow.h"
#include "processing/ui/preview.h"
#include "processing/ui/segmentationframe.h"
#include "store/dataform.h"
#include "frame/ui/animalsform.h"
#include "frame/ui/datamanagement.h"
#include "frame/ui/logindialog.h"
#include "frame/ui/okdialogs.h"
#include "app/startform.h"
#include "app/startup.h"
#include "frame/ui/tabledialog.h"
#include "platform/dialogs.h"
#include "platform/ui/qtdialogs.h"
#include "platform/ui/windowfit.h"
#include "support/testdb.h"
#include "support/windowfit.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QTimer>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

namespace {

class WindowFitTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        Toption::taperBuilder = nullptr;
        CreateStartupObjects();
    }
    void TearDown() override
    {
        DestroyStartupObjects();
        DbTest::TearDown();
    }
};

TEST_F(WindowFitTest, LauncherAndDialogs)
{
    StartForm->show();
    EXPECT_WINDOW_FITS(StartForm, "launcher");

    TLoginDialog login(LoginValues{});
    login.show();
    EXPECT_WINDOW_FITS(&login, "login dialog");
    // The socket path of the private server stands whole in its field.
    login.socket->setText(QStringLiteral("/home/researcher/brx/mysql.sock"));
    EXPECT_GE(login.socket->width(),
              login.socket->fontMetrics().horizontalAdvance(login.socket->text()));

    OKHelpBottomDlg->show();
    EXPECT_WINDOW_FITS(OKHelpBottomDlg, "OK dialog");

    tableDialog->show();
    EXPECT_WINDOW_FITS(tableDialog, "table dialog");

    animals_form->show();
    for (int page = 0; page < animals_form->datapages->count(); ++page) {
        animals_form->datapages->setCurrentIndex(page);
        EXPECT_WINDOW_FITS(animals_form,
                           "animals, page " + animals_form->datapages->tabText(page).toStdString());
    }

    previewSound->show();
    EXPECT_WINDOW_FITS(previewSound, "preview");

    // A panel fits whatever window embeds it; this owner only shows it.
    struct : SegmentationPanelOwner {
        SegmentationSet* PanelSet(const SegmentationPanel&, SegmentationControl) override
        {
            return nullptr;
        }
        void PanelChanged(const SegmentationPanel&, SegmentationControl) override {}
        double PanelMsPerFrame(const SegmentationPanel&) const override { return 0; }
    } owner;
    TFrame1 frame(owner);
    frame.show();
    EXPECT_WINDOW_FITS(&frame, "segmentation frame");
}

// What a box opened through the dialog layer with the real windows showed while it was open.
struct OpenedBox {
    int width = 0;
    QString title;
    int pointer = -1;  // the program's own pointer shape over it, -1 for none
};

OpenedBox OpenAndMeasure(const std::function<void()>& open)
{
    OpenedBox seen;
    ui::installQtDialogs();
    ui::DialogScript::setScripted(false);
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        windowfit::Settle();
        seen.width = box->width();
        seen.title = box->windowTitle();
        if (const QCursor* pointer = QApplication::overrideCursor())
            seen.pointer = pointer->shape();
        box->reject();
    });
    open();
    ui::DialogScript::setScripted(true);
    return seen;
}

TEST_F(WindowFitTest, TitlesStandWholeAsTheTitleBarShowsThem)
{
    // The title bar shows the program's name after each title; its buttons take room beside it.
    ASSERT_EQ(QGuiApplication::applicationDisplayName(), "BRX2011");
    QFont bold = QApplication::font();
    bold.setBold(true);
    auto needs = [&bold](const QString& title) {
        return QFontMetrics(bold).horizontalAdvance(title + QString::fromUtf8(" \u2014 BRX2011"))
               + ui::kTitleBarRoom;
    };
    const OpenedBox message = OpenAndMeasure(
        [] { ui::messageBox("done within 0 seconds", "Batch", ui::btnOk, ui::Icon::Information); });
    EXPECT_EQ(message.title, "Batch");
    EXPECT_GE(message.width, needs("Batch"));

    const OpenedBox input = OpenAndMeasure([] {
        QString name = "raw_bird1";
        ui::inputQuery("Virelle Pro", "raw features table:", name);
    });
    EXPECT_EQ(input.title, "Virelle Pro");
    EXPECT_GE(input.width, needs("Virelle Pro"));

    animals_form->show();
    windowfit::Settle();
    EXPECT_EQ(animals_form->windowTitle(), "Animals");
    EXPECT_GE(animals_form->width(), needs("Animals"));
}

// A box that asks the user in the middle of long work shows the ordinary pointer, not the wait
// cursor; the work's cursor stands again once the box is answered.
TEST_F(WindowFitTest, ABoxAskedDuringLongWorkShowsTheOrdinaryPointer)
{
    const std::function<void()> boxes[] = {
        [] { ui::messageBox("No signal identified", QString(), ui::btnOk); },
        [] {
            QString name = "raw_bird1";
            ui::inputQuery("Virelle Pro", "raw features table:", name);
        },
    };
    for (const auto& open : boxes) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const OpenedBox box = OpenAndMeasure(open);
        EXPECT_GT(box.width, 0);
        EXPECT_EQ(box.pointer, Qt::ArrowCursor);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QApplication::restoreOverrideCursor();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(WindowFitTest, DataManagementOnEveryPageMaximizedAndRestored)
{
    TDataManagement& w = *DataManagement;
    w.show();
    ASSERT_TRUE(w.isMaximized());
    for (bool maximized : {true, false}) {
        if (!maximized)
            w.showNormal();
        const std::string state = maximized ? "maximized, " : "restored, ";
        for (int page = 0; page < w.datapages->count(); ++page) {
            if (!w.datapages->isTabVisible(page))
                continue;
            w.datapages->setCurrentIndex(page);
            const std::string name = state + w.datapages->tabText(page).toStdString();
            EXPECT_WINDOW_FITS(&w, name);
            EXPECT_TRUE(windowfit::TextsWhole(&w)) << name;
            if (w.datapages->currentWidget() == w.animals_table) {
                // The edit panel that "Add/Edit animal record" opens.
                w.allow_changes->click();
                EXPECT_WINDOW_FITS(&w, name + " with the edit panel");
                w.allow_changes->click();
            }
            if (w.datapages->currentWidget() == w.data_table) {
                for (int inner = 0; inner < w.manage_tables->count(); ++inner) {
                    w.manage_tables->setCurrentIndex(inner);
                    EXPECT_WINDOW_FITS(&w, name + ", " + w.manage_tables->tabText(inner).toStdString());
                    EXPECT_TRUE(windowfit::TextsWhole(&w))
                        << name << ", " << w.manage_tables->tabText(inner).toStdString();
                }
            }
        }
    }
}

TEST_F(WindowFitTest, OptionsWindowNamesEveryPageInView)
{
    TOptionsWindow& w = *OptionsWindow;
    StartForm->options->click();
    ASSERT_TRUE(w.isVisible());
    QListWidget* names = w.PageTabs;
    ASSERT_EQ(names->count(), w.PageControl1->count());
    windowfit::Settle();
    EXPECT_TRUE(windowfit::EntriesApart(names));
    for (int i = 0; i < names->count(); ++i) {
        // Each page's name stands whole in the list, and choosing it shows its page.
        QString caption = w.PageControl1->tabText(i);
        caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
        EXPECT_EQ(names->item(i)->text(), caption);
        const QRect place = names->visualItemRect(names->item(i));
        EXPECT_TRUE(names->viewport()->rect().contains(place)) << caption.toStdString();
        EXPECT_GE(place.width(), names->fontMetrics().horizontalAdvance(caption))
            << caption.toStdString();
        names->setCurrentRow(i);
        EXPECT_EQ(w.PageControl1->currentIndex(), i);
        EXPECT_WINDOW_FITS(&w, "Options, " + caption.toStdString());
        // A label with no control to name shows an ampersand as written: a doubled one would
        // stand doubled on the screen.
        for (QLabel* l : w.PageControl1->currentWidget()->findChildren<QLabel*>()) {
            if (l->isVisible() && !l->buddy()) {
                EXPECT_FALSE(l->text().contains(QStringLiteral("&&")))
                    << caption.toStdString() << ": " << l->text().toStdString();
            }
        }
        if (caption == QStringLiteral("View settings")) {
            const QList<QLabel*> labels = w.PageControl1->currentWidget()->findChildren<QLabel*>();
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
                return l->isVisible() && l->text().contains(QStringLiteral("Explore & Score"));
            }));
        }
    }
    // A page chosen by the program is the one marked in the list.
    w.PageControl1->setCurrentIndex(4);
    EXPECT_EQ(names->currentRow(), 4);
}

}  // namespace
