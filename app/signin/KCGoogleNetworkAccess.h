#pragma once

#include <QNetworkAccessManager>

#include <chrono>

// The network access of a sign-in with Google: no redirects are followed (an authorisation code
// or an access token goes to the endpoint configured, nowhere else), every transfer has an
// inactivity time-out, and a reply larger than MaximumReplySize is aborted, its reply marked
// with the property "kcTooLarge".
class KCGoogleNetworkAccess final : public QNetworkAccessManager {
    Q_OBJECT
public:
    static constexpr qint64 MaximumReplySize = 256 * 1024;

    explicit KCGoogleNetworkAccess(std::chrono::milliseconds timeout, QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
