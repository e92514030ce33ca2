#pragma once
// The eight-channel live window opened from the launcher, on the test's database and data root,
// with its ticks driven by the test on a clock of the test's own.
#include "app/startform.h"
#include "app/startup.h"
#include "live/ui/soundlive.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "processing/option.h"
#include "store/dataform.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

#include "live_test_base.h"

class LiveWindowTest : public LiveTestBase<Tsound_live> {
protected:
    void SetUp() override
    {
        LiveTestBase::SetUp();
        // Every channel its own animal, tables and folders; the song's syllables, its quiet
        // introductory notes too, stand above the amplitude threshold of slider position 80
        // (the README's recipe).
        for (int ch = 0; ch < Tsound_live::N; ++ch) {
            Row(ch, "bird_ID", QStringLiteral("b%1").arg(ch + 1));
            Row(ch, "syllable_table", QStringLiteral("syll_b%1").arg(ch + 1));
            Row(ch, "hatching_date", QStringLiteral("2007-05-01"));
            if (recipe_preset)
                Row(ch, "deriv_thresh", QString::number(kRecipeThreshold));
            Row(ch, "save", QStringLiteral("0"));
        }
        BeforeOpening();
        w = Open();
    }

    // A new window from the launcher, through its start-up sequence, on the test's clock.
    Tsound_live* Open()
    {
        StartForm->live->click();
        Tsound_live* window = Keep(sound_live);
        window->on_start_timerTimer();
        window->clock = [this] { return now_ms; };
        // A file cut across the song's silent end holds only bouts shorter than the 420 ms of
        // the slider's first position: files are kept when a bout is longer than 28 ms.
        if (recipe_preset)
            window->BoutMinDurTB->setValue(kRecipeBoutPosition);
        return window;
    }

    // The two settings of the README's recipe ("Feeding the live window"): the primary
    // threshold's position and that of "or if bout duration is longer than".
    static constexpr int kRecipeThreshold = 80;
    static constexpr int kRecipeBoutPosition = 20;
    // Whether the fixture sets them itself (a test that walks the recipe through the controls
    // clears it in its constructor: the rows then hold what a new settings table holds).
    bool recipe_preset = true;

    // A value of the settings row of channel ch.
    void Row(int ch, const char* key, const QString& value)
    {
        DataForm->WriteSettingValue(ch + 3, QLatin1String(key), value);
    }

    // Ticks until every input folder of the active channels is empty (at most `limit` ticks);
    // answers the ticks taken.
    int TickUntilFiled(int limit = 400, Tsound_live* window = nullptr)
    {
        Tsound_live* t = window ? window : w;
        for (int i = 0; i < limit; ++i) {
            bool waiting = false;
            for (int ch = 0; ch < Tsound_live::N; ++ch)
                if (t->save[ch]->currentIndex() != 0
                    && !Files(platform::mapPath(t->chan_in[ch]->text())).isEmpty())
                    waiting = true;
            if (!waiting || !t->monitoring)
                return i;
            Tick(1, t);
        }
        return limit;
    }

    // Runs the recorder imitation with these arguments on the test's data root.
    void Record(const QStringList& arguments) { RunRecorder(arguments); }

    // A whole song file (the first `seconds` of the real song) named as the recorder names
    // channel c's file recorded at hh:mm:ss of 18 June 2007.
    static QString SongName(int c, int hh, int mm, int ss, int ms = 0)
    {
        return QStringLiteral("R%1_June_18_2007_%2.wav")
            .arg(c)
            .arg((hh * 3600 + mm * 60 + ss) * 1000 + ms);
    }
};
