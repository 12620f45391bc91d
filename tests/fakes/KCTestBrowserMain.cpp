#include "KCTestBrowser.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// xdg-open URL, as the tests put it first on the PATH of the application they drive: opens the
// URL in the test browser (KCTestBrowser.h), handing addresses of the application's scheme to the
// desktop entry named by KC_TEST_BROWSER_HANDLER. Each visit is appended to the file named by
// KC_TEST_BROWSER_LOG as one line of JSON: opened, pages, status, body, handedOff, error.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: xdg-open URL\n");
        return 1;
    }
    const QString handler = qEnvironmentVariable("KC_TEST_BROWSER_HANDLER");
    QString handOffError;
    int pending = 1;
    const auto oneDone = [&pending](const QString &) { --pending; };
    const KCTestBrowser::HandOff desktop = handler.isEmpty() ? KCTestBrowser::HandOff() : KCTestBrowser::desktopEntryHandOff(handler, [&](const QString &error) {
        handOffError = error;
        --pending;
    });
    KCTestBrowser browser([&](const QUrl &url) {
        if (!desktop) {
            handOffError = QStringLiteral("no handler for %1 (KC_TEST_BROWSER_HANDLER is not set)").arg(url.scheme());
            return;
        }
        ++pending;
        desktop(url);
    });
    KCTestBrowser::Visit visit;
    browser.open(QUrl::fromUserInput(arguments.at(1)), [&](const KCTestBrowser::Visit &result) {
        visit = result;
        oneDone({});
    });
    while (pending > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QJsonArray pages;
    for (const QUrl &page : visit.pages)
        pages.append(page.toString());
    QString error = visit.error;
    if (error.isEmpty())
        error = handOffError;
    const QJsonObject line{{QStringLiteral("opened"), visit.opened.toString()},
                           {QStringLiteral("pages"), pages},
                           {QStringLiteral("status"), visit.lastStatus},
                           {QStringLiteral("body"), QString::fromUtf8(visit.lastBody)},
                           {QStringLiteral("handedOff"), visit.handedOff ? visit.handedOff->toString() : QString()},
                           {QStringLiteral("error"), error}};
    QFile log(qEnvironmentVariable("KC_TEST_BROWSER_LOG"));
    if (!log.fileName().isEmpty() && log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    return error.isEmpty() ? 0 : 1;
}
