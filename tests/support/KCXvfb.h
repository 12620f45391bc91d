#pragma once

#include <QProcess>
#include <QString>

// An X server of the test's own (Xvfb) on a display number it picks itself, for tests that need a
// real display: focus, the system tray, screenshots as a desktop draws them. While it runs, this
// process and the programs it starts use it (DISPLAY is set, and Qt's platform is xcb).
class KCXvfb {
public:
    KCXvfb();
    ~KCXvfb();
    KCXvfb(const KCXvfb &) = delete;
    KCXvfb &operator=(const KCXvfb &) = delete;

    static bool isInstalled();
    // Starts the server and waits until it accepts clients. False, with the reason in error().
    bool start(const QString &screen = QStringLiteral("1280x800x24"));
    QString display() const { return m_display; }
    QString error() const { return m_error; }

private:
    QProcess m_server;
    QString m_display;
    QString m_error;
    QByteArray m_previousDisplay;
    bool m_hadDisplay = false;
};
