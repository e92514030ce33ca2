#pragma once
// A live window's fixture on a database server of the suite's own, which a test can stop dead and
// let go on (support/own_server.h). The fixture's database, data root and window are made on it
// as on the shared server; a statement the server does not answer is given up after kTimeout
// seconds.
#include "platform/dialogs.h"
#include "platform/ui/qtdialogs.h"
#include "store/dataform.h"
#include "support/left_click.h"
#include "support/own_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

template <class Fixture>
class OnOwnServer : public OnServerOfItsOwn<Fixture, 5> {
protected:
    using Base = OnServerOfItsOwn<Fixture, 5>;
    using Base::kTimeout;
    using Base::server_;

    // The server stops answering right after it has carried out the first statement of the
    // gateway's that begins with `prefix` (from now on, until the test lets it go on).
    void FreezeAfter(const QString& prefix)
    {
        DataForm->MyConnection1.answerLost = [prefix](const QString& sql) {
            if (sql.startsWith(prefix) && !server_->frozen())
                server_->freeze();
            return false;
        };
    }

    // The user presses Start, and the server stops answering while Start makes the tables,
    // after it has read the settings and before it is asked about any earlier filing; then it
    // goes on. The window keeps monitoring. Answers the window's clock when Start was pressed.
    qint64 StartWhileTheServerStopsAtTheTables()
    {
        FreezeAfter(QStringLiteral("CREATE TABLE"));
        ui::DialogScript::clear();
        const qint64 started = this->now_ms;
        this->w->start->click();
        DataForm->MyConnection1.answerLost = nullptr;
        EXPECT_TRUE(server_->frozen());
        server_->thaw();
        EXPECT_TRUE(this->w->monitoring);
        return started;
    }

    // The user presses Start with a click of the mouse while the server stops at the tables, as
    // above, and leaves open the first box Start shows once the engine tick runs. Every box of
    // Start is a real one, answered by a click of its button; while that one waits (the engine
    // tick runs under it), the server goes on, the window's clock moves 30 s on and `meanwhile`
    // runs, and it is answered once `done` holds, monitoring has ended, or a minute has passed.
    // Answers the text of the box left open.
    QString StartByClickLeavingItsBoxOpen(const std::function<void()>& meanwhile,
                                          const std::function<bool()>& done)
    {
        FreezeAfter(QStringLiteral("CREATE TABLE"));
        ui::installQtDialogs();
        ui::DialogScript::clear();
        ui::DialogScript::setScripted(false);
        QString said;
        // The box left open, and the box on the screen at the last look (each is null once its
        // box is gone).
        QPointer<QMessageBox> held, seen;
        bool held_one = false;
        int tries = 0;
        QElapsedTimer waited;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QMessageBox* box = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible())
                    box = b;
            if (!box)
                return;
            if (box != seen) {
                // Seen for the first time: it settles on the screen for a tick.
                seen = box;
                tries = 0;
                if (!held_one && this->w->Timer1->isActive()) {
                    held_one = true;
                    held = box;
                    said = box->text();
                    DataForm->MyConnection1.answerLost = nullptr;
                    EXPECT_TRUE(server_->frozen());
                    server_->thaw();
                    this->now_ms += 30000;
                    meanwhile();
                    waited.start();
                }
                return;
            }
            if (held && box == held.data() && !done() && this->w->monitoring && waited.elapsed() < 60000)
                return;
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            if (ok && tries++ < 10) {
                QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
                return;
            }
            ADD_FAILURE() << "the box \"" << box->text().toStdString() << "\" took no click";
            box->done(QMessageBox::Ok);
        });
        watch.start();
        QPushButton* start = this->w->start;
        LeftClickAt(start, QPointF(start->width() / 2.0, start->height() / 2.0));
        watch.stop();
        ui::DialogScript::setScripted(true);
        DataForm->MyConnection1.answerLost = nullptr;
        server_->thaw();
        EXPECT_TRUE(held_one) << "Start showed no box once the engine tick ran";
        return said;
    }
};
