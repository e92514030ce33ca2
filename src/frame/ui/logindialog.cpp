#include "frame/ui/logindialog.h"

#include "platform/dialogs.h"
#include "platform/ui/windowfit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

TLoginDialog::TLoginDialog(const LoginValues& preset, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Connect to MySQL"));
    auto* form = new QFormLayout;
    user = new QLineEdit(preset.user, this);
    user->setObjectName(QStringLiteral("user"));
    password = new QLineEdit(preset.password, this);
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    database = new QLineEdit(preset.database, this);
    database->setObjectName(QStringLiteral("database"));
    server = new QLineEdit(preset.server.host, this);
    server->setObjectName(QStringLiteral("server"));
    server->setPlaceholderText(QStringLiteral("this machine"));
    port = new QSpinBox(this);
    port->setObjectName(QStringLiteral("port"));
    port->setRange(0, 65535);
    port->setSpecialValueText(QStringLiteral("default"));
    port->setValue(preset.server.port);
    socket = new QLineEdit(preset.server.socket, this);
    socket->setObjectName(QStringLiteral("socket"));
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
    LoginValues v;
    v.user = user->text();
    v.password = password->text();
    v.database = database->text();
    v.server.host = server->text().trimmed();
    v.server.port = port->value();
    v.server.socket = socket->text().trimmed();
    return v;
}

bool TLoginDialog::CheckValues()
{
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
    if (CheckValues())
        QDialog::accept();
}

bool AskLogin(LoginValues& values)
{
    TLoginDialog dialog(values);
    if (ui::execModal(&dialog) != ui::mrOk)
        return false;
    values = dialog.Values();
    return true;
}
