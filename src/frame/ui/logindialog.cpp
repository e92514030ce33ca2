/*
 * Builds the MySQL login dialog from preset values and answers the typed values laid over the
 * preset. OK is refused while the user name, password or database cannot be stored in
 * db.properties; accept is overridden so this check runs before the dialog closes. AskLogin runs
 * the dialog modally and writes back to its argument only on OK.
 */
#include "frame/ui/logindialog.h"

#include "platform/dialogs.h"
#include "platform/ui/builders.h"
#include "platform/ui/windowfit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

TLoginDialog::TLoginDialog(const LoginValues& preset, QWidget* parent)
    : QDialog(parent), preset_(preset)
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Connect to MySQL"));
    auto* form = new QFormLayout;
    user = ui::Edit(this, "user", preset.user);
    password = ui::Edit(this, "password", preset.password);
    password->setEchoMode(QLineEdit::Password);
    database = ui::Edit(this, "database", preset.database);
    server = ui::Edit(this, "server", preset.server.host);
    server->setPlaceholderText(QStringLiteral("this machine"));
    port = ui::Named(new QSpinBox(this), "port");
    // Port 0 is shown as "default" through the special value text, so a preset port of 0 displays
    // that word.
    port->setRange(0, 65535);
    port->setSpecialValueText(QStringLiteral("default"));
    port->setValue(preset.server.port);
    socket = ui::Edit(this, "socket", preset.server.socket);
    form->addRow(QStringLiteral("User name"), user);
    form->addRow(QStringLiteral("Password"), password);
    form->addRow(QStringLiteral("Database"), database);
    form->addRow(QStringLiteral("Server"), server);
    form->addRow(QStringLiteral("Port"), port);
    form->addRow(QStringLiteral("Socket"), socket);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TLoginDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Wide enough for its title and for a socket path.
    setMinimumWidth(420);
    ui::KeepTitleWhole(this);
}

LoginValues TLoginDialog::Values() const
{
    LoginValues v = preset_;
    v.user = user->text();
    v.password = password->text();
    v.database = database->text();
    // Host and socket lose surrounding spaces; user, password and database are kept exactly as
    // typed.
    v.server.host = server->text().trimmed();
    v.server.port = port->value();
    v.server.socket = socket->text().trimmed();
    return v;
}

bool TLoginDialog::CheckValues()
{
    // Checks the three fields in this order and stops at the first one with a problem. A non-empty
    // answer from PropertyValueProblem completes the warning's sentence after the field's name.
    const struct {
        const char* what;
        QString value;
    } fields[] = {{"user name", user->text()},
                  {"password", password->text()},
                  {"database", database->text()}};
    for (const auto& f : fields) {
        const QString problem = TDataForm::PropertyValueProblem(f.value);
        if (!problem.isEmpty()) {
            ui::messageBox(QStringLiteral("The %1 %2, so it could not be read back from "
                                          "db.properties. Please type another.")
                               .arg(QLatin1String(f.what), problem),
                           QStringLiteral("Connect to MySQL"), ui::btnOk, ui::Icon::Warning);
            return false;
        }
    }
    return true;
}

void TLoginDialog::accept()
{
    // On a failed check the dialog stays open with the typed values, so they can be corrected.
    if (CheckValues())
        QDialog::accept();
}

bool AskLogin(LoginValues& values)
{
    // On Cancel the caller's values are left untouched.
    TLoginDialog dialog(values);
    if (ui::execModal(&dialog) != ui::mrOk)
        return false;
    values = dialog.Values();
    return true;
}
