#pragma once

#include "FKSystemSources.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

// The screen-sharing (VNC) and remote-login (SSH) servers of this machine, asked without blocking
// the main thread, for windows that ask again and again. The ports are read on a worker thread
// (finding the SSH server's port may run "sshd -T"); whether a server listens is asked with a
// non-blocking connection to 127.0.0.1.
class KCLocalServices final : public QObject {
    Q_OBJECT
public:
    // The sources must outlive this object; they are read on a worker thread, never on two
    // threads at once.
    explicit KCLocalServices(const FKSystemSources &sources = FKSystemSources::thisMachine(), QObject *parent = nullptr);
    ~KCLocalServices() override;

    // Reads the ports again (the servers' configuration may have changed); portsChanged() when
    // they are known. A read already under way is not started twice.
    void refreshPorts();
    std::optional<quint16> vncListeningPort() const { return _vncPort; }
    std::optional<quint16> sshdListeningPort() const { return _sshPort; }

    // Whether each server accepts connections on its port, answered on the context's thread
    // within about a second, and never once the context is gone. Asked as soon as the ports are
    // known.
    using Answer = std::function<void(bool screenSharing, bool remoteLogin)>;
    void probe(QObject *context, Answer done);

Q_SIGNALS:
    void portsChanged();

private:
    void probeKnownPorts(QObject *context, Answer done);

    const FKSystemSources &_sources;
    QThreadPool _worker;
    bool _reading = false;
    std::optional<quint16> _vncPort;
    std::optional<quint16> _sshPort;
};
