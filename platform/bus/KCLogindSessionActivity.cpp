/*
 * Follows whether the user's logind session is active by chaining asynchronous bus calls.
 * findSession() tries the given session id, findByProcess() tries this process, and
 * findDisplaySession() tries the user's Display property. Each step moves on to the next on an
 * ordinary error and stops through giveUp() when logind is absent. follow() subscribes to the
 * session's PropertiesChanged and reads Active once. Both paths feed setActive(), which emits
 * becameActive() only on a step from inactive to active after the first known value.
 */
#include "KCLogindSessionActivity.h"

#include "KCLog.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <unistd.h>

namespace {
const QString Service = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString UserInterface = QStringLiteral("org.freedesktop.login1.User");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString Active = QStringLiteral("Active");

bool isError(const QDBusMessage &reply)
{
    // Any message type other than a method reply counts as failure.
    return reply.type() != QDBusMessage::ReplyMessage;
}

// No logind at all: asking it another way is pointless.
bool logindMissing(const QDBusMessage &reply)
{
    // These three names mean there is no logind or no working bus. Any other error, such as no
    // session for an id, sends the search on to the next way of finding the session.
    const QString name = reply.errorName();
    return name == QDBusError::errorString(QDBusError::ServiceUnknown)
        || name == QDBusError::errorString(QDBusError::Disconnected)
        || name == QDBusError::errorString(QDBusError::NoServer);
}

QString pathOf(const QVariant &value)
{
    return value.value<QDBusObjectPath>().path();
}

// The value of a Properties.Get reply, unwrapped from its variant.
QVariant propertyOf(const QDBusMessage &reply)
{
    // A reply without arguments yields an empty QVariant instead of failing.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

} // namespace

KCLogindSessionActivity::KCLogindSessionActivity(const QDBusConnection &systemBus, const QString &sessionId,
                                                 QObject *parent)
    : KCSessionActivity(parent)
    , m_bus(systemBus)
    , m_sessionId(sessionId)
{
    findSession();
}

void KCLogindSessionActivity::call(const QString &path, const QString &interface, const QString &method,
                                   const QVariantList &arguments, std::function<void(const QDBusMessage &)> answered)
{
    // A disconnected bus ends the search at once with a log line, and answered never runs.
    if (!m_bus.isConnected()) {
        giveUp(QStringLiteral("no system bus"));
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(Service, path, interface, method);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    // finished fires once per call. The watcher is deleted only later, after its reply has been
    // handed to answered.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answered = std::move(answered)] {
        watcher->deleteLater();
        answered(watcher->reply());
    });
}

void KCLogindSessionActivity::findSession()
{
    // With no session id, the lookup by id is skipped and the search starts from this process.
    if (m_sessionId.isEmpty()) {
        findByProcess();
        return;
    }
    call(ManagerPath, ManagerInterface, QStringLiteral("GetSession"), {m_sessionId}, [this](const QDBusMessage &reply) {
        if (!isError(reply))
            follow(pathOf(reply.arguments().value(0)));
        else if (logindMissing(reply))
            giveUp(reply.errorMessage());
        else
            findByProcess();
    });
}

void KCLogindSessionActivity::findByProcess()
{
    // The pid goes out as an unsigned integer, as GetSessionByPID takes it. On an error other than
    // missing logind, the search moves on to the user's display session.
    call(ManagerPath, ManagerInterface, QStringLiteral("GetSessionByPID"), {uint(::getpid())},
         [this](const QDBusMessage &reply) {
             if (!isError(reply))
                 follow(pathOf(reply.arguments().value(0)));
             else if (logindMissing(reply))
                 giveUp(reply.errorMessage());
             else
                 findDisplaySession();
         });
}

void KCLogindSessionActivity::findDisplaySession()
{
    call(ManagerPath, ManagerInterface, QStringLiteral("GetUser"), {uint(::getuid())}, [this](const QDBusMessage &reply) {
        // Any error here ends the search, since no further way of finding a session is left.
        if (isError(reply)) {
            giveUp(reply.errorMessage());
            return;
        }
        const QString user = pathOf(reply.arguments().value(0));
        call(user, PropertiesInterface, QStringLiteral("Get"), {UserInterface, QStringLiteral("Display")},
             [this](const QDBusMessage &displayReply) {
                 if (isError(displayReply)) {
                     giveUp(displayReply.errorMessage());
                     return;
                 }
                 // Display is (so): the session's id and object; "/" when the user has none.
                 QString id;
                 QDBusObjectPath path;
                 const QDBusArgument display = propertyOf(displayReply).value<QDBusArgument>();
                 display.beginStructure();
                 display >> id >> path;
                 display.endStructure();
                 // Both an empty path and "/" mean there is no display session.
                 if (path.path().isEmpty() || path.path() == QLatin1String("/"))
                     giveUp(QStringLiteral("the user has no display session"));
                 else
                     follow(path.path());
             });
    });
}

void KCLogindSessionActivity::follow(const QString &path)
{
    m_sessionPath = path;
    // The subscription comes before the first read, so a change made while the Get is under way
    // still reaches propertiesChanged().
    m_bus.connect(Service, path, PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    readActive();
}

void KCLogindSessionActivity::readActive()
{
    call(m_sessionPath, PropertiesInterface, QStringLiteral("Get"), {SessionInterface, Active},
         [this](const QDBusMessage &reply) {
             // A failed read only logs, and m_activeKnown stays false. A later PropertiesChanged
             // that carries Active can still set it.
             if (isError(reply)) {
                 qCWarning(lcKC).noquote() << QStringLiteral("Cannot read whether login session %1 is active: %2")
                                                   .arg(m_sessionPath, reply.errorMessage());
                 return;
             }
             // The first successful read only records the state and logs which session is
             // followed; it never emits.
             const bool first = !m_activeKnown;
             setActive(propertyOf(reply).toBool());
             if (first)
                 qCInfo(lcKC).noquote() << QStringLiteral("Following login session %1 (%2)")
                                               .arg(m_sessionPath, m_active ? QStringLiteral("active") : QStringLiteral("inactive"));
         });
}

void KCLogindSessionActivity::propertiesChanged(const QString &interface, const QVariantMap &changed,
                                                const QStringList &invalidated)
{
    if (interface != SessionInterface)
        return;
    // A change that carries the new value is applied directly. One that only invalidates Active
    // costs another Get.
    if (changed.contains(Active))
        setActive(changed.value(Active).toBool());
    else if (invalidated.contains(Active))
        readActive();
}

void KCLogindSessionActivity::setActive(bool active)
{
    // Known inactive, then true, emits. The first value, true or false, never emits, and neither
    // does true after true.
    const bool cameBack = m_activeKnown && !m_active && active;
    m_active = active;
    m_activeKnown = true;
    if (cameBack)
        Q_EMIT becameActive();
}

void KCLogindSessionActivity::giveUp(const QString &why)
{
    // Only logs; the search ends because no further call is made.
    qCInfo(lcKC).noquote() << QStringLiteral("No login session to follow (%1); its becoming active again goes unnoticed")
                                  .arg(why);
}
