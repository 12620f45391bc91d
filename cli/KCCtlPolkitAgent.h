#pragma once

#include <QProcess>
#include <QString>

#include <chrono>

// A text authentication agent for this process while it lives, so that polkit can ask for an
// administrator's password on the terminal when the daemon needs one (pkttyagent, as systemctl
// runs it). "--fallback" leaves an agent the desktop already runs in charge.
class KCCtlPolkitAgent {
public:
    explicit KCCtlPolkitAgent(QString program = QStringLiteral("pkttyagent"));
    ~KCCtlPolkitAgent();
    KCCtlPolkitAgent(const KCCtlPolkitAgent &) = delete;
    KCCtlPolkitAgent &operator=(const KCCtlPolkitAgent &) = delete;

    // Starts the agent and waits, up to the deadline, until it tells it registered. False when it
    // could not be started or did not register; calls then go on without it.
    bool start(std::chrono::milliseconds deadline = std::chrono::seconds(5));
    // Ends the agent; also done when this object goes.
    void stop();

private:
    QString _program;
    QProcess _process;
};
