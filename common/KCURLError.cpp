/*
 * Maps Qt network failures to the daemon's URL error codes and builds KCError values in
 * KCURLErrorDomain. codeForNetworkError picks the code for a QNetworkReply error. make attaches
 * the code's fixed English description and, when they are given, the failing URL and a debug
 * description.
 */
#include "KCURLError.h"

namespace KCURLError {
namespace {

QString descriptionOf(KCURLErrorCode code)
{
    switch (code) {
    case KCURLErrorBadURL:
        return QStringLiteral("The URL of the request is missing or invalid.");
    case KCURLErrorTimedOut:
        return QStringLiteral("The request timed out.");
    case KCURLErrorUnsupportedURL:
        return QStringLiteral("The URL of the request is not an HTTP or HTTPS URL.");
    case KCURLErrorCannotFindHost:
        return QStringLiteral("The server's host name could not be resolved.");
    case KCURLErrorCannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case KCURLErrorNetworkConnectionLost:
        return QStringLiteral("The connection to the server was lost.");
    case KCURLErrorNotConnectedToInternet:
        return QStringLiteral("The network is not available.");
    case KCURLErrorBadServerResponse:
        return QStringLiteral("The server's response could not be read.");
    case KCURLErrorDataLengthExceedsMaximum:
        return QStringLiteral("The server's response is larger than allowed.");
    case KCURLErrorSecureConnectionFailed:
        return QStringLiteral("A secure connection to the server could not be made.");
    case KCURLErrorServerCertificateUntrusted:
        return QStringLiteral("The server's certificate is not trusted.");
    }
    // Reached only for a code that is not listed above, and the description is then empty.
    return QString();
}

bool isProxyError(QNetworkReply::NetworkError error)
{
    // Relies on Qt's proxy errors forming one numeric range, from ProxyConnectionRefusedError up
    // to UnknownProxyError.
    return error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError;
}

} // namespace

KCError make(KCURLErrorCode code, const QString &urlString, const QString &debugDescription)
{
    // The description entry is always present, even when empty. The URL and debug entries are
    // added only when their text is not empty.
    KCError error{KCURLErrorDomain, code, {{KCErrorDescriptionKey, descriptionOf(code)}}};
    if (!urlString.isEmpty())
        error.userInfo.insert(KCErrorFailingURLStringKey, urlString);
    if (!debugDescription.isEmpty())
        error.userInfo.insert(KCErrorDebugDescriptionKey, debugDescription);
    return error;
}

KCURLErrorCode codeForNetworkError(QNetworkReply::NetworkError error, bool certificateRejected)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return KCURLErrorCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    // The connection closed after the request went out; the body is never sent a second time.
    case QNetworkReply::ContentReSendError:
        return KCURLErrorNetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return KCURLErrorCannotFindHost;
    case QNetworkReply::TimeoutError:
    // A cancelled operation is reported as a timeout as well.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::ProxyTimeoutError:
        return KCURLErrorTimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        // The same handshake failure is told apart by the caller's flag: a rejected certificate
        // gives ServerCertificateUntrusted, and any other failure gives SecureConnectionFailed.
        return certificateRejected ? KCURLErrorServerCertificateUntrusted : KCURLErrorSecureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return KCURLErrorNotConnectedToInternet;
    case QNetworkReply::ProtocolUnknownError:
        return KCURLErrorUnsupportedURL;
    default:
        break;
    }
    // Proxy errors not named above, such as ProxyConnectionRefusedError, count as a failure to
    // connect; ProxyTimeoutError was already taken as a timeout. Every other error is reported as
    // an unreadable server response.
    return isProxyError(error) ? KCURLErrorCannotConnectToHost : KCURLErrorBadServerResponse;
}

} // namespace KCURLError
