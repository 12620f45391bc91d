// kovra-connect-launcher: the login item. Starts Kovra Connect unless it already runs.
#include "KovraConnectLauncher.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    KovraConnectLauncher::Environment environment;
    environment.applicationPath = KovraConnectLauncher::applicationPathBeside(QCoreApplication::applicationFilePath());
    environment.start = [](const QString &program, QString *error) {
        QProcess process;
        process.setProgram(program);
        process.setStandardInputFile(QProcess::nullDevice());
        if (process.startDetached())
            return true;
        *error = process.errorString();
        return false;
    };
    environment.log = [](const QString &line) {
        std::fprintf(stderr, "kovra-connect-launcher: %s\n", line.toLocal8Bit().constData());
    };
    KovraConnectLauncher launcher(environment);
    // The launcher's work ends here either way; a failed start waits for the next login.
    launcher.run();
    return 0;
}
