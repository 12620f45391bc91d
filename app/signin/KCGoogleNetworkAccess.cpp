/*
 * A network access manager that follows no redirects and caps reply size. The constructor sets the
 * manual redirect policy and an inactivity time-out for the whole manager. createRequest forces
 * the manual policy again on each request. It also hooks every reply's download progress so the
 * reply aborts itself once it grows too large.
 */
#include "KCGoogleNetworkAccess.h"

#include <QNetworkReply>

KCGoogleNetworkAccess::KCGoogleNetworkAccess(std::chrono::milliseconds timeout, QObject *parent)
    : QNetworkAccessManager(parent)
{
    setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // The time-out is in milliseconds of inactivity per transfer, so the default of 30 seconds in
    // KCGoogleSignIn's environment becomes 30000.
    setTransferTimeout(int(timeout.count()));
}

QNetworkReply *KCGoogleNetworkAccess::createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkRequest bounded(request);
    // The request's own attribute would override the manager's policy, so it is pinned here; a
    // caller asking for redirects to be followed still gets none.
    bounded.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, bounded, outgoingData);
    // The reply is the context object, so the connection ends with the reply. When the total is
    // unknown (-1), only the bytes received can trip the check. For example, 262145 bytes received
    // is over 256 KiB and aborts.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > MaximumReplySize || total > MaximumReplySize) {
            reply->setProperty("kcTooLarge", true);
            reply->abort();
        }
    });
    return reply;
}
