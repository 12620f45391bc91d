#pragma once

#include <QObject>
#include <QSocketNotifier>

// SIGINT and SIGTERM as an event of the main loop, so "watch" ends cleanly (exit status 0) when
// interrupted. Create it before any other thread starts (the bus starts one): the signals are
// blocked for the whole process and read from a signalfd.
class KCCtlTerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit KCCtlTerminationSignals(QObject *parent = nullptr);
    ~KCCtlTerminationSignals() override;

    bool isReady() const { return _fd >= 0; }

Q_SIGNALS:
    void received(int signal);

private:
    void read();

    int _fd = -1;
    QSocketNotifier *_notifier = nullptr;
};
