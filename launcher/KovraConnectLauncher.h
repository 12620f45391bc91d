#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

// Started at login by the XDG autostart entry: starts Kovra Connect unless it already runs in this
// session (its name is owned on the session bus), and ends. It shows nothing and keeps no state.
class KovraConnectLauncher {
public:
    static constexpr char ApplicationService[] = "com.fendrel.Kovra-Connect";

    struct Environment {
        // Where the application is: beside the launcher.
        QString applicationPath;
        QDBusConnection sessionBus = QDBusConnection::sessionBus();
        // Starts the program detached; false when it could not be started, with the reason.
        std::function<bool(const QString &program, QString *error)> start;
        std::function<void(const QString &line)> log;
    };

    explicit KovraConnectLauncher(Environment environment);

    // The application's path for a launcher at launcherPath.
    static QString applicationPathBeside(const QString &launcherPath);

    enum class Outcome { AlreadyRunning, Started, StartFailed };
    Outcome run();

private:
    QString ownerDescription();

    Environment _env;
};
