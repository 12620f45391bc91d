#pragma once

#include "KCHTTPRequest.h"
#include "KCTimerSource.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// One POST in flight: sends it, collects the reply body up to its size cap, enforces the
// inactivity time-out and the overall deadline on the timer source, and calls the completion
// exactly once, on the manager's thread, with the parsed JSON reply or the error. It deletes
// itself when done.
class KCHTTPTransfer : public QObject {
    Q_OBJECT

public:
    // trustedAuthorities: the certificate authorities to verify the server against, or empty for
    // the system's own set. The timer source must outlive the transfer.
    static void start(QNetworkAccessManager &manager, const KCHTTPRequest &request,
                      const QList<QSslCertificate> &trustedAuthorities, KCTimerSource &timers, KCHTTPCompletion completion);

private:
    enum class AbortReason { None, Oversized, Stalled, DeadlinePassed };

    KCHTTPTransfer(QNetworkAccessManager &manager, QNetworkReply *reply, std::chrono::milliseconds transferTimeout,
                   KCTimerSource &timers, KCHTTPCompletion completion);

    bool collectBody();
    KCError oversizedError() const;
    void onProgress();
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void abortFor(AbortReason reason);
    void complete(const QVariant &reply, const std::optional<KCError> &error);

    QNetworkReply *_reply;
    QString _urlString;
    QByteArray _body;
    const std::chrono::milliseconds _transferTimeout;
    std::unique_ptr<KCTimer> _inactivity;
    std::unique_ptr<KCTimer> _deadline;
    AbortReason _abortReason = AbortReason::None;
    bool _certificateRejected = false;
    bool _completed = false;
    KCHTTPCompletion _completion;
};
