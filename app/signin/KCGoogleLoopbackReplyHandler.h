#pragma once

#include "KCGoogleSignInError.h"

#include <QOAuthHttpServerReplyHandler>

// Where Google's answer comes back: an HTTP listener on 127.0.0.1 only, on a port the system
// picks, for the one path of the redirect. The token endpoint's reply is read here too, more
// strictly than Qt's own handler does it: a reply that is not a JSON object with an access token
// ends the attempt with tokenRequestFailed() instead of being dropped without a word.
class KCGoogleLoopbackReplyHandler final : public QOAuthHttpServerReplyHandler {
    Q_OBJECT
public:
    static inline const QString CallbackPath = QStringLiteral("callback");

    explicit KCGoogleLoopbackReplyHandler(const QString &pageText, QObject *parent = nullptr);

    // The redirect address, fixed while listening: the listener closes as soon as the callback
    // is in, and the token request that follows must name the same address.
    QString callback() const override { return _redirect; }

Q_SIGNALS:
    void tokenRequestFailed(KCGoogleSignInError error, const QString &details);

protected:
    void networkReplyFinished(QNetworkReply *reply) override;

private:
    QString _redirect;
};
