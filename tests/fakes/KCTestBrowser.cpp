/*
 * Acts as a browser for tests. open() creates one Visit that is shared by every hop, and load()
 * fetches loopback http(s) pages, following each 3xx Location itself until the hop budget runs
 * out. Any other scheme goes to the HandOff instead. desktopEntryHandOff() builds such a HandOff
 * from a desktop file: it either sends a D-Bus Open call or starts the entry's Exec line with the
 * URL in place of its field codes.
 */
#include "KCTestBrowser.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkReply>
#include <QProcess>
#include <QTextStream>

namespace {

// Hop budget. open() starts at 10 and load() fails once it drops below zero, so a visit loads the
// first page plus at most 10 redirects (11 pages).
constexpr int MaximumRedirects = 10;

struct DesktopEntry {
    QString exec;
    bool dbusActivatable = false;
};

// Returns nullopt only when the file cannot be opened. Keys outside the [Desktop Entry] group are
// ignored, and a repeated key keeps its last value.
std::optional<DesktopEntry> readDesktopEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    bool inMainGroup = false;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        if (line.startsWith(QLatin1String("Exec=")))
            entry.exec = line.mid(5);
        else if (line.startsWith(QLatin1String("DBusActivatable=")))
            entry.dbusActivatable = line.mid(16) == QLatin1String("true");
    }
    return entry;
}

// The Exec line's arguments (double quotes group, a backslash escapes), field codes expanded.
QStringList execArguments(const QString &exec, const QUrl &url)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    // any records that a token has begun, so "" still yields an empty argument while runs of
    // spaces yield none.
    bool any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // A trailing backslash has nothing to escape and falls through to be kept literally.
        if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            current += exec.at(++i);
            any = true;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            if (any)
                arguments.append(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        arguments.append(current);
    QStringList expanded;
    for (const QString &argument : arguments) {
        // Only a whole argument counts as a field code. For example, Exec=app --open %u gives
        // [app, --open, URL]. Other lone two-character codes are dropped, and %% inside an
        // argument becomes %.
        if (argument == QLatin1String("%u") || argument == QLatin1String("%U") || argument == QLatin1String("%f") || argument == QLatin1String("%F"))
            expanded.append(url.toString(QUrl::FullyEncoded));
        else if (argument.size() == 2 && argument.startsWith(QLatin1Char('%')) && argument != QLatin1String("%%"))
            continue;
        else
            expanded.append(QString(argument).replace(QLatin1String("%%"), QLatin1String("%")));
    }
    return expanded;
}

// "com.fendrel.Kovra-Connect" is served at "/com/fendrel/Kovra_Connect".
QString objectPathOf(const QString &name)
{
    QString path = QLatin1Char('/') + name;
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

} // namespace

KCTestBrowser::KCTestBrowser(HandOff handOff, QObject *parent)
    : QObject(parent)
    , _handOff(std::move(handOff))
{
    // Redirects are handled manually so that load() records every hop in pages and applies the
    // loopback check to each one.
    _network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void KCTestBrowser::open(const QUrl &url, std::function<void(const Visit &visit)> done)
{
    auto visit = std::make_shared<Visit>();
    visit->opened = url;
    load(url, MaximumRedirects, visit, std::move(done));
}

void KCTestBrowser::load(const QUrl &url, int hopsLeft, std::shared_ptr<Visit> visit, std::function<void(const Visit &)> done)
{
    // This check comes before the loopback check, so a callback address is handed off whatever its
    // host; done() then runs at once.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        visit->handedOff = url;
        if (_handOff)
            _handOff(url);
        else
            visit->error = QStringLiteral("no handler for %1").arg(url.scheme());
        done(*visit);
        return;
    }
    // A host name such as localhost is not parsed as an address, so only literal loopback
    // addresses pass.
    if (!QHostAddress(url.host()).isLoopback()) {
        visit->error = QStringLiteral("the test browser only loads pages of this machine's loopback address, not %1").arg(url.toString());
        done(*visit);
        return;
    }
    if (hopsLeft < 0) {
        visit->error = QStringLiteral("too many redirects");
        done(*visit);
        return;
    }
    visit->pages.append(url);
    QNetworkReply *reply = _network.get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, hopsLeft, visit, done = std::move(done)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A missing status means no HTTP reply arrived at all, for example a refused connection.
        if (!status.isValid()) {
            visit->error = reply->errorString();
            done(*visit);
            return;
        }
        visit->lastStatus = status.toInt();
        visit->lastBody = reply->readAll();
        const QByteArray location = reply->rawHeader("Location");
        // A 3xx without a Location ends the visit with that status. A relative Location is
        // resolved against the current page.
        if (visit->lastStatus >= 300 && visit->lastStatus < 400 && !location.isEmpty()) {
            load(url.resolved(QUrl::fromEncoded(location)), hopsLeft - 1, visit, done);
            return;
        }
        done(*visit);
    });
}

KCTestBrowser::HandOff KCTestBrowser::desktopEntryHandOff(const QString &desktopFile, std::function<void(const QString &)> ended)
{
    // The empty default lets the lambda call ended without a null check.
    if (!ended)
        ended = [](const QString &) {};
    return [desktopFile, ended](const QUrl &url) {
        // The file is read on each hand-off rather than when the HandOff is built.
        const auto entry = readDesktopEntry(desktopFile);
        if (!entry) {
            ended(QStringLiteral("cannot read %1").arg(desktopFile));
            return;
        }
        if (entry->dbusActivatable) {
            // For example, com.x.App.desktop gives the bus name com.x.App.
            const QString name = QFileInfo(desktopFile).completeBaseName();
            QDBusMessage open = QDBusMessage::createMethodCall(name, objectPathOf(name), QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
            open << QStringList{url.toString(QUrl::FullyEncoded)} << QVariantMap{};
            // The watcher has no parent and deletes itself once the call finishes.
            auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(open));
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, ended] {
                watcher->deleteLater();
                if (watcher->isError())
                    ended(watcher->error().message());
                else
                    ended(QString());
            });
            return;
        }
        const QStringList arguments = execArguments(entry->exec, url);
        // startDetached reports only whether the process launched, so an empty ended() means it
        // was started, not that it handled the URL.
        if (arguments.isEmpty() || !QProcess::startDetached(arguments.first(), arguments.mid(1)))
            ended(QStringLiteral("cannot start %1").arg(entry->exec));
        else
            ended(QString());
    };
}
