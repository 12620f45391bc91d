#include "KCAccountRequestBuilder.h"

#include "KCCharacterSet.h"
#include "KCHTTPUtils.h"

#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

namespace {

constexpr int RequestTimeoutMilliseconds = 60 * 1000;

QString textualForm(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

} // namespace

namespace KCAccountRequestBuilder {

QByteArray formBody(const KCRequestParameters &params)
{
    static const KCCharacterSet hostSet = KCCharacterSet::URLHostAllowedCharacterSet();
    static const KCCharacterSet parameterSet = KCCharacterSet::URLParameterAllowedCharacterSet();
    QStringList fields;
    for (const auto &[key, value] : params) {
        const KCCharacterSet &set = key.endsWith(QLatin1String("_uha")) ? hostSet : parameterSet;
        fields.append(key + QLatin1Char('=') + set.percentEncode(textualForm(value)));
    }
    return fields.join(QLatin1Char('&')).toUtf8();
}

std::optional<KCHTTPRequest> createPostURLRequest(const QString &urlString, const KCRequestParameters &params)
{
    const QString baseURL = KCHTTPUtils::accountServiceBaseURL();
    if (!baseURL.isEmpty() && urlString.startsWith(baseURL) && !KCHTTPUtils::isValidServerIdentityInParameters(params))
        return std::nullopt;

    KCHTTPRequest request;
    request.networkRequest.setUrl(QUrl(urlString, QUrl::StrictMode));
    request.networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.networkRequest.setTransferTimeout(RequestTimeoutMilliseconds);
    request.networkRequest.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = formBody(params);
    return request;
}

} // namespace KCAccountRequestBuilder
