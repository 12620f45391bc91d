#include "KovraConnectLauncher.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QUrl>

KovraConnectLauncher::KovraConnectLauncher(Environment environment)
    : _env(std::move(environment))
{
}

QString KovraConnectLauncher::applicationPathBeside(const QString &launcherPath)
{
    return QFileInfo(launcherPath).absoluteDir().filePath(QStringLiteral("kovra-connect"));
}

QString KovraConnectLauncher::ownerDescription()
{
    const QDBusReply<uint> pid = _env.sessionBus.interface()->servicePid(QString::fromLatin1(ApplicationService));
    if (!pid.isValid())
        return QStringLiteral("unknown process");
    const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.value())).symLinkTarget();
    return executable.isEmpty() ? QStringLiteral("process %1").arg(pid.value()) : executable;
}

KovraConnectLauncher::Outcome KovraConnectLauncher::run()
{
    _env.log(_env.applicationPath);
    // The session bus knows whether the application runs here; a second copy would hand itself
    // to the first and end anyway, so one that runs from another place counts as running too.
    if (_env.sessionBus.isConnected() && _env.sessionBus.interface()) {
        const QDBusReply<bool> owned = _env.sessionBus.interface()->isServiceRegistered(QString::fromLatin1(ApplicationService));
        if (owned.isValid() && owned.value()) {
            _env.log(ownerDescription());
            return Outcome::AlreadyRunning;
        }
    }
    QString error;
    if (_env.start(_env.applicationPath, &error))
        return Outcome::Started;
    _env.log(QStringLiteral("Couldn't relaunch app: %1 Error: %2, %3")
                 .arg(QUrl::fromLocalFile(_env.applicationPath).toString(), error, QStringLiteral("{}")));
    return Outcome::StartFailed;
}
