/*
 * Turns ordered request parameters into a percent-encoded form body and wraps it in an uncached
 * POST request. It refuses to build the request when the URL lies under the account service and
 * the parameters' server identity fails the check.
 */
#include "KCAccountRequestBuilder.h"

#include "KCCharacterSet.h"
#include "KCHTTPUtils.h"

#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

namespace {

// Given to setTransferTimeout, which aborts a transfer once no data has moved for this long.
constexpr int RequestTimeoutMilliseconds = 60 * 1000;

QString textualForm(const QVariant &value)
{
    // Booleans go out as "1" or "0" instead of QVariant's "true" or "false". Every other value
    // goes out as its toString text.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

} // namespace

namespace KCAccountRequestBuilder {

QByteArray formBody(const KCRequestParameters &params)
{
    // Static locals, so each character set is built once per process and then reused for every
    // body.
    static const KCCharacterSet hostSet = KCCharacterSet::URLHostAllowedCharacterSet();
    static const KCCharacterSet parameterSet = KCCharacterSet::URLParameterAllowedCharacterSet();
    QStringList fields;
    for (const auto &[key, value] : params) {
        if (key.endsWith(QLatin1String("_uha"))) {
            // The host set leaves "&" as it is, which would end the field early and let the rest of
            // a password pose as fields of its own; it goes out as %26. "+" stays as the service
            // expects it.
            QString encoded = hostSet.percentEncode(textualForm(value));
            encoded.replace(QLatin1Char('&'), QStringLiteral("%26"));
            fields.append(key + QLatin1Char('=') + encoded);
        } else {
            fields.append(key + QLatin1Char('=') + parameterSet.percentEncode(textualForm(value)));
        }
    }
    // Keys are joined unescaped, so a key holding "=" or "&" would split the body differently.
    return fields.join(QLatin1Char('&')).toUtf8();
}

std::optional<KCHTTPRequest> createPostURLRequest(const QString &urlString, const KCRequestParameters &params)
{
    const QString baseURL = KCHTTPUtils::accountServiceBaseURL();
    // An empty base URL, or a URL outside the service, skips the identity check entirely.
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
