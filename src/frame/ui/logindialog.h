#pragma once
// The first-run login: user, password and database, with the server of the program's private
// database preset (a socket in the data root), or a host and port.
#include "store/dataform.h"

#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>

class TLoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLoginDialog(const LoginValues& preset, QWidget* parent = nullptr);

    QLineEdit* user;
    QLineEdit* password;
    QLineEdit* database;
    QLineEdit* server;
    QSpinBox* port;
    QLineEdit* socket;

    // The values typed, over the preset's: the server's settings the dialog does not show (the
    // statement timeouts of VIRELLE_DB_TIMEOUT or server.ini) stay as they were preset.
    LoginValues Values() const;
    // Checks the typed values; shows why one cannot be kept in db.properties and answers false.
    bool CheckValues();

    void accept() override;

private:
    LoginValues preset_;
};

// Asks for the login through the dialog layer (tests answer it); false on Cancel.
bool AskLogin(LoginValues& values);
