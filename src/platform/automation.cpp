/*
 * Serves one D-Bus object on the session bus and writes the service file through which the bus
 * starts the program. Server::Register puts an Object at the interface's path, then takes the bus
 * name. The bus hands each message for that path to Object, which passes it to Impl::Handle.
 * Handle matches the call against the interface's methods, checks its signature, counts the sender
 * as a client, runs the handler and sends its reply. A QDBusServiceWatcher tells Impl when a
 * counted client leaves, and onLastClientGone runs when none are left.
 */
#include "platform/automation.h"

#include "platform/filemove.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamWriter>

namespace platform::automation {

namespace {

// The signature a call must carry: 's' for each text argument and 'i' for each Int32, in order.
// Text, Int32, Text gives "sis"; a method without arguments gives an empty string, which matches a
// call with none.
QString SignatureOf(const Method& m)
{
    QString s;
    for (const Argument& a : m.arguments)
        s += a.type == Argument::Type::Text ? QLatin1Char('s') : QLatin1Char('i');
    return s;
}

// The object as the bus sees it: method calls of our interface go to the server, anything else
// (introspection, peer) is left to the bus library.
class Object : public QDBusVirtualObject {
public:
    explicit Object(Server::Impl& owner) : owner_(owner) {}
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    Server::Impl& owner_;
};

}  // namespace

// Server's private state. The object and the watcher exist only after a successful Register;
// clients holds the unique bus names that LockCount reports.
struct Server::Impl {
    Server& self;
    Interface iface;
    Handler handler;
    std::unique_ptr<Object> object;
    std::unique_ptr<QDBusServiceWatcher> watcher;
    QSet<QString> clients;
    bool registered = false;
    QString connection_name;

    Impl(Server& s, Interface i, Handler h) : self(s), iface(std::move(i)), handler(std::move(h)) {}

    // The watch is added before the sender is checked on the bus, so a client that leaves just
    // after the check still reaches ClientLeft. A client already gone is unwatched and not
    // counted. Without the bus interface the sender is counted unchecked.
    void ClientCalled(const QString& sender, const QDBusConnection& connection)
    {
        if (sender.isEmpty() || clients.contains(sender))
            return;
        watcher->addWatchedService(sender);
        // A client that left before it was watched is not counted.
        if (connection.interface() && !connection.interface()->isServiceRegistered(sender).value()) {
            watcher->removeWatchedService(sender);
            return;
        }
        clients.insert(sender);
    }

    // onLastClientGone fires only on the step from one counted client to none, never for a name
    // that was not counted.
    void ClientLeft(const QString& name)
    {
        watcher->removeWatchedService(name);
        if (!clients.remove(name))
            return;
        if (clients.isEmpty() && self.onLastClientGone)
            self.onLastClientGone();
    }

    // False leaves the message to the bus library: anything but a method call, a call naming
    // another interface, or a member not in the list. A call naming no interface is matched by
    // member alone.
    bool Handle(const QDBusMessage& message, const QDBusConnection& connection)
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (!message.interface().isEmpty() && message.interface() != iface.name)
            return false;
        const Method* method = nullptr;
        for (const Method& m : iface.methods)
            if (m.name == message.member())
                method = &m;
        if (!method)
            return false;
        const QVariantList args = message.arguments();
        // A wrong signature gets InvalidArgs; the handler does not run and the sender is not
        // counted. A method taking (si) called with one text gets "<name> takes (si), not (s)".
        if (message.signature() != SignatureOf(*method)) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                QStringLiteral("%1 takes (%2), not (%3)")
                    .arg(method->name, SignatureOf(*method), message.signature())));
            return true;
        }
        ClientCalled(message.service(), connection);
        Reply reply;
        // A handler's exception becomes a Failed error reply carrying its what() text.
        try {
            reply = handler(method->name, args);
        } catch (const std::exception& e) {
            reply = Reply::Error(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                 QString::fromUtf8(e.what()));
        }
        // The handler has run even when the caller wants no answer; only the reply is dropped.
        if (!message.isReplyRequired())
            return true;
        connection.send(reply.ok ? message.createReply()
                                 : message.createErrorReply(reply.error_name, reply.error_text));
        return true;
    }
};

namespace {

QString Object::introspect(const QString&) const { return owner_.self.IntrospectionXml(); }

bool Object::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    return owner_.Handle(message, connection);
}

}  // namespace

Server::Server(Interface iface, Handler handler)
    : d(std::make_unique<Impl>(*this, std::move(iface), std::move(handler)))
{
}

// The name is released before the object is removed.
Server::~Server()
{
    if (d->registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(d->iface.service);
        bus.unregisterObject(d->iface.path);
    }
}

// The object goes onto the path before the name is taken, so a client that calls as soon as the
// name appears finds it. Each failure undoes what came before it, so on false nothing stays
// registered.
bool Server::Register(QString* why)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (why)
            *why = QStringLiteral("no session bus (%1)").arg(bus.lastError().message());
        return false;
    }
    d->object = std::make_unique<Object>(*d);
    if (!bus.registerVirtualObject(d->iface.path, d->object.get())) {
        if (why)
            *why = QStringLiteral("the object %1 could not be registered").arg(d->iface.path);
        d->object.reset();
        return false;
    }
    if (!bus.registerService(d->iface.service)) {
        if (why)
            *why = QStringLiteral("the bus name %1 is owned by another program").arg(d->iface.service);
        bus.unregisterObject(d->iface.path);
        d->object.reset();
        return false;
    }
    // The lambda's context object is the watcher itself, so the connection ends when the watcher
    // is destroyed with Impl.
    d->watcher = std::make_unique<QDBusServiceWatcher>();
    d->watcher->setConnection(bus);
    d->watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(d->watcher.get(), &QDBusServiceWatcher::serviceUnregistered,
                     d->watcher.get(), [this](const QString& name) { d->ClientLeft(name); });
    d->registered = true;
    return true;
}

bool Server::Registered() const { return d->registered; }

int Server::LockCount() const { return int(d->clients.size()); }

// Each argument is listed as an input of type s or i, and each method carries an annotation named
// after the interface plus .DispId: for interface a.b and dispid 7, name a.b.DispId, value 7. No
// XML declaration is written.
QString Server::IntrospectionXml() const
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartElement(QStringLiteral("interface"));
    w.writeAttribute(QStringLiteral("name"), d->iface.name);
    for (const Method& m : d->iface.methods) {
        w.writeStartElement(QStringLiteral("method"));
        w.writeAttribute(QStringLiteral("name"), m.name);
        for (const Argument& a : m.arguments) {
            w.writeEmptyElement(QStringLiteral("arg"));
            w.writeAttribute(QStringLiteral("name"), a.name);
            w.writeAttribute(QStringLiteral("type"),
                             a.type == Argument::Type::Text ? QStringLiteral("s") : QStringLiteral("i"));
            w.writeAttribute(QStringLiteral("direction"), QStringLiteral("in"));
        }
        w.writeEmptyElement(QStringLiteral("annotation"));
        w.writeAttribute(QStringLiteral("name"), d->iface.name + QStringLiteral(".DispId"));
        w.writeAttribute(QStringLiteral("value"), QString::number(m.dispid));
        w.writeEndElement();
    }
    w.writeEndElement();
    if (!d->iface.events.isEmpty()) {
        w.writeEmptyElement(QStringLiteral("interface"));
        w.writeAttribute(QStringLiteral("name"), d->iface.events);
    }
    // Closes the last element: the bus puts the text inside its own node.
    w.writeEndDocument();
    return xml;
}

QString ServiceFilePath(const QString& service)
{
    // An empty or relative XDG_DATA_HOME is ignored; the service org.example.App then gives
    // $HOME/.local/share/dbus-1/services/org.example.App.service.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/dbus-1/services/") + service + QStringLiteral(".service");
}

// Every part is quoted: program /usr/bin/app with the argument a"b gives "/usr/bin/app" "a\"b",
// and an empty argument stays as "".
QString ExecLine(const QString& program, const QStringList& arguments)
{
    // Double quotes, with the four characters the bus's parser treats inside them escaped.
    auto quote = [](const QString& s) {
        QString q = QStringLiteral("\"");
        for (const QChar c : s) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('$')
                || c == QLatin1Char('`'))
                q += QLatin1Char('\\');
            q += c;
        }
        return q + QLatin1Char('"');
    };
    QString line = quote(program);
    for (const QString& a : arguments)
        line += QLatin1Char(' ') + quote(a);
    return line;
}

bool WriteServiceFile(const QString& service, const QString& exec_line, QString* why)
{
    const QString path = ServiceFilePath(service);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (why)
            *why = QStringLiteral("could not make the folder %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // The service file is replaced only when the whole text was written and commitSaveFile returns
    // an empty string; a short write skips the commit, so the old file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (why)
            *why = QStringLiteral("could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    const QString text = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(service, exec_line);
    const QByteArray bytes = text.toUtf8();
    const QString failed =
        file.write(bytes) == bytes.size() ? commitSaveFile(file) : file.errorString();
    if (!failed.isEmpty()) {
        if (why)
            *why = QStringLiteral("could not write %1: %2").arg(path, failed);
        return false;
    }
    return true;
}

bool RemoveServiceFile(const QString& service, QString* why)
{
    const QString path = ServiceFilePath(service);
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.remove()) {
        if (why)
            *why = QStringLiteral("could not remove %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace platform::automation
