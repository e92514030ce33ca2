#pragma once
// The window with slave channels opened through the launcher's hidden "Live Sound && Brain"
// handler, on the test's database and data root, with its ticks driven by the test on a clock of
// the test's own.
#include "app/startform.h"
#include "app/startup.h"
#include "charts/ui/markchart.h"
#include "live/ui/sal.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/numlabel.h"
#include "platform/ui/radiogroup.h"
#include "processing/option.h"
#include "store/dataform.h"
#include "support/testdb.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include "live_test_base.h"

class SalTest : public LiveTestBase<Tsal> {
protected:
    void SetUp() override
    {
        LiveTestBase::SetUp();
        recorder_start_ = TStartForm::startDetached;
        TStartForm::startDetached = [this](const QString& program, const QStringList&) {
            recorder_started << program;
            return true;
        };
        // The animal 001; the imitation's recordings (18 June 2007) are 48 days after its
        // hatching; the song's syllables stand above the threshold of position 60.
        Row(2, "bird_ID", "001");
        Row(2, "syllable_table", "syll_001");
        Row(2, "hatching_date", "2007-05-01");
        Row(2, "deriv_thresh", "60");
        Row(2, "entropy_thresh", "200");
        BeforeOpening();
        w = Open();
    }
    void TearDown() override
    {
        LiveTestBase::TearDown();
        TStartForm::startDetached = recorder_start_;
    }

    // A new window through the launcher's handler and its start-up, on the test's clock.
    Tsal* Open()
    {
        StartForm->brainClick();
        Tsal* window = Keep(sal);
        window->start_timerTimer();
        window->clock = [this] { return now_ms; };
        // The song's bouts last about 60 ms: files are kept when a bout is longer than 28.
        window->BoutMinDurTB->setValue(20);
        // Raw features and syllables.
        window->save1->setItemIndex(0);
        return window;
    }

    void Row(int row, const char* key, const QString& value)
    {
        DataForm->WriteSettingValue(row, QLatin1String(key), value);
    }
    // Slave s active (row s + 2), before the window opens.
    void ActiveInRow(int s, bool active = true) { Row(s + 2, "active_or_slave", active ? "1" : "0"); }

    // Ticks until the master's folder is empty (at most `limit`; of `w` unless another window
    // is named); answers the ticks taken.
    int TickUntilFiled(int limit = 200, Tsal* window = nullptr)
    {
        Tsal* t = window ? window : w;
        for (int i = 0; i < limit; ++i) {
            if (Files(In(0)).isEmpty() || !t->monitoring)
                return i;
            Tick(1, t);
        }
        return limit;
    }

    // The recorder imitation for the window with slave channels.
    void Record(const QStringList& arguments) { RunRecorder(QStringList{"--master"} + arguments); }

    QStringList recorder_started;
    decltype(TStartForm::startDetached) recorder_start_;  // the launcher's own, put back
};

// The age of the imitation's recordings of 18 June 2007 for the hatching date 1 May 2007.
constexpr int kAge = 48;
