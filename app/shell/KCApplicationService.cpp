/*
 * Keeps one instance per session over D-Bus. The first start exports the adaptor at the object
 * path and asks for the service name; registerService reports whether it owns the name, another
 * instance does, or there is no bus. A later start calls handOver instead, which sends Activate or
 * Open with this start's platform data and waits for the reply. Incoming Activate, Open and
 * ActivateAction calls are logged and passed to the handlers. releaseService, which the destructor
 * also runs, gives up the name and the object.
 */
#include "KCApplicationService.h"

#include "KCAppLog.h"
#include "org_freedesktop_ApplicationAdaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

// The hand-over waits this long for the running instance; it answers at once unless it hangs.
constexpr int HandOverTimeoutMs = 10000;

} // namespace

KCApplicationService::KCApplicationService(Handlers handlers, const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , _handlers(std::move(handlers))
    , _bus(bus)
{
    // The adaptor, parented to this object, is what registerObject exports with ExportAdaptors, so
    // it must exist before registration.
    new ApplicationAdaptor(this);
}

KCApplicationService::~KCApplicationService()
{
    releaseService();
}

KCApplicationService::Registration KCApplicationService::registerService()
{
    // No connection or no bus interface means there is nothing to register with.
    if (!_bus.isConnected() || !_bus.interface())
        return Registration::NoBus;
    // The object first: a call queued for the name (a D-Bus activation) arrives as soon as we own it.
    _registered = _bus.registerObject(QString::fromLatin1(ObjectPath), this, QDBusConnection::ExportAdaptors);
    // Not queued: if another process holds the name, the reply says so at once instead of putting
    // this one in line.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = _bus.interface()->registerService(
        QString::fromLatin1(ServiceName), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        _owned = true;
        return Registration::Owned;
    }
    // A start that does not own the name stops serving the path.
    if (_registered) {
        _bus.unregisterObject(QString::fromLatin1(ObjectPath));
        _registered = false;
    }
    // A valid reply other than ServiceRegistered means another owner; an invalid reply means the
    // bus call itself failed.
    return reply.isValid() ? Registration::AlreadyRunning : Registration::NoBus;
}

void KCApplicationService::releaseService()
{
    // Each step is guarded by its flag and the flags are then cleared, so a second call, such as
    // the destructor's after an explicit release, does nothing.
    if (_owned && _bus.isConnected() && _bus.interface())
        _bus.interface()->unregisterService(QString::fromLatin1(ServiceName));
    _owned = false;
    if (_registered && _bus.isConnected())
        _bus.unregisterObject(QString::fromLatin1(ObjectPath));
    _registered = false;
}

QVariantMap KCApplicationService::platformDataFromEnvironment()
{
    QVariantMap data;
    // Unset or empty variables are left out; with neither, the map is empty.
    if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        data.insert(QStringLiteral("activation-token"), token);
    if (const QString startup = qEnvironmentVariable("DESKTOP_STARTUP_ID"); !startup.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), startup);
    return data;
}

bool KCApplicationService::handOver(const QStringList &urls, const QDBusConnection &bus, QString *error)
{
    // With no URLs the call is Activate(platform_data); otherwise Open(uris, platform_data), with
    // arguments added in that order.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(ServiceName), QString::fromLatin1(ObjectPath),
                                                       QString::fromLatin1(Interface),
                                                       urls.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    QVariantList arguments;
    if (!urls.isEmpty())
        arguments.append(urls);
    arguments.append(platformDataFromEnvironment());
    call.setArguments(arguments);
    // Blocks for up to ten seconds; a timeout also comes back as an error reply.
    const QDBusMessage reply = bus.call(call, QDBus::Block, HandOverTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage());
        return false;
    }
    // Any reply that is not an error counts as handed over.
    return true;
}

void KCApplicationService::Activate(const QVariantMap &platform_data)
{
    KC_APP_LOG(QStringLiteral("Activated"));
    if (_handlers.activate)
        _handlers.activate(platform_data);
}

void KCApplicationService::Open(const QStringList &uris, const QVariantMap &platform_data)
{
    KC_APP_LOG(QStringLiteral("Asked to open %1 URL(s)").arg(uris.size()));
    if (_handlers.open)
        _handlers.open(uris, platform_data);
}

void KCApplicationService::ActivateAction(const QString &action_name, const QVariantList &, const QVariantMap &platform_data)
{
    // Done when a handler exists and knows the action; otherwise it is logged and answered with an
    // error.
    if (_handlers.activateAction && _handlers.activateAction(action_name, platform_data))
        return;
    KC_APP_LOG(QStringLiteral("Asked for an action it does not have: %1").arg(action_name));
    // Called directly rather than over D-Bus, there is no caller to answer.
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such action: %1").arg(action_name));
}
