#pragma once
// The stock dialog forms with OK, Cancel (and Help) buttons; derived dialogs add their controls.
#include <QDialog>
#include <QFrame>
#include <QPushButton>

class TOKBottomDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOKBottomDlg(QWidget* owner = nullptr);

    QFrame* Bevel1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* e) override;
};

class TOKHelpBottomDlg : public TOKBottomDlg {
    Q_OBJECT
public:
    explicit TOKHelpBottomDlg(QWidget* owner = nullptr);
    QPushButton* HelpBtn;
    void HelpBtnClick();
};

extern TOKHelpBottomDlg* OKHelpBottomDlg;
