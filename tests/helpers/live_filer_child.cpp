// A live window in a process of its own that dies while it files: it opens a live window on the
// data root and database of its environment (BRX_HOME, db.properties, the test server), monitors
// it in the save mode of its first argument (the item of the window's own save-mode control), and
// is killed by the signal SIGKILL during the first filing that gets as far as its second argument
// says:
//   "commit" (the default)  between the move of the file and the commit of its rows;
//   "rescue"                right after a file was moved into the rescue folder, before anything
//                           else is written.
// The third argument chooses the window: "eight" (the default) the eight-channel window, its
// channel 1; "slaves" the window with slave channels, its master alone. A fourth argument
// "recorder" presses the eight-channel window's "New Recorder" before Start (the launcher starts
// the recorder of the window with slave channels as it opens it). It ends with exit code 3 when
// no filing got that far.
#include "app/startform.h"
#include "app/startup.h"
#include "live/live_channel.h"
#include "live/ui/sal.h"
#include "live/ui/soundlive.h"
#include "platform/dialogs.h"
#include "platform/ui/application.h"
#include "platform/ui/radiogroup.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// Makes the filer of `channel` die where `where` says.
void DieWhere(live::LiveChannel& channel, const char* where)
{
    if (std::strcmp(where, "rescue") == 0) {
        channel.filer.after_move = [](const QString& now_at) {
            if (now_at.contains(QStringLiteral("/rescue/")))
                std::raise(SIGKILL);
        };
    } else {
        channel.filer.between_move_and_commit = [] { std::raise(SIGKILL); };
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application app(argc, argv);
    ui::DialogScript::setScripted(true);
    const int mode = argc > 1 ? std::atoi(argv[1]) : live::kAll;
    const char* where = argc > 2 ? argv[2] : "commit";
    const bool slaves = argc > 3 && std::strcmp(argv[3], "slaves") == 0;
    const bool recorder = argc > 4 && std::strcmp(argv[4], "recorder") == 0;
    CreateStartupObjects();
    qint64 now = 0;
    if (slaves) {
        StartForm->brainClick();
        Tsal* w = sal;
        if (!w)
            return 2;
        w->start_timerTimer();
        w->clock = [&now] { return now; };
        // The song's bouts last about 60 ms: files are kept when a bout is longer than 28.
        w->BoutMinDurTB->setValue(20);
        w->save1->setItemIndex(mode);
        DieWhere(*w->master, where);
        w->startClick();
        for (int i = 0; i < 400 && w->monitoring; ++i) {
            now += 250;
            w->Timer1Timer();
        }
        return 3;
    }
    StartForm->live->click();
    Tsound_live* w = sound_live;
    if (!w)
        return 2;
    w->on_start_timerTimer();
    w->clock = [&now] { return now; };
    // The song's bouts last about 100 ms: files are kept when a bout is longer than 28.
    w->BoutMinDurTB->setValue(20);
    w->save[0]->setCurrentIndex(mode);
    DieWhere(*w->channels[0], where);
    if (recorder)
        w->recorder->click();
    w->startClick();
    for (int i = 0; i < 400 && w->monitoring; ++i) {
        now += 250;
        w->Timer1Timer();
    }
    return 3;
}
