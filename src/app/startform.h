#pragma once
// The launcher: the program's main window, from which every module is opened.
#include "frame/ui/launcherlink.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

class TStartForm : public QWidget, public LauncherLink {
    Q_OBJECT
public:
    explicit TStartForm(QWidget* parent = nullptr);
    ~TStartForm() override;

    // A module's window maker: called at every click of its button; answers the window to show
    // (a new one for most modules, the existing one for Options and data management).
    using ModuleMaker = std::function<QWidget*()>;
    // Wires a module button (by its name: "single", "batch", "options"...). A button without a
    // module stays disabled.
    void SetModule(const QString& button, ModuleMaker maker);

    QPushButton* single;
    QPushButton* live;
    QPushButton* dvd;
    QPushButton* clusters;
    QPushButton* batch;
    QPushButton* data_management;
    QPushButton* options;
    QPushButton* similarity_batch;
    QPushButton* brain;
    QPushButton* move_away;
    QPushButton* Exit;
    QPushButton* new_settings;
    QPushButton* change_settings;
    QLabel* settings_table;
    QPushButton* BitBtn39;
    QPushButton* help5;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn11;
    QPushButton* BitBtn4;
    QPushButton* BitBtn5;
    QPushButton* BitBtn6;
    QPushButton* BitBtn10;
    QLabel* LinkLabel1;
    QLabel* LinkLabel2;
    QLabel* LinkLabel3;
    QLabel* please_wait;


    void singleClick();
    void similarity_batchClick();
    void liveClick();
    void brainClick();
    void batchClick();
    void clustersClick();
    void dvdClick();
    void optionsClick();
    void data_managementClick();
    void new_settingsClick();
    void change_settingsClick();
    void ExitClick();
    void move_awayClick();
    void BitBtn39Click();
    void LinkLabel1LinkClick(const QString& link);
    void help5Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn10Click();

    // The settings table name shown after "Settings table".
    void ShowSettingsTableName() override;

    // LauncherLink: what the module windows ask of the launcher (the newest launcher serves).
    void BringLauncherToFront() override;
    void RaiseLauncher() override { raise(); }
    bool SimilarityBatchEnabled() const override { return similarity_batch->isEnabled(); }
    void OpenSimilarityBatch() override { similarity_batchClick(); }
    bool ClusteringEnabled() const override { return clusters->isEnabled(); }
    void OpenClustering() override { clustersClick(); }

    // Help texts (exact where given in full), for the help buttons.
    static QString HelpText(const QString& button);

    // Runs when the user ends the program from the launcher: the close check (an exit with
    // automation objects alive asks first). Answers whether the program may end.
    static std::function<bool()> closeCheck;
    // How "Live Sound && Brain" starts the recorder program (detached); tests give their own.
    static std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    // What starting the recorder said, for the window it opens.
    QString recorder_status;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void OpenModule(const QString& button, bool pleaseWait);
    std::map<QString, ModuleMaker> makers_;
    QString help_text;
};

extern TStartForm* StartForm;
