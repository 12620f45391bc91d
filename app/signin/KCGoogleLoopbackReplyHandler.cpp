/*
 * Listens on the loopback address for the OAuth redirect and checks the token endpoint's reply
 * before handing the tokens on or reporting why it failed.
 */
#include "KCGoogleLoopbackReplyHandler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

// Port 0 lets the system choose a free port.
KCGoogleLoopbackReplyHandler::KCGoogleLoopbackReplyHandler(const QString &pageText, QObject *parent)
    : QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, parent)
{
    setCallbackPath(CallbackPath);
    // Qt puts this text into the page as it is: keep it plain.
    setCallbackText(pageText.toHtmlEscaped());
    // The address is taken once here, while the listener is open; if listening failed, callback()
    // returns an empty string.
    if (isListening())
        _redirect = QOAuthHttpServerReplyHandler::callback();
}

void KCGoogleLoopbackReplyHandler::networkReplyFinished(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply flagged with the kcTooLarge property fails before the body is read.
    if (reply->property("kcTooLarge").toBool()) {
        Q_EMIT tokenRequestFailed(KCGoogleSignInError::Token, QStringLiteral("the token endpoint's reply is too large"));
        return;
    }
    // No HTTP status means no response arrived, so it is a network failure rather than a token
    // one.
    if (!status.isValid()) {
        Q_EMIT tokenRequestFailed(KCGoogleSignInError::Network, QStringLiteral("the token endpoint could not be reached: %1").arg(reply->errorString()));
        return;
    }
    const QByteArray body = reply->readAll();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (!document.isObject()) {
        Q_EMIT tokenRequestFailed(KCGoogleSignInError::Token, QStringLiteral("the token endpoint's reply (HTTP %1) is not a JSON object").arg(status.toInt()));
        return;
    }
    const QJsonObject object = document.object();
    // An "error" key fails even under a 2xx status, and a non-2xx status fails even without one: a
    // 400 with {"error":"invalid_grant"} reports HTTP 400 and that code.
    if (object.contains(QStringLiteral("error")) || status.toInt() < 200 || status.toInt() > 299) {
        Q_EMIT tokenRequestFailed(KCGoogleSignInError::Token, QStringLiteral("the token endpoint refused the code (HTTP %1): %2 %3")
                                                                   .arg(status.toInt())
                                                                   .arg(object.value(QStringLiteral("error")).toString(),
                                                                        object.value(QStringLiteral("error_description")).toString()));
        return;
    }
    // A missing, non-string or empty access_token all read as empty here.
    if (object.value(QStringLiteral("access_token")).toString().isEmpty()) {
        Q_EMIT tokenRequestFailed(KCGoogleSignInError::Token, QStringLiteral("the token endpoint's reply has no access token"));
        return;
    }
    // Only a 2xx object with no error key and a non-empty access_token gets here, and every key is
    // passed on.
    Q_EMIT tokensReceived(object.toVariantMap());
}
