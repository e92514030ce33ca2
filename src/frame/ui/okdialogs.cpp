/*
 * Builds a fixed-size dialog with a framed area and OK and Cancel buttons. A variant shifts those
 * two buttons left to make room for Help. Both centre themselves on the primary screen each time
 * they are shown.
 */
#include "frame/ui/okdialogs.h"

#include "frame/ui/helpcontext.h"
#include "platform/ui/builders.h"

#include <QGuiApplication>
#include <QScreen>

// The global Help dialog, null until something creates it.
TOKHelpBottomDlg* OKHelpBottomDlg = nullptr;

TOKBottomDlg::TOKBottomDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("OKBottomDlg"));
    setWindowTitle(QStringLiteral("Dialog"));
    setFixedSize(313, 214);
    Bevel1 = ui::Named(new QFrame(this), "Bevel1");
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setGeometry(8, 8, 297, 161);
    OKBtn = ui::Named(new QPushButton(QStringLiteral("OK"), this), "OKBtn", {79, 180, 75, 25});
    // OK is the default button, so Enter accepts the dialog.
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    CancelBtn =
        ui::Named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn", {159, 180, 75, 25});
    CancelBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects too
}

void TOKBottomDlg::showEvent(QShowEvent* e)
{
    // Moves the dialog so its centre meets the primary screen's centre. Without a primary screen
    // it keeps its position.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    QDialog::showEvent(e);
}

TOKHelpBottomDlg::TOKHelpBottomDlg(QWidget* owner) : TOKBottomDlg(owner)
{
    setObjectName(QStringLiteral("OKHelpBottomDlg"));
    OKBtn->move(70, 180);
    CancelBtn->move(150, 180);
    HelpBtn =
        ui::Named(new QPushButton(QStringLiteral("&Help"), this), "HelpBtn", {230, 180, 75, 25});
    HelpBtn->setAutoDefault(false);
    connect(HelpBtn, &QPushButton::clicked, this, &TOKHelpBottomDlg::HelpBtnClick);
}

void TOKHelpBottomDlg::HelpBtnClick()
{
    // Asks for help context 0, which ShowHelpContext answers with its information box.
    ShowHelpContext(0);
}
