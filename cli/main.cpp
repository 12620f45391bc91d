#include "KCCtlApplication.h"

#include <QCoreApplication>

#include <csignal>

namespace {

// The client library logs for the tray application's log file; a command-line user gets one
// line per failure from kovractl itself, unless KOVRACTL_DEBUG asks for the library's lines too.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char **argv)
{
    // A reader that goes away is noticed as a failed write, not as a signal that kills us.
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIntValue("KOVRACTL_DEBUG") == 0)
        qInstallMessageHandler(dropMessage);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kovractl"));
    return KCCtlApplication::run(QCoreApplication::arguments().mid(1));
}
