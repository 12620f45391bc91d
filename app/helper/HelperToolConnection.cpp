/*
 * Keeps at most one session to the daemon, opened on the first request and dropped when it reports
 * interruption or invalidation. performXPCRequestWithName turns its time-out call-back into a
 * failure handler for performXPCRequestWithFailureReason. That method moves to the object's
 * thread, opens the session if needed, numbers the request and arms a single-shot timer kept in
 * _timeouts under that number. The reply's finished function, the proxy's error handler and the
 * timer share one flag, so only the first of them acts, and each retires the timer. The session's
 * signals go to forget, which drops a session only while it is still the current one.
 */
#include "HelperToolConnection.h"

#include "HelperToolSession.h"
#include "KCErrorDBus.h"
#include "KCLog.h"

#include <QPointer>
#include <QThread>

#include <chrono>

namespace {

QString describe(const KCError &error)
{
    return QStringLiteral("%1: %2").arg(error.domain, error.failureReason());
}

KCError connectionGone(const QString &why)
{
    // A disconnected error with code 0 and the given reason, used before any session opens and
    // when one is interrupted.
    return KCError::withFailureReason(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), 0, why);
}

} // namespace

HelperToolConnection::HelperToolConnection(QObject *parent)
    : HelperToolConnection(KCTimerSource::system(), parent)
{
}

// The receiver's four handlers forward to the virtual call-backs; _lastOpenError starts as "not
// connected", so a proxy made before any open attempt fails with that.
HelperToolConnection::HelperToolConnection(KCTimerSource &timers, QObject *parent)
    : QObject(parent)
    , _timers(timers)
    , _callbacks(HelperToolCallbackReceiver::Handlers{
          [this](const QVariantMap &status) { portMappingStatusChanged(status); },
          [this](const QString &account, const KCError &error) { kovraIdError(account, error); },
          [this](const KCError &error, const QVariantMap &response) { updateError(error, response); },
          [this](const QString &message) { logServiceEvent(message); },
      })
    , _lastOpenError(connectionGone(QStringLiteral("not connected to the daemon")))
{
    KCRegisterErrorDBusType();
}

HelperToolConnection::~HelperToolConnection()
{
    // The handlers of calls still waiting belong to this object's users, who go with it.
    if (_helperToolConnection)
        _helperToolConnection->discard();
}

QString HelperToolConnection::uniqueName() const
{
    // Empty while no session is open.
    return _helperToolConnection ? _helperToolConnection->uniqueName() : QString();
}

void HelperToolConnection::connectToHelperTool()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // An open session is reused; a second one is never created alongside it.
    if (_helperToolConnection)
        return;
    // Deleted later: a session is often given up from within one of its own signals.
    std::shared_ptr<HelperToolSession> session(new HelperToolSession(&_callbacks),
                                               [](HelperToolSession *s) { s->deleteLater(); });
    // A failed open stores its reason for later proxies and stores no session, so the next request
    // tries to open again.
    if (!session->isOpen()) {
        _lastOpenError = session->openError();
        return;
    }
    // The raw pointer is captured rather than the shared pointer, so the signal lambdas do not
    // keep the session alive; forget compares it with the current one.
    HelperToolSession *raw = session.get();
    connect(raw, &HelperToolSession::interrupted, this, [this, raw] {
        forget(raw, QStringLiteral("connection interrupted"), connectionGone(QStringLiteral("connection interrupted")));
    });
    connect(raw, &HelperToolSession::invalidated, this, [this, raw](const KCError &error) {
        forget(raw, QStringLiteral("connection invalidated"), error);
    });
    _helperToolConnection = std::move(session);
}

void HelperToolConnection::forget(HelperToolSession *session, const QString &logLine, const KCError &reason)
{
    // A signal from a session already replaced is ignored, for example an interruption arriving
    // after the session was invalidated.
    if (_helperToolConnection.get() != session)
        return;
    // Moved out before close and the signal, so code they run sees no connection, and a request
    // made from there opens a new session.
    const std::shared_ptr<HelperToolSession> forgotten = std::move(_helperToolConnection);
    qCInfo(lcKC).noquote() << logLine;
    forgotten->close(reason);
    Q_EMIT helperToolConnectionLost();
}

void HelperToolConnection::connectAndExecuteCommandBlock(const std::function<void()> &block)
{
    Q_ASSERT(QThread::currentThread() == thread());
    connectToHelperTool();
    block();
}

HelperToolServerProxy HelperToolConnection::remoteObjectProxyWithErrorHandler(HelperToolServerProxy::ErrorHandler handler)
{
    // The session may be null; the proxy then fails its calls with _lastOpenError.
    return HelperToolServerProxy(_helperToolConnection, _interactiveAuthorizationAllowed, _lastOpenError,
                                 std::move(handler));
}

void HelperToolConnection::retireTimeout(quint64 request)
{
    const auto it = _timeouts.find(request);
    // Absent when the request had no time-out or was already retired.
    if (it == _timeouts.end())
        return;
    // The timer may be the one whose call-back is running: it goes on the next turn of the loop.
    std::shared_ptr<KCTimer> timer(std::move(it->second));
    _timeouts.erase(it);
    timer->stop();
    // The queued empty lambda holds the last reference, so the timer is destroyed on the next loop
    // turn, after its own call-back has returned.
    QMetaObject::invokeMethod(this, [timer] {}, Qt::QueuedConnection);
}

void HelperToolConnection::performXPCRequestWithName(const QString &name, double timeout,
                                                     std::function<void()> onTimeout, Execution execution)
{
    FailureHandler onFailure;
    // An empty onTimeout gives an empty onFailure; a given one ignores the error.
    if (onTimeout)
        onFailure = [onTimeout = std::move(onTimeout)](const std::optional<KCError> &) { onTimeout(); };
    performXPCRequestWithFailureReason(name, timeout, std::move(onFailure), std::move(execution));
}

void HelperToolConnection::performXPCRequestWithFailureReason(const QString &name, double timeout,
                                                              FailureHandler onFailure, Execution execution)
{
    if (QThread::currentThread() != thread()) {
        // The arguments are copied into the posted call, and this call returns before the request
        // is sent.
        QMetaObject::invokeMethod(
            this,
            [this, name, timeout, onFailure = std::move(onFailure), execution = std::move(execution)] {
                performXPCRequestWithFailureReason(name, timeout, onFailure, execution);
            },
            Qt::QueuedConnection);
        return;
    }
    // The block runs before connectAndExecuteCommandBlock returns, so capturing the locals by
    // reference holds.
    connectAndExecuteCommandBlock([&] {
        // Request numbers start at 1 and key the time-out map.
        const quint64 request = ++_lastRequest;
        // Shared by finished, failed and the timer: whichever runs first sets it, and the others
        // do nothing.
        const auto done = std::make_shared<bool>(false);
        // Lets closures that outlive this object find it gone.
        const QPointer<HelperToolConnection> self(this);

        auto finished = [self, done, request] {
            if (*done)
                return;
            *done = true;
            // A reply after this object is gone only marks the request done.
            if (self)
                self->retireTimeout(request);
        };
        // A failure that arrives after this object went away (a call without a connection fails
        // on a later turn of the loop) is nobody's: its handler belongs to the object's users.
        auto failed = [self, done, request, name, onFailure](const KCError &error) {
            if (*done || !self)
                return;
            *done = true;
            self->retireTimeout(request);
            qCWarning(lcKC).noquote() << QStringLiteral("%1 - Helper tool error: %2").arg(name, describe(error));
            if (onFailure)
                onFailure(error);
        };
        if (timeout > 0) {
            auto timer = _timers.createTimer(KCTimerKind::SingleShot, [self, done, request, name, timeout, onFailure] {
                // The timer retires itself even when a reply already set the flag.
                if (!self)
                    return;
                self->retireTimeout(request);
                if (*done)
                    return;
                *done = true;
                qCWarning(lcKC).noquote()
                    << QStringLiteral("%1 - timed out after %2 seconds").arg(name).arg(timeout, 0, 'f', 1);
                if (onFailure)
                    onFailure(std::nullopt);
            });
            // Seconds to milliseconds, truncated: 10 gives 10000, 0.25 gives 250, 0.0004 gives 0.
            timer->start(std::chrono::milliseconds(static_cast<qint64>(timeout * 1000.0)));
            _timeouts.emplace(request, std::move(timer));
        }
        // failed becomes the proxy's error handler; finished is passed on for the reply handler.
        execution(remoteObjectProxyWithErrorHandler(failed), finished);
    });
}
