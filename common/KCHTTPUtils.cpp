/*
 * Builds the form-encoded POSTs for the account service and sends them through one main-thread
 * QNetworkAccessManager. createPostURLRequest refuses a request whose URL falls under the
 * configured base URL when its UUID or bundleID is invalid. Otherwise it flattens the parameters
 * into "key=value" fields, logging a copy with the secret values redacted. sendAsynchronousRequest
 * moves itself to the main thread, checks the URL and copies the trusted authorities under the
 * configuration mutex before handing everything to KCHTTPTransfer. The trimming helpers walk
 * nested lists and dictionaries and drop secret keys.
 */
#include "KCHTTPUtils.h"

#include "KCCharacterSet.h"
#include "KCHTTPTransfer.h"
#include "KCLog.h"
#include "KCURLError.h"

#include <QCoreApplication>
#include <algorithm>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QThread>

namespace {

// These two keys form the server identity that requests under the account service base URL must
// carry.
const QString kUUIDKey = QStringLiteral("UUID");
const QString kBundleIDKey = QStringLiteral("bundleID");
// The two fields that carry an account password: never logged, never trimmed.
const QStringList kSecretKeys = {QStringLiteral("password"), QStringLiteral("fb_uha")};
// Stands in for secret values in the logged copy of the body only; the body itself keeps them.
const QString kRedacted = QStringLiteral("<redacted>");

// File error codes of the "NSCocoaErrorDomain" domain, as clients know them.
constexpr qint64 kFileReadNoPermissionError = 257;
constexpr qint64 kFileReadCorruptFileError = 259;
constexpr qint64 kFileReadNoSuchFileError = 260;

// Process-wide settings that any thread may read or write; the mutex guards both fields, and
// readers copy them out under the lock.
struct Configuration {
    QMutex mutex;
    QString baseURL;
    // The system's authorities plus the configured ones; empty when only the system's are trusted.
    QList<QSslCertificate> trustedAuthorities;
};
// Built lazily on first use, so a setter called before anything else still finds it.
Q_GLOBAL_STATIC(Configuration, g_configuration)

// The one manager, living on the main thread; replies are handled there too.
QNetworkAccessManager *mainThreadManager(bool create)
{
    // QPointer turns null once the manager is deleted, so callers get null rather than a dangling
    // pointer.
    static QPointer<QNetworkAccessManager> manager;
    // With create false, a missing manager stays missing: having none means there are no kept
    // connections to forget.
    if (!manager && create) {
        // Only reached on the main thread, so the manager belongs to it and its replies are
        // handled there.
        manager = new QNetworkAccessManager;
        // Deleted while the application object can still deliver events: a manager deleted with
        // the application's children, later, leaves what its network thread made for a request
        // still in flight behind for good.
        qAddPostRoutine([] { delete manager.data(); });
    }
    return manager;
}

bool isMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    // Without an application object there is no event loop to post to, so the work runs inline.
    return !application || QThread::currentThread() == application->thread();
}

bool isList(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

// Sub-entries of a dictionary value in that dictionary's own order; nothing for other values.
std::optional<QList<KCRequestParameters::Entry>> dictionaryEntries(const QVariant &value)
{
    // A KCRequestParameters keeps its own order, while a QVariantMap iterates sorted by key.
    if (value.metaType() == QMetaType::fromType<KCRequestParameters>()) {
        const auto parameters = value.value<KCRequestParameters>();
        return QList<KCRequestParameters::Entry>(parameters.begin(), parameters.end());
    }
    if (value.metaType().id() == QMetaType::QVariantMap) {
        QList<KCRequestParameters::Entry> entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append({it.key(), it.value()});
        return entries;
    }
    return std::nullopt;
}

// The plain textual form of a value: strings as they are, numbers in decimal, booleans as 1 or 0.
// A list or dictionary nested where a plain value belongs goes out as compact JSON rather than
// being dropped.
QString textualForm(const QVariant &value)
{
    // Checked before the generic toString, which would give "true" or "false".
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // For example, the list {1, "a"} goes out as [1,"a"].
    if (isList(value) || value.metaType().id() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    if (const auto entries = dictionaryEntries(value)) {
        QVariantMap map;
        for (const auto &[key, subValue] : *entries)
            map.insert(key, subValue);
        // Going through a QVariantMap sorts the sub-keys, so the JSON follows key order, not the
        // parameters' order.
        return textualForm(map);
    }
    return value.toString();
}

QString plusEscaped(QString text)
{
    // In a form body "+" reads as a space, so "a+b" becomes "a%2bb" here.
    return text.replace(QLatin1Char('+'), QLatin1String("%2b"));
}

QString trimmedString(const QVariant &value)
{
    return value.toString().trimmed();
}

QList<KCRequestParameters::Entry> trimmedEntries(const QList<KCRequestParameters::Entry> &entries)
{
    QList<KCRequestParameters::Entry> trimmed;
    for (const auto &[key, value] : entries) {
        // The secret check uses the trimmed key, so " password " is dropped as well.
        const QString trimmedKey = key.trimmed();
        if (!kSecretKeys.contains(trimmedKey))
            trimmed.append({trimmedKey, KCHTTPUtils::trimmedRequestParameter(value)});
    }
    return trimmed;
}

std::optional<KCError> fileError(qint64 code, const QString &path, const QString &description)
{
    return KCError{KCJSONErrorDomain, code, {{KCErrorDescriptionKey, description}, {QStringLiteral("NSFilePath"), path}}};
}

} // namespace

void KCHTTPUtils::setAccountServiceBaseURL(const QString &baseURL)
{
    QMutexLocker lock(&g_configuration->mutex);
    g_configuration->baseURL = baseURL;
}

QString KCHTTPUtils::accountServiceBaseURL()
{
    QMutexLocker lock(&g_configuration->mutex);
    return g_configuration->baseURL;
}

std::optional<KCError> KCHTTPUtils::setAdditionalCertificateAuthorityFile(const QString &path)
{
    // Stays empty for an empty path, which leaves only the system's authorities trusted.
    QList<QSslCertificate> trusted;
    if (!path.isEmpty()) {
        QFile file(path);
        if (!file.exists())
            return fileError(kFileReadNoSuchFileError, path, QStringLiteral("The certificate authority file does not exist."));
        if (!file.open(QIODevice::ReadOnly))
            return fileError(kFileReadNoPermissionError, path, QStringLiteral("The certificate authority file cannot be read."));
        const QByteArray data = file.readAll();
        // PEM comes first because one PEM file can hold several certificates; DER is tried only
        // when PEM yields none.
        QList<QSslCertificate> authorities = QSslCertificate::fromData(data, QSsl::Pem);
        if (authorities.isEmpty())
            authorities = QSslCertificate::fromData(data, QSsl::Der);
        authorities.removeIf([](const QSslCertificate &certificate) { return certificate.isNull(); });
        if (authorities.isEmpty())
            return fileError(kFileReadCorruptFileError, path, QStringLiteral("The certificate authority file holds no certificate."));
        // Naming any authority replaces the system's set in a TLS configuration, so it is kept.
        trusted = QSslConfiguration::systemCaCertificates() + authorities;
    }
    {
        QMutexLocker lock(&g_configuration->mutex);
        // Reached only after every check passes, so a bad file returns early and the previous set
        // stays in force.
        g_configuration->trustedAuthorities = trusted;
    }
    // A connection kept open from before must not carry on under the old trust.
    auto forgetConnections = [] {
        if (QNetworkAccessManager *manager = mainThreadManager(false))
            manager->clearConnectionCache();
    };
    // The manager's connection cache is cleared on its own thread; from any other thread the
    // clearing is queued and happens after this returns.
    if (isMainThread())
        forgetConnections();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), forgetConnections, Qt::QueuedConnection);
    return std::nullopt;
}

bool KCHTTPUtils::isValidKovraConnectUUID(const QVariant &value)
{
    // Only a QString qualifies, even if another type would convert to valid hex text.
    if (value.metaType().id() != QMetaType::QString)
        return false;
    const QString trimmed = trimmedString(value);
    // For example, 32 hex digits followed by a newline pass once trimmed.
    if (trimmed.size() != 32)
        return false;
    return std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

bool KCHTTPUtils::isValidBundleIdentifier(const QVariant &value)
{
    if (value.metaType().id() != QMetaType::QString)
        return false;
    const QString trimmed = trimmedString(value);
    if (trimmed.isEmpty())
        return false;
    // anchoredPattern makes the whole string match: "com.example-app" passes, while "app" (no dot)
    // and "com.-x" (label starts with a hyphen) fail.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9-]*(\\.[A-Za-z0-9][A-Za-z0-9-]*)+")));
    return pattern.match(trimmed).hasMatch();
}

bool KCHTTPUtils::isValidServerIdentityInParameters(const KCRequestParameters &params)
{
    return isValidKovraConnectUUID(params.value(kUUIDKey)) && isValidBundleIdentifier(params.value(kBundleIDKey));
}

std::optional<KCHTTPRequest> KCHTTPUtils::createPostURLRequest(const QString &urlString, const KCRequestParameters &params)
{
    const QString baseURL = accountServiceBaseURL();
    // A plain string-prefix comparison; with no base URL configured, no URL is checked.
    if (!baseURL.isEmpty() && urlString.startsWith(baseURL) && !isValidServerIdentityInParameters(params)) {
        qCWarning(lcKC).noquote() << QStringLiteral("Not sending request to %1 because %2 or %3 is missing/invalid")
                                         .arg(urlString, kUUIDKey, kBundleIDKey);
        return std::nullopt;
    }

    KCHTTPRequest request;
    request.networkRequest.setUrl(QUrl(urlString, QUrl::StrictMode));
    request.networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // KCHTTPTransfer reads this value back as the inactivity time-out, so a caller may change it
    // before sending.
    request.networkRequest.setTransferTimeout(KCHTTPDefaultTransferTimeoutMilliseconds);
    request.networkRequest.setRawHeader("Content-Type", "application/x-www-form-urlencoded");

    // Built once on first use and shared by every later call.
    static const KCCharacterSet hostSet = KCCharacterSet::URLHostAllowedCharacterSet();
    static const KCCharacterSet parameterSet = KCCharacterSet::URLParameterAllowedCharacterSet();

    QStringList fields;
    QStringList loggedFields;
    // The secret check uses the top-level key, so each list element or sub-entry under a secret
    // key is redacted in the log too.
    auto addField = [&](const QString &key, const QString &name, const QString &encodedValue) {
        fields.append(name + QLatin1Char('=') + encodedValue);
        loggedFields.append(name + QLatin1Char('=') + (kSecretKeys.contains(key) ? kRedacted : encodedValue));
    };
    for (const auto &[key, value] : params) {
        // Chosen once per top-level key and applied to every field nested under it.
        const KCCharacterSet &set = key.endsWith(QLatin1String("_uha")) ? hostSet : parameterSet;
        if (isList(value)) {
            for (const QVariant &element : value.toList())
                addField(key, key + QLatin1String("[]"), set.percentEncode(plusEscaped(textualForm(element))));
        } else if (const auto entries = dictionaryEntries(value)) {
            for (const auto &[subKey, subValue] : *entries)
                addField(key, key + QLatin1Char('[') + plusEscaped(subKey) + QLatin1Char(']'),
                         set.percentEncode(textualForm(subValue)));
        } else {
            addField(key, key, set.percentEncode(plusEscaped(textualForm(value))));
        }
    }

    qCInfo(lcKC).noquote() << loggedFields.join(QLatin1Char('&'));
    request.body = fields.join(QLatin1Char('&')).toUtf8();
    return request;
}

void KCHTTPUtils::sendAsynchronousRequest(const std::optional<KCHTTPRequest> &request, KCHTTPCompletion onComplete,
                                          KCTimerSource &timers)
{
    // The early returns below call onComplete directly, so an empty one is replaced first.
    if (!onComplete)
        onComplete = [](const QVariant &, const std::optional<KCError> &) {};
    if (!isMainThread()) {
        // Re-posts the whole call to the application object, so the checks, the transfer and every
        // completion run on the main thread; the timer source is captured by address.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [request, onComplete = std::move(onComplete), timers = &timers] { sendAsynchronousRequest(request, onComplete, *timers); },
            Qt::QueuedConnection);
        return;
    }
    if (!request) {
        // Null when createPostURLRequest refused the parameters.
        onComplete({}, KCURLError::make(KCURLErrorBadURL, {}));
        return;
    }
    const QUrl url = request->networkRequest.url();
    if (!url.isValid() || url.isEmpty()) {
        onComplete({}, KCURLError::make(KCURLErrorBadURL, url.toString()));
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        onComplete({}, KCURLError::make(KCURLErrorUnsupportedURL, url.toString()));
        return;
    }

    // Copied under the lock, so a later change to the trusted set affects only requests sent after
    // it.
    QList<QSslCertificate> trusted;
    {
        QMutexLocker lock(&g_configuration->mutex);
        trusted = g_configuration->trustedAuthorities;
    }
    // The manager is created on the first send.
    KCHTTPTransfer::start(*mainThreadManager(true), *request, trusted, timers, std::move(onComplete));
}

QString KCHTTPUtils::escapeCharacters(const QString &string)
{
    static const KCCharacterSet hostSet = KCCharacterSet::URLHostAllowedCharacterSet();
    // The replacements come after percent-encoding, so the "%" of the inserted escapes is not
    // encoded again.
    return hostSet.percentEncode(string).replace(QLatin1Char('&'), QLatin1String("%26")).replace(QLatin1Char('+'), QLatin1String("%2b"));
}

QVariant KCHTTPUtils::trimmedRequestParameter(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return trimmedString(value);
    case QMetaType::QStringList: {
        QStringList trimmed;
        for (const QString &element : value.toStringList())
            trimmed.append(element.trimmed());
        return trimmed;
    }
    case QMetaType::QVariantList: {
        QVariantList trimmed;
        for (const QVariant &element : value.toList())
            trimmed.append(trimmedRequestParameter(element));
        return trimmed;
    }
    case QMetaType::QVariantMap: {
        QVariantMap trimmed;
        // dictionaryEntries always has a value for a QVariantMap; if two keys trim to the same
        // text, the later one in key order wins.
        for (const auto &[key, subValue] : trimmedEntries(*dictionaryEntries(value)))
            trimmed.insert(key, subValue);
        return trimmed;
    }
    default:
        break;
    }
    // A custom type has no fixed id for the switch, so it is matched here and keeps its own order.
    if (value.metaType() == QMetaType::fromType<KCRequestParameters>())
        return QVariant::fromValue(trimmedRequestParameters(value.value<KCRequestParameters>()));
    return value;
}

KCRequestParameters KCHTTPUtils::trimmedRequestParameters(const KCRequestParameters &params)
{
    KCRequestParameters trimmed;
    // Copied into a list so both dictionary kinds share trimmedEntries and its secret-key
    // filtering.
    for (const auto &[key, value] : trimmedEntries(QList<KCRequestParameters::Entry>(params.begin(), params.end())))
        trimmed.insert(key, value);
    return trimmed;
}
