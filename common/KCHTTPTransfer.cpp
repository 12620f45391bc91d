#include "KCHTTPTransfer.h"

#include "KCJSONReply.h"
#include "KCURLError.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

#include <algorithm>
#include <cstring>

namespace {

// The request body, readable once. When a connection closes after the request went out and
// before any answer came, Qt's HTTP stack quietly sends the request again, up to twice, and the
// service hears the same POST several times. A body that cannot be rewound makes it report the
// lost connection instead, and the caller's own retry policy decides what happens next.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data, QObject *parent)
        : QIODevice(parent)
        , _data(std::move(data))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return _data.size(); }
    bool reset() override { return pos() == 0 && QIODevice::reset(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, _data.size() - pos());
        if (count <= 0)
            return 0;
        std::memcpy(data, _data.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray _data;
};

// QNetworkAccessManager reports HTTP error statuses (4xx, 5xx) as errors, but such a reply did
// arrive: its body is the answer, like any other.
bool isHTTPStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

std::chrono::milliseconds transferTimeoutOf(const KCHTTPRequest &request)
{
    const int timeout = request.networkRequest.transferTimeout();
    return std::chrono::milliseconds(timeout > 0 ? timeout : KCHTTPDefaultTransferTimeoutMilliseconds);
}

QNetworkRequest preparedRequest(const KCHTTPRequest &request, const QList<QSslCertificate> &trustedAuthorities)
{
    QNetworkRequest networkRequest = request.networkRequest;
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A redirect would carry the credentials in the body to wherever the reply points.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The transfer measures the time-out itself, on the caller's clock; Qt's own timer would
    // measure it a second time on the wall clock.
    networkRequest.setTransferTimeout(0);
    // No connection is kept for a later request: one the server has meanwhile closed would lose
    // that request, and a body is never sent twice (OneShotBody).
    networkRequest.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);

    QSslConfiguration tls = networkRequest.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!trustedAuthorities.isEmpty())
        tls.setCaCertificates(trustedAuthorities);
    networkRequest.setSslConfiguration(tls);
    return networkRequest;
}

} // namespace

void KCHTTPTransfer::start(QNetworkAccessManager &manager, const KCHTTPRequest &request,
                           const QList<QSslCertificate> &trustedAuthorities, KCTimerSource &timers, KCHTTPCompletion completion)
{
    auto *body = new OneShotBody(request.body, &manager);
    QNetworkReply *reply = manager.post(preparedRequest(request, trustedAuthorities), body);
    body->setParent(reply);
    new KCHTTPTransfer(manager, reply, transferTimeoutOf(request), timers, std::move(completion));
}

KCHTTPTransfer::KCHTTPTransfer(QNetworkAccessManager &manager, QNetworkReply *reply, std::chrono::milliseconds transferTimeout,
                               KCTimerSource &timers, KCHTTPCompletion completion)
    : QObject(&manager)
    , _reply(reply)
    , _urlString(reply->url().toString())
    , _transferTimeout(transferTimeout)
    , _inactivity(timers.createTimer(KCTimerKind::SingleShot, [this] { abortFor(AbortReason::Stalled); }))
    , _deadline(timers.createTimer(KCTimerKind::SingleShot, [this] { abortFor(AbortReason::DeadlinePassed); }))
    , _completion(std::move(completion))
{
    connect(_reply, &QNetworkReply::metaDataChanged, this, &KCHTTPTransfer::onMetaDataChanged);
    connect(_reply, &QNetworkReply::readyRead, this, &KCHTTPTransfer::onReadyRead);
    connect(_reply, &QNetworkReply::uploadProgress, this, &KCHTTPTransfer::onProgress);
    connect(_reply, &QNetworkReply::downloadProgress, this, &KCHTTPTransfer::onProgress);
    connect(_reply, &QNetworkReply::finished, this, &KCHTTPTransfer::onFinished);
    connect(_reply, &QNetworkReply::sslErrors, this, [this] { _certificateRejected = true; });

    _inactivity->start(_transferTimeout);
    _deadline->start(_transferTimeout * KCHTTPDeadlineInTransferTimeouts);
}

void KCHTTPTransfer::onProgress()
{
    if (!_completed && _abortReason == AbortReason::None)
        _inactivity->start(_transferTimeout);
}

void KCHTTPTransfer::onMetaDataChanged()
{
    onProgress();
    // A server that announces more than we accept is stopped before it sends any of it.
    const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > KCHTTPMaximumReplyBodySize)
        abortFor(AbortReason::Oversized);
}

bool KCHTTPTransfer::collectBody()
{
    // Reads at most one byte past the cap, so a flood never lands in memory.
    const qint64 room = KCHTTPMaximumReplyBodySize - _body.size();
    _body += _reply->read(room + 1);
    return _body.size() <= KCHTTPMaximumReplyBodySize;
}

void KCHTTPTransfer::onReadyRead()
{
    onProgress();
    if (!collectBody())
        abortFor(AbortReason::Oversized);
}

void KCHTTPTransfer::abortFor(AbortReason reason)
{
    if (_completed || _abortReason != AbortReason::None)
        return;
    _abortReason = reason;
    // Emits finished at once; onFinished reports the reason.
    _reply->abort();
}

void KCHTTPTransfer::onFinished()
{
    switch (_abortReason) {
    case AbortReason::Oversized:
        complete({}, oversizedError());
        return;
    case AbortReason::Stalled:
        complete({}, KCURLError::make(KCURLErrorTimedOut, _urlString, QStringLiteral("The server sent nothing for too long.")));
        return;
    case AbortReason::DeadlinePassed:
        complete({}, KCURLError::make(KCURLErrorTimedOut, _urlString, QStringLiteral("The transfer took too long.")));
        return;
    case AbortReason::None:
        break;
    }

    const QNetworkReply::NetworkError error = _reply->error();
    const bool answered = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (error != QNetworkReply::NoError && !(answered && isHTTPStatusError(error))) {
        complete({}, KCURLError::make(KCURLError::codeForNetworkError(error, _certificateRejected), _urlString,
                                      _reply->errorString()));
        return;
    }

    if (!collectBody()) {
        complete({}, oversizedError());
        return;
    }
    const KCJSONReply reply = KCJSONReply::parse(_body);
    complete(reply.value, reply.error);
}

KCError KCHTTPTransfer::oversizedError() const
{
    return KCURLError::make(KCURLErrorDataLengthExceedsMaximum, _urlString,
                            QStringLiteral("The reply is larger than %1 bytes.").arg(KCHTTPMaximumReplyBodySize));
}

void KCHTTPTransfer::complete(const QVariant &reply, const std::optional<KCError> &error)
{
    if (_completed)
        return;
    _completed = true;
    _inactivity->stop();
    _deadline->stop();
    _reply->disconnect(this);
    _reply->deleteLater();
    deleteLater();
    const KCHTTPCompletion completion = std::move(_completion);
    if (completion)
        completion(reply, error);
}
