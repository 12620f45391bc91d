#include "FKTranslations.h"
#include "KCAppResources.h"
#include "KCPrivateSessionBus.h"
#include "KCTranslations.h"
#include "KCTrayPanel.h"
#include "KCXvfb.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <gmock/gmock.h>

// The tray tests run the application's tray as a desktop shows it: on an X server of their own
// (Qt's offscreen platform has no tray), with a session bus of their own on which a fake panel
// (a StatusNotifierWatcher) is up before the first tray icon is made, since Qt decides once per
// process how it reaches the tray. The user's folders are the test's own.
int main(int argc, char **argv)
{
    // Listing the tests (CTest does it at build time) needs none of it.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--gtest_list_tests") == 0) {
            ::testing::InitGoogleMock(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    static QTemporaryDir home;
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = QDir(home.path()).filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(folder));
    }
    static KCXvfb display;
    if (!KCXvfb::isInstalled() || !display.start()) {
        std::fprintf(stderr, "The tray tests need Xvfb (tools/setup.sh installs it): %s\n", display.error().toLocal8Bit().constData());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The bus fixture waits with the event loop, so it comes after the application object, yet
    // before anything in the process asks for the session bus.
    QString error;
    KCPrivateSessionBus *bus = KCPrivateSessionBus::forProcess(&error);
    if (!bus || !QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "No private session bus: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    KCAppResources::useBuiltInIcons();
    if (!KCTranslations::install() || !FKTranslations::install(QLocale(QLocale::English)))
        return 1;
    if (!KCTrayPanel::start(bus->address(), &error)) {
        std::fprintf(stderr, "The fake panel did not start: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    KCTrayPanel::stop();
    return result;
}
