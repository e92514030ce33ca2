#include "app/startup.h"

#include "app/automation.h"

#include "processing/option.h"
#include "processing/ui/preview.h"
#include "processing/ui/optionswindow.h"
#include "explore/ui/exploration.h"
#include "explore/ui/opensound.h"
#include "store/dataform.h"
#include "frame/ui/animalsform.h"
#include "frame/ui/datamanagement.h"
#include "frame/ui/logindialog.h"
#include "frame/ui/okdialogs.h"
#include "app/startform.h"
#include "frame/ui/tabledialog.h"
#include "platform/desktop_open.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/pagecontrol.h"
#include "platform/ui/qtdialogs.h"
#include "processing/ui/batchwindow.h"
#include "tables/ui/clusterit.h"
#include "maps/ui/dvdmap.h"
#include "live/ui/sal.h"
#include "live/ui/soundlive.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine cl;
    bool reg = false, unreg = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.size() < 2 || (a[0] != '/' && a[0] != '-'))
            continue;
        const QString name = a.mid(1);
        if (name.compare(QLatin1String("regserver"), Qt::CaseInsensitive) == 0)
            reg = true;
        else if (name.compare(QLatin1String("unregserver"), Qt::CaseInsensitive) == 0)
            unreg = true;
        else if (name.compare(QLatin1String("automation"), Qt::CaseInsensitive) == 0)
            cl.automation = true;
    }
    // Registration is tested first: with both switches only registration happens.
    if (reg)
        cl.registration = ServerSwitch::RegServer;
    else if (unreg)
        cl.registration = ServerSwitch::UnregServer;
    return cl;
}

void CreateStartupObjects()
{
    StartForm = new TStartForm;
    DataForm = new TDataForm(qApp);
    TDataForm::openDocument = [](const QString& path) { return platform::OpenWithDesktop(path); };
    option = new Toption(qApp);
    OptionsWindow = new TOptionsWindow(option);
    StartForm->SetModule(QStringLiteral("options"), [] {
        option->return_to_launcher = true;
        return static_cast<QWidget*>(OptionsWindow);
    });
    StartForm->SetModule(QStringLiteral("batch"), [] {
        // A new batch window at every press; batch_window names the newest.
        auto* w = new Tbatch(StartForm);
        batch_window = w;
        return static_cast<QWidget*>(w);
    });
    StartForm->SetModule(QStringLiteral("single"), [] {
        // A new exploration window at every press; Form1 names the newest.
        auto* w = new TForm1(StartForm);
        Form1 = w;
        return static_cast<QWidget*>(w);
    });
    StartForm->SetModule(QStringLiteral("similarity_batch"), [] {
        // A new exploration window on its "Similarity batch" page; Form1 names the newest.
        auto* w = new TForm1(StartForm);
        Form1 = w;
        w->display->setCurrentPage(w->simlilarity_batch);
        return static_cast<QWidget*>(w);
    });
    StartForm->SetModule(QStringLiteral("clusters"), [] {
        // A new clustering window at every press; clusterIt names the newest.
        auto* w = new TclusterIt(StartForm);
        clusterIt = w;
        return static_cast<QWidget*>(w);
    });
    StartForm->SetModule(QStringLiteral("dvd"), [] {
        // A new feature-map window at every press; DVD_map names the newest.
        auto* w = new TDVD_map(StartForm);
        DVD_map = w;
        return static_cast<QWidget*>(w);
    });
    StartForm->SetModule(QStringLiteral("live"), [] {
        // A new live window at every press; sound_live names the newest.
        auto* w = new Tsound_live(StartForm);
        sound_live = w;
        return static_cast<QWidget*>(w);
    });
    StartForm->SetModule(QStringLiteral("brain"), [] {
        // A new window with slave channels at every press; sal names the newest.
        auto* w = new Tsal(StartForm);
        sal = w;
        w->recorder_state->setText(StartForm->recorder_status);
        return static_cast<QWidget*>(w);
    });
    tableDialog = new TtableDialog;
    TtableDialog::InstallChooser();
    animals_form = new Tanimals_form;
    OKHelpBottomDlg = new TOKHelpBottomDlg;
    previewSound = new TpreviewSound;
    open_sound = new Topen_sound;
    DataManagement = new TDataManagement;
    StartForm->SetModule(QStringLiteral("data_management"), [] { return DataManagement; });
    StartForm->ShowSettingsTableName();
}

void DestroyStartupObjects()
{
    auto drop = [](auto*& object) {
        delete object;
        object = nullptr;
    };
    drop(DataManagement);
    drop(open_sound);
    drop(previewSound);
    drop(animals_form);
    drop(tableDialog);
    drop(OKHelpBottomDlg);
    drop(OptionsWindow);
    drop(option);
    drop(StartForm);
    drop(DataForm);
}

int VirelleMain(int argc, char** argv)
{
    const QDateTime started = QDateTime::currentDateTime();
    const CommandLine cl = ParseCommandLine(argc, argv);
    if (cl.registration != ServerSwitch::None) {
        // No window and no database: the bus's service file only.
        QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (program.isEmpty())
            program = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
        return automation::HandleRegistration(cl.registration, program);
    }

    ui::Application app(argc, argv);
    ui::installQtDialogs();
    TDataForm::loginPrompt = AskLogin;
    platform::ensureDataRoot();
    // Scratch files of runs that ended without cleaning up (a crash, a kill).
    platform::removeStaleScratchFiles(started);

    try {
        CreateStartupObjects();
    } catch (const std::exception& e) {
        ui::Application::showException(e);
        return 0;
    }
    automation::Host host(cl.automation);
    host.Register();
    // The close check runs before the launcher lets anything go.
    TStartForm::closeCheck = [&host] { return host.MayClose(); };
    StartForm->show();
    const int code = app.exec();
    TStartForm::closeCheck = nullptr;
    return code;
}
