#pragma once

#include "KCTestNetworkNamespace.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The daemon executable run as a child of the test. As root it runs in a network namespace of
// its own, or in one the test made for it and its peers, so nothing it does reaches the machine's
// network, and with empty folders of its own in place of those it deletes files in (the installed
// executable's and unit's), so it never deletes the machine's files. It never sees the machine's
// system bus either: it is given the test's private one, or none.
class KCDaemonProcess {
public:
    // How big the small file system of ownFileSystemFolder is.
    static constexpr int OwnFileSystemKiB = 256;

    // scratchDirectory holds what the run needs besides the daemon's own state. Without a bus
    // address the daemon finds no system bus. As root, ownFileSystemFolder (when given) is a
    // small memory file system of the daemon's own, holding a copy of what the folder held at
    // start, which the test can fill up or make read-only while the daemon runs; the folder
    // itself is left as it was. With a wrapper (a tracer, a profiler, a shell that marks the
    // moment of exec), the wrapper runs with the daemon's command line as its arguments;
    // processId() is then the daemon's only if the wrapper execs it.
    KCDaemonProcess(const QStringList &arguments, const QString &scratchDirectory,
                    const KCTestNetworkNamespace *sharedNamespace = nullptr, const QString &systemBusAddress = QString(),
                    const QString &ownFileSystemFolder = QString(), const QStringList &wrapper = {});
    ~KCDaemonProcess();

    bool started() const { return m_started; }
    QString error() const { return m_error; }

    // Waits until standard error holds the text or the process ends, at most timeoutMs.
    bool waitForStandardError(const QString &text, int timeoutMs = 30000);
    // Waits for the end of the process; false if it is still running after timeoutMs.
    bool waitForExit(int timeoutMs = 30000);
    // Signals the daemon while it runs; nothing once it has ended.
    void sendSignal(int signal);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // Time since the process was started, for figures such as the time to a mapped port.
    qint64 millisecondsSinceStart() const { return m_sinceStart.elapsed(); }
    // When the text first appeared on standard error, in nanoseconds since the start: the moment
    // this process read it while waiting for standard error (waitForStandardError), which lags the
    // write only by the time this process takes to wake up. None while the text has not appeared.
    std::optional<qint64> nanosecondsSinceStartWhenPrinted(const QString &text);

    // Where the test reaches a path as the daemon sees it, inside its own mount namespace.
    QString pathAsTheDaemonSeesIt(const QString &path) const;
    // Runs a command in the daemon's mount namespace; false when it could not or failed.
    bool runInItsMountNamespace(const QStringList &command) const;

    QString standardOutput();
    QString standardError();
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    int exitCode() const { return m_process.exitCode(); }

private:
    void collect();

    std::unique_ptr<KCTestNetworkNamespace> m_namespace;
    QProcess m_process;
    QElapsedTimer m_sinceStart;
    QString m_stdout;
    QString m_stderr;
    // For each read of standard error: the length of m_stderr after it, and when it happened.
    std::vector<std::pair<qsizetype, qint64>> m_stderrReads;
    QString m_error;
    bool m_started = false;
};
