/*
 * Reads the VNC and SSH ports on a single-thread pool and brings them back to this object's
 * thread, then probes both ports for a caller. refreshPorts() posts its result through a queued
 * call that stores the ports and emits portsChanged(). probe() uses known ports at once, or else
 * waits once for that signal. probeKnownPorts() collects the two probe answers in shared state and
 * calls the callback when both have arrived.
 */
#include "KCLocalServices.h"

#include "FKPortProbe.h"
#include "FKSystemInformation.h"

#include <memory>

KCLocalServices::KCLocalServices(const FKSystemSources &sources, QObject *parent)
    : QObject(parent)
    , _sources(sources)
{
    // One thread means the sources are never read on two threads at once.
    _worker.setMaxThreadCount(1);
    refreshPorts();
}

KCLocalServices::~KCLocalServices()
{
    // The worker posts its answer to this object; it must be done before the object goes.
    _worker.waitForDone();
}

void KCLocalServices::refreshPorts()
{
    // _reading is cleared only by the queued call, so a call made during a read returns at once,
    // and its caller relies on the pending portsChanged().
    if (_reading)
        return;
    _reading = true;
    _worker.start([this] {
        // A server without a usable port (an SSH server listening on a Unix socket) gets port 0,
        // which never counts as listening.
        const auto port = [](qint32 value) { return value >= 1 && value <= 65535 ? quint16(value) : quint16(0); };
        const quint16 vnc = port(FKSystemInformation::vncListeningPort(_sources));
        const quint16 ssh = port(FKSystemInformation::sshdListeningPort(_sources));
        QMetaObject::invokeMethod(
            this,
            [this, vnc, ssh] {
                _reading = false;
                _vncPort = vnc;
                _sshPort = ssh;
                Q_EMIT portsChanged();
            },
            Qt::QueuedConnection);
    });
}

void KCLocalServices::probe(QObject *context, Answer done)
{
    // With both ports known, no read is needed. Otherwise a single-shot connection tied to the
    // context probes on the next portsChanged(), and it is dropped if the context goes first.
    if (_vncPort && _sshPort) {
        probeKnownPorts(context, std::move(done));
        return;
    }
    connect(
        this, &KCLocalServices::portsChanged, context, [this, context, done = std::move(done)] { probeKnownPorts(context, done); },
        Qt::SingleShotConnection);
    refreshPorts();
}

void KCLocalServices::probeKnownPorts(QObject *context, Answer done)
{
    struct Answers {
        std::optional<bool> screenSharing;
        std::optional<bool> remoteLogin;
        Answer done;
        void deliverWhenComplete()
        {
            // std::exchange clears done before calling it, so the callback runs at most once.
            if (screenSharing && remoteLogin && done)
                std::exchange(done, nullptr)(*screenSharing, *remoteLogin);
        }
    };
    auto answers = std::make_shared<Answers>();
    answers->done = std::move(done);
    const auto ask = [context](quint16 port, std::function<void(bool)> answered) {
        // Port 0 answers false through the context's event queue, so this answer also arrives
        // later rather than inside probe().
        if (port == 0)
            QMetaObject::invokeMethod(context, [answered] { answered(false); }, Qt::QueuedConnection);
        else
            FKPortProbe::probe(port, context, std::move(answered));
    };
    ask(*_vncPort, [answers](bool listening) {
        answers->screenSharing = listening;
        answers->deliverWhenComplete();
    });
    ask(*_sshPort, [answers](bool listening) {
        answers->remoteLogin = listening;
        answers->deliverWhenComplete();
    });
}
