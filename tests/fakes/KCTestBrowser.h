#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// A stand-in for the user's web browser: it loads the page it is given and follows the
// redirects a sign-in page answers with, the way a browser does, except that it only ever
// talks to this machine's loopback address. An address of another scheme than http(s) (the
// application's x-kovraconnect callback) goes to the desktop's handler of that scheme, as a
// browser hands it to the desktop.
//
// Tests use it in their own process, or as the program "xdg-open" first on the PATH of the
// application under test (KCTestBrowserMain.cpp), which desktop services call to open URLs.
class KCTestBrowser final : public QObject {
    Q_OBJECT
public:
    // Receives an address of another scheme.
    using HandOff = std::function<void(const QUrl &url)>;

    struct Visit {
        QUrl opened;
        // Every http(s) page loaded, in order.
        QList<QUrl> pages;
        int lastStatus = 0;
        QByteArray lastBody;
        std::optional<QUrl> handedOff;
        // Empty when the visit went as a browser's would.
        QString error;
    };

    explicit KCTestBrowser(HandOff handOff, QObject *parent = nullptr);

    // Opens the address; done() gets what happened, later.
    void open(const QUrl &url, std::function<void(const Visit &visit)> done);

    // The hand-off a desktop makes for the application of a desktop entry: a D-Bus activatable
    // one (DBusActivatable=true) is asked with org.freedesktop.Application.Open on the session
    // bus, under the entry's name; any other is started with its Exec line, the URL in place of
    // %u. ended() is called once the hand-off is through, with the error or an empty text.
    static HandOff desktopEntryHandOff(const QString &desktopFile, std::function<void(const QString &error)> ended = {});

private:
    void load(const QUrl &url, int hopsLeft, std::shared_ptr<Visit> visit, std::function<void(const Visit &)> done);

    HandOff _handOff;
    QNetworkAccessManager _network;
};
