#pragma once
// An automation object on the D-Bus session bus: a fixed list of methods whose calls are handed
// to one handler on the main thread, the clients that have called it counted until they leave
// the bus, and the service file through which the bus starts the program for a client.
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace platform::automation {

struct Argument {
    enum class Type { Text, Int32 };
    QString name;
    Type type = Type::Text;
};

struct Method {
    QString name;
    int dispid = 0;  // the method's dispatch number, named in the introspection data
    std::vector<Argument> arguments;
};

// What a call answers: nothing, or a D-Bus error of the given name and text.
struct Reply {
    bool ok = true;
    QString error_name;
    QString error_text;
    static Reply Ok() { return {}; }
    static Reply Error(const QString& name, const QString& text) { return {false, name, text}; }
};

struct Interface {
    QString service;        // the bus name
    QString path;           // the object's path
    QString name;           // the methods' interface
    QString events;         // an interface listed without members, for clients that look for it
    std::vector<Method> methods;
};

// Called with the method's name and its arguments (QString for text, int for Int32), in order.
using Handler = std::function<Reply(const QString& method, const QVariantList& arguments)>;

class Server {
public:
    Server(Interface iface, Handler handler);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Registers the object and takes the bus name on the session bus; false with the reason when
    // there is no session bus or another program owns the name (nothing is registered then).
    bool Register(QString* why);
    bool Registered() const;

    // The clients (unique bus names) that have called a method and are still on the bus.
    int LockCount() const;
    // Runs when the lock count falls to 0.
    std::function<void()> onLastClientGone;

    // The introspection data of the interfaces (also what the bus returns for the object).
    QString IntrospectionXml() const;

    struct Impl;  // defined in the implementation only

private:
    std::unique_ptr<Impl> d;
};

// $XDG_DATA_HOME/dbus-1/services/<service>.service ($HOME/.local/share when XDG_DATA_HOME is
// unset or not absolute).
QString ServiceFilePath(const QString& service);

// The Exec line's program and arguments, each quoted for the bus's command-line parser.
QString ExecLine(const QString& program, const QStringList& arguments);

// Writes the service file (its folder made when missing), through a temporary file renamed into
// place; false with the reason when it cannot be written.
bool WriteServiceFile(const QString& service, const QString& exec_line, QString* why);
// Removes the service file; a file that is not there is no failure.
bool RemoveServiceFile(const QString& service, QString* why);

}  // namespace platform::automation
