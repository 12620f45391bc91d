#pragma once

#include <QTcpServer>

// A TCP port of 127.0.0.1 that the test holds from the start and makes listen when it likes: a
// stand-in for a VNC or SSH server that starts while a window watches. The port is bound at once
// (nobody else can take it) but refuses connections until listen(); connections are accepted and
// closed at once.
class KCLoopbackListener final {
public:
    KCLoopbackListener();
    ~KCLoopbackListener();
    KCLoopbackListener(const KCLoopbackListener &) = delete;
    KCLoopbackListener &operator=(const KCLoopbackListener &) = delete;

    quint16 port() const { return m_port; }
    bool isListening() const { return m_server.isListening(); }
    // Starts accepting; false when the socket cannot listen.
    bool listen();
    // Stops and gives the port up.
    void close();

private:
    int m_fd = -1;
    quint16 m_port = 0;
    QTcpServer m_server;
};
