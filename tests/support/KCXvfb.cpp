#include "KCXvfb.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

KCXvfb::KCXvfb()
    : m_previousDisplay(qgetenv("DISPLAY"))
    , m_hadDisplay(qEnvironmentVariableIsSet("DISPLAY"))
{
}

KCXvfb::~KCXvfb()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
    if (m_hadDisplay)
        qputenv("DISPLAY", m_previousDisplay);
    else
        qunsetenv("DISPLAY");
}

bool KCXvfb::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

bool KCXvfb::start(const QString &screen)
{
    // Xvfb writes the display number it chose to this pipe once it accepts clients.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("cannot make a pipe");
        return false;
    }
    const int writeEnd = ready[1];
    m_server.setChildProcessModifier([writeEnd] { ::fcntl(writeEnd, F_SETFD, 0); });
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QString::number(writeEnd), QStringLiteral("-screen"),
                                            QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                            QStringLiteral("-noreset")});
    ::close(writeEnd);
    if (!m_server.waitForStarted(10000)) {
        ::close(ready[0]);
        m_error = QStringLiteral("Xvfb did not start: %1").arg(m_server.errorString());
        return false;
    }
    QByteArray number;
    char c = 0;
    const QDeadlineTimer deadline(20000);
    ::fcntl(ready[0], F_SETFL, O_NONBLOCK);
    while (!deadline.hasExpired()) {
        const ssize_t got = ::read(ready[0], &c, 1);
        if (got == 1) {
            if (c == '\n')
                break;
            number.append(c);
        } else if (got == 0 || m_server.state() == QProcess::NotRunning) {
            break;
        } else {
            QThread::msleep(10);
        }
    }
    ::close(ready[0]);
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb did not say which display it serves");
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    qputenv("DISPLAY", m_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}
