// Keeping what was measured: "Add rec" (a statistics row or a syllable record of the outlined
// interval), saving every syllable of an interval, and the File menu's "Save syllable features".
#include "explore/ui/exploration.h"

#include "processing/option.h"
#include "processing/run_filer.h"
#include "store/dataform.h"
#include "platform/dialogs.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/radiogroup.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

using platform::db::DbError;


void TForm1::AddBtClick(QObject* sender)
{
    Q_UNUSED(sender);
    const int n = display->currentPage() == Song1 ? 1 : 2;
    Sound s = S(n);
    if (!(n == 1 ? interval_stats1 : interval_stats2)) {
        ui::messageBox(QStringLiteral("Please Outline the sound and try again"), QString(),
                       ui::btnOk);
        return;
    }
    if (s.c.CalcMode->itemIndex() == explore::kSaveAllOutline) {
        SaveAllSyllables(n - 1);
        return;
    }
    const QString table = s.c.table_name->text();
    if (option)
        option->syllable_table = table;
    if (s.c.features_display->currentIndex() == 2) {
        AddStatisticsRow(n);
        return;
    }

    // A syllable record of the interval, in the table the sound's page shows.
    if (!DataForm)
        return;
    const explore::IntervalStats& st = n == 1 ? interval1 : interval2;
    const double ms = SoundMsPerFrame(n);
    s.calc.syllable = explore::SyllableRecord(s.calc.syllable, st, ms, record_serial,
                                              s.c.bird_name->text());
    RunFiler filer(DataForm);
    filer.choices.tables.syllable_table = table;
    filer.file_name = s.c.name->text();
    filer.comments = (n == 1 ? m1 : m2).comments->text();
    try {
        filer.SaveSyllableRow(s.calc.syllable, ms);
        ++record_serial;
    } catch (const DbError& e) {
        // The server's reason; nothing was added.
        ui::messageBox(e.message(), QString(), ui::btnOk, ui::Icon::Error);
        return;
    }
    // Every page that shows this table counts the new row.
    ShowTableCount(table);
}

void TForm1::Save1Click()
{
    s1.features_display->setCurrentIndex(2);
    if (interval_stats1) {
        AddBtClick(this);
        return;
    }
    ui::messageBox(QStringLiteral("Before you can save syllable features you must outline the "
                                  "sound interval. Click on the sonogram in two different "
                                  "locations and then try again"),
                   QString(), ui::btnOk, ui::Icon::Error);
}
