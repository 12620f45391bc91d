/*
 * Answers the helper-tool daemon's object path and bus name on a private system bus, so client
 * tests can steer the replies. start() registers this object as a virtual object, so every
 * incoming call reaches handleMessage(). handleMessage() records the call in calls, then either
 * answers it at once or keeps it in _held until answerHeld(). answer() picks the reply by method
 * name, unless refuseWith turns each call into an error. leave(), also run by the destructor,
 * drops the registration and the connection.
 */
#include "KCFakeHelperToolDaemon.h"

#include "KCDBusValue.h"
#include "KCTestDaemonOnBus.h"

KCFakeHelperToolDaemon::KCFakeHelperToolDaemon(KCPrivateSystemBus &bus, QString version)
    : _bus(bus)
    , _version(std::move(version))
{
    // Tests edit this copy; answer() converts it on every call, so later changes show in later
    // replies.
    status = KCRecordingOperations::status();
}

KCFakeHelperToolDaemon::~KCFakeHelperToolDaemon()
{
    leave();
}

bool KCFakeHelperToolDaemon::start()
{
    _connection = _bus.connect();
    return _connection.registerVirtualObject(QStringLiteral("/com/fendrel/kovra/connect"), this)
        && _connection.registerService(QStringLiteral("com.fendrel.kovra.connect"));
}

void KCFakeHelperToolDaemon::leave()
{
    if (!_connection.isConnected())
        return;
    const QString name = _connection.name();
    _connection.unregisterObject(QStringLiteral("/com/fendrel/kovra/connect"));
    // Dropping this object's handle before disconnectFromBus lets the named connection close, and
    // makes a second leave() return early.
    _connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

QString KCFakeHelperToolDaemon::introspect(const QString &) const
{
    return {};
}

bool KCFakeHelperToolDaemon::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    calls.append(message);
    if (holdReplies)
        _held.append(message);
    else
        answer(message);
    return true;
}

void KCFakeHelperToolDaemon::answerHeld()
{
    // Empties the queue before answering, so calls held from here on form a new batch and none is
    // answered twice.
    const QList<QDBusMessage> held = std::exchange(_held, {});
    for (const QDBusMessage &call : held)
        answer(call);
}

void KCFakeHelperToolDaemon::answer(const QDBusMessage &call)
{
    if (!refuseWith.isEmpty()) {
        _connection.send(call.createErrorReply(refuseWith, QStringLiteral("refused by the test")));
        return;
    }
    const QString method = call.member();
    const QVariant answer = KCDBusValue::toDBus(status);
    QVariantList reply;
    // getSettings answers the status alone, and account additions and removals answer the success
    // flag plus, on success, their first argument echoed back. queryPortMappingStatus answers true
    // and the status, and any other method answers just true.
    if (method == QLatin1String("getSettings"))
        reply = {answer};
    else if (method == QLatin1String("getVersion"))
        reply = {_version};
    else if (method == QLatin1String("addKovraConnectAccount") || method == QLatin1String("removeKovraConnectAccount"))
        reply = {accountCallsSucceed, accountCallsSucceed ? call.arguments().value(0) : QVariant(QString())};
    else if (method == QLatin1String("queryPortMappingStatus"))
        reply = {true, answer};
    else
        reply = {true};
    _connection.send(call.createReply(reply));
}
