#include "KCCtlWatchCommand.h"

#include "KCBuildInfo.h"

#include <QDBusConnection>

KCCtlWatchCommand::KCCtlWatchCommand(KCCtlContext context, KCCtlTerminationSignals &signals)
    : KCCtlCommand(context)
    , _signals(signals)
{
}

void KCCtlWatchCommand::start()
{
    connect(&_signals, &KCCtlTerminationSignals::received, this, [this] { finish(KCCtlExitStatus::Success); });
    _context.client.setCallbacks({
        [this](const QVariantMap &status) { reportStatus(status, false); },
        [this](const QString &account, const KCError &error) {
            report(KCCtlWatchEvent::accountError(QDateTime::currentDateTime(), account, error));
        },
        [this](const KCError &error, const QVariantMap &response) {
            report(KCCtlWatchEvent::updateError(QDateTime::currentDateTime(), error, response));
        },
        [this](const QString &message) { report(KCCtlWatchEvent::serviceEvent(QDateTime::currentDateTime(), message)); },
    });
    connect(&_context.client, &HelperToolConnection::helperToolConnectionLost, this, &KCCtlWatchCommand::connectionLost);

    // Whether the daemon stopped or started comes from the bus itself; a stopped daemon is not
    // called, which on an installed system would start it again behind the administrator's back.
    _daemonWatcher = std::make_unique<QDBusServiceWatcher>(
        KCDaemonLabel, QDBusConnection::systemBus(), QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    connect(_daemonWatcher.get(), &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { report(KCCtlWatchEvent::daemonStopped(QDateTime::currentDateTime())); });
    connect(_daemonWatcher.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] {
        report(KCCtlWatchEvent::daemonStarted(QDateTime::currentDateTime()));
        if (_context.client.isConnected())
            _restarted = true;
        else
            subscribe();
    });
    subscribe();
}

void KCCtlWatchCommand::subscribe()
{
    if (_subscribing)
        return;
    _subscribing = true;
    _context.client.getSettings(
        [this](const QVariantMap &status) {
            _subscribing = false;
            _everSubscribed = true;
            reportStatus(status, true);
        },
        [this](const KCCtlFailure &failure) {
            _subscribing = false;
            // At the start the daemon must be there; later, the next start is waited for.
            if (!_everSubscribed)
                fail(failure);
            else
                _context.output.error(failure.message);
        });
}

void KCCtlWatchCommand::connectionLost()
{
    if (std::exchange(_restarted, false))
        subscribe();
}

void KCCtlWatchCommand::report(const KCCtlWatchEvent &event)
{
    const bool written = _context.json ? _context.output.json(event.json()) : _context.output.line(event.line());
    // Whoever read the output has gone (the other end of a pipe closed): nothing left to do.
    if (!written)
        finish(KCCtlExitStatus::Success);
}

void KCCtlWatchCommand::reportStatus(const QVariantMap &status, bool evenIfUnchanged)
{
    // The daemon pushes its status after every answer of the account service, mostly unchanged.
    if (!evenIfUnchanged && _lastStatus == status)
        return;
    _lastStatus = status;
    report(KCCtlWatchEvent::status(QDateTime::currentDateTime(), status));
}
