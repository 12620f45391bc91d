#pragma once

#include <QObject>

#include <functional>

class QTcpSocket;
class QTimer;

// Whether something accepts TCP connections on a port of 127.0.0.1.
//
// isListeningOnPort() answers at once and waits at most a second: a loopback port either accepts
// or refuses straight away, so the wait only runs out on a machine under heavy load. Code that asks
// again and again (the pollers of the setup windows) uses probe(), which never blocks.
class FKPortProbe final : public QObject {
    Q_OBJECT
public:
    static constexpr int timeoutMilliseconds = 1000;

    static bool isListeningOnPort(quint16 port);

    // Tries to connect and calls the completion with the answer, within about a second. Call it
    // on the context's thread. The probe belongs to the context: when the context is destroyed
    // first, the probe goes with it and the completion is never called.
    static void probe(quint16 port, QObject *context, std::function<void(bool listening)> completion);

private:
    FKPortProbe(QObject *context, std::function<void(bool)> completion);
    void start(quint16 port);
    void finish(bool listening);

    std::function<void(bool)> m_completion;
    QTcpSocket *m_socket;
    QTimer *m_timer;
    bool m_finished = false;
};
