#include "KCTestSecretService.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QStandardPaths>
#include <QtTest/QTest>

namespace {

const QString Service = QStringLiteral("org.freedesktop.secrets");
const QString ServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString ServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
constexpr int WaitMs = 30000;

// The Secret Service's secret: (session, parameters, value, content type).
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

Q_DECLARE_METATYPE(Secret)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace

KCTestSecretService::KCTestSecretService(KCPrivateSessionBus &bus, QString password)
    : m_bus(bus)
    , m_password(std::move(password))
    , m_connection(bus.connect())
{
    qDBusRegisterMetaType<Secret>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

KCTestSecretService::~KCTestSecretService()
{
    stop();
}

bool KCTestSecretService::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
}

bool KCTestSecretService::nameOwned()
{
    return m_connection.interface()->isServiceRegistered(Service).value();
}

bool KCTestSecretService::start()
{
    if (!m_home.isValid() || !m_connection.isConnected()) {
        m_error = QStringLiteral("no temporary folder or no connection to the bus");
        return false;
    }
    if (nameOwned()) {
        m_error = QStringLiteral("another Secret Service already runs on the bus");
        return false;
    }
    const QDir home(m_home.path());
    QProcessEnvironment environment = m_bus.environment();
    for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(variable), folder);
    }
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK"})
        environment.remove(QString::fromLatin1(variable));

    // --unlock reads the login keyring's password from standard input and makes the keyring
    // when there is none yet.
    if (!m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")},
                        environment)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    m_daemon.writeStandardInput(m_password.toUtf8());
    m_daemon.closeStandardInput();
    if (!QTest::qWaitFor([this] { return !m_daemon.isRunning() || isLocked() == false; }, WaitMs) || !m_daemon.isRunning()) {
        m_error = QStringLiteral("gnome-keyring-daemon did not come up with an unlocked login keyring: %1")
                      .arg(m_daemon.standardError());
        return false;
    }
    return true;
}

std::optional<bool> KCTestSecretService::isLocked()
{
    QDBusMessage get = QDBusMessage::createMethodCall(Service, QLatin1String(LoginCollection),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage reply = m_connection.call(get, QDBus::Block, WaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

bool KCTestSecretService::lock()
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ServicePath, ServiceInterface, QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QLatin1String(LoginCollection))});
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, WaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = reply.errorMessage();
        return false;
    }
    return isLocked() == true;
}

bool KCTestSecretService::unlock()
{
    // A plain session carries the password unencrypted, which is all a test needs; gnome-keyring's
    // own interface unlocks with it without a prompt.
    QDBusMessage open = QDBusMessage::createMethodCall(Service, ServicePath, ServiceInterface, QStringLiteral("OpenSession"));
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = m_connection.call(open, QDBus::Block, WaitMs);
    if (opened.type() != QDBusMessage::ReplyMessage) {
        m_error = opened.errorMessage();
        return false;
    }
    const QDBusObjectPath session = opened.arguments().value(1).value<QDBusObjectPath>();
    QDBusMessage unlock = QDBusMessage::createMethodCall(Service, ServicePath,
                                                        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                                        QStringLiteral("UnlockWithMasterPassword"));
    unlock << QVariant::fromValue(QDBusObjectPath(QLatin1String(LoginCollection)))
           << QVariant::fromValue(Secret{session, {}, m_password.toUtf8(), QStringLiteral("text/plain")});
    const QDBusMessage reply = m_connection.call(unlock, QDBus::Block, WaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = reply.errorMessage();
        return false;
    }
    return isLocked() == false;
}

std::optional<int> KCTestSecretService::countItems(const QMap<QString, QString> &attributes)
{
    QDBusMessage search = QDBusMessage::createMethodCall(Service, ServicePath, ServiceInterface, QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = m_connection.call(search, QDBus::Block, WaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)).size()
               + qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(1)).size());
}

bool KCTestSecretService::stop()
{
    if (!m_daemon.isRunning())
        return true;
    m_daemon.kill();
    return QTest::qWaitFor([this] { return !nameOwned(); }, WaitMs);
}
