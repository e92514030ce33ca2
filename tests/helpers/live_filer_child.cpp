// A live window in a process of its own that dies while it files: it opens the eight-channel
// window on the data root and database of its environment (BRX_HOME, db.properties, the test
// server), monitors channel 1 in the save mode of its argument, and is killed by the signal
// SIGKILL between the move of the first file it files and the commit of that file's rows. It
// ends with exit code 3 when no file got that far.
#include "app/startform.h"
#include "app/startup.h"
#include "live/live_channel.h"
#include "live/ui/soundlive.h"
#include "platform/dialogs.h"
#include "platform/ui/application.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application app(argc, argv);
    ui::DialogScript::setScripted(true);
    const int mode = argc > 1 ? std::atoi(argv[1]) : live::kAll;
    CreateStartupObjects();
    StartForm->live->click();
    Tsound_live* w = sound_live;
    if (!w)
        return 2;
    w->on_start_timerTimer();
    qint64 now = 0;
    w->clock = [&now] { return now; };
    // The song's bouts last about 100 ms: files are kept when a bout is longer than 28.
    w->BoutMinDurTB->setValue(20);
    w->save[0]->setCurrentIndex(mode);
    w->channels[0]->filer.between_move_and_commit = [] { std::raise(SIGKILL); };
    w->startClick();
    for (int i = 0; i < 400 && w->monitoring; ++i) {
        now += 250;
        w->Timer1Timer();
    }
    return 3;
}
