/*
 * Acts as an OAuth authorisation server on a loopback HTTP port: the Server subclass passes every
 * request to handle, which records it in _requests and dispatches on its path. authorize checks
 * the client, the redirect and the PKCE parameters, then redirects the browser with a code kept in
 * _codes along with its redirect, challenge and client. token checks and spends that code, issuing
 * an access token that it adds to _tokens, and userInfo accepts only a bearer token from that
 * list. The consent, tokenAnswer and userInfoAnswer fields let the test choose each outcome, and
 * every rejected check is reported through problem. listen must succeed before url gives a usable
 * address.
 */
#include "KCFakeOAuthProvider.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace {

QString randomText()
{
    // Two random 64-bit numbers in base 36, joined; the length varies with their values.
    return QString::number(QRandomGenerator::global()->generate64(), 36) + QString::number(QRandomGenerator::global()->generate64(), 36);
}

void answer(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body, const QByteArray &location = {})
{
    // Each answer has a status line with the reason "Fake", its own length, and closes the
    // connection.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Fake\r\nContent-Type: " + contentType + "\r\n";
    if (!location.isEmpty())
        head += "Location: " + location + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    // disconnectFromHost waits for the written data to go out before closing.
    socket->disconnectFromHost();
}

void answerJson(QTcpSocket *socket, int status, const QJsonObject &object)
{
    answer(socket, status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject oauthError(const QString &error, const QString &description)
{
    return {{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}};
}

// A loopback redirect as an installed application registers it: http on the loopback address.
bool isLoopbackRedirect(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback() && url.port() > 0;
}

} // namespace

// Accepts every request and leaves all routing to the provider.
class KCFakeOAuthProvider::Server : public QAbstractHttpServer {
public:
    explicit Server(KCFakeOAuthProvider &provider)
        : _provider(provider)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        _provider.handle(request, socket);
        // Returning true marks each request as handled, so missingHandler is never needed and does
        // nothing.
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    KCFakeOAuthProvider &_provider;
};

QByteArray KCFakeOAuthProvider::Request::header(const QByteArray &name) const
{
    // Names are compared without case; the first match wins and a missing header gives an empty
    // array.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

KCFakeOAuthProvider::KCFakeOAuthProvider(QObject *parent)
    : QObject(parent)
    , _server(std::make_unique<Server>(*this))
{
}

KCFakeOAuthProvider::~KCFakeOAuthProvider() = default;

bool KCFakeOAuthProvider::listen()
{
    // Port 0 lets the system choose a free port; listen gives 0 when it fails.
    _port = _server->listen(QHostAddress::LocalHost, 0);
    return _port != 0;
}

QUrl KCFakeOAuthProvider::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path));
}

QList<KCFakeOAuthProvider::Request> KCFakeOAuthProvider::requests(const QString &path) const
{
    // The requests to that path, in the order they arrived.
    QList<Request> matching;
    for (const Request &request : _requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void KCFakeOAuthProvider::handle(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Request recorded;
    // The enum key is turned into upper case, so Post becomes "POST", which token compares
    // against.
    recorded.method = QString::fromLatin1(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()))).toUpper();
    recorded.path = request.url().path();
    recorded.query = QUrlQuery(request.url());
    for (const auto &[name, value] : request.headers())
        recorded.headers.append({name, value});
    // A form body: "+" is a space in it, which QUrlQuery leaves as it is.
    recorded.form = QUrlQuery(QString::fromUtf8(QByteArray(request.body()).replace('+', ' ')));
    // Recorded before dispatch, so rejected requests and requests to unknown paths are listed too.
    _requests.append(recorded);

    if (recorded.path == AuthorizationPath)
        authorize(recorded, socket);
    else if (recorded.path == TokenPath)
        token(recorded, socket);
    else if (recorded.path == UserInfoPath)
        userInfo(recorded, socket);
    else
        answer(socket, 404, "text/html", "<html><body>Not found</body></html>");
}

void KCFakeOAuthProvider::authorize(const Request &request, QTcpSocket *socket)
{
    // Values are fully decoded, so percent-escapes in the query do not reach the checks.
    const auto value = [&request](const char *name) { return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
    const QUrl redirect(value("redirect_uri"));
    // A wrong client or redirect address gets an error page: the browser is never sent there.
    if (value("client_id") != clientID || !isLoopbackRedirect(redirect)) {
        problem(QStringLiteral("authorisation: unknown client \"%1\" or redirect \"%2\"").arg(value("client_id"), redirect.toString()));
        answer(socket, 400, "text/html", "<html><body>Error 400: invalid_request</body></html>");
        return;
    }
    const QString state = value("state");
    QUrlQuery back;
    const auto sendBack = [&] {
        QUrl target = redirect;
        target.setQuery(back);
        answer(socket, 302, "text/html", "<html><body>Redirecting</body></html>", target.toEncoded());
    };
    QString invalid;
    // The checks run in this order and only the first failure is reported; 43 is the unpadded
    // base64url length of a 32-byte SHA-256 digest.
    if (value("response_type") != QLatin1String("code"))
        invalid = QStringLiteral("response_type must be code");
    else if (!value("scope").split(QLatin1Char(' ')).contains(QStringLiteral("openid")))
        invalid = QStringLiteral("scope must hold openid");
    else if (value("code_challenge_method") != QLatin1String("S256") || value("code_challenge").size() != 43)
        invalid = QStringLiteral("a PKCE challenge with S256 is required");
    else if (state.isEmpty())
        invalid = QStringLiteral("state is required");
    // Errors that are found after the redirect is accepted go back to the redirect address with
    // the state, as an OAuth error redirect.
    if (!invalid.isEmpty()) {
        problem(QStringLiteral("authorisation: ") + invalid);
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("invalid_request"));
        back.addQueryItem(QStringLiteral("error_description"), invalid);
        back.addQueryItem(QStringLiteral("state"), state);
        sendBack();
        return;
    }

    switch (consent) {
    case Consent::Grant:
    // WrongState still stores a code that can be exchanged; only the state sent back is changed,
    // to "not-" followed by the state.
    case Consent::WrongState: {
        const QString code = QStringLiteral("4/") + randomText();
        _codes.insert(code, {redirect.toString(), value("code_challenge"), value("client_id")});
        back.addQueryItem(QStringLiteral("code"), code);
        back.addQueryItem(QStringLiteral("state"), consent == Consent::WrongState ? QStringLiteral("not-") + state : state);
        back.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid"));
        break;
    }
    case Consent::Deny:
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        back.addQueryItem(QStringLiteral("state"), state);
        break;
    // NoCode sends back the state alone, with neither a code nor an error.
    case Consent::NoCode:
        back.addQueryItem(QStringLiteral("state"), state);
        break;
    case Consent::ServerError:
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("server_error"));
        back.addQueryItem(QStringLiteral("error_description"), QStringLiteral("The service is unavailable"));
        back.addQueryItem(QStringLiteral("state"), state);
        break;
    }
    sendBack();
}

void KCFakeOAuthProvider::token(const Request &request, QTcpSocket *socket)
{
    const auto value = [&request](const char *name) { return request.form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
    const QString code = value("code");
    QString invalid;
    // The checks run in order; the first failure is reported.
    if (request.method != QLatin1String("POST") || value("grant_type") != QLatin1String("authorization_code"))
        invalid = QStringLiteral("a POST with grant_type authorization_code is required");
    else if (!_codes.contains(code))
        invalid = QStringLiteral("unknown or used code");
    else if (_codes.value(code).redirectURI != value("redirect_uri"))
        invalid = QStringLiteral("redirect_uri \"%1\" differs from the authorisation's \"%2\"").arg(value("redirect_uri"), _codes.value(code).redirectURI);
    else if (_codes.value(code).clientID != value("client_id"))
        invalid = QStringLiteral("client_id differs from the authorisation's");
    else if (QCryptographicHash::hash(value("code_verifier").toLatin1(), QCryptographicHash::Sha256)
                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
             != _codes.value(code).challenge.toLatin1())
        invalid = QStringLiteral("the code_verifier does not match the challenge");
    // The code is removed even when a check failed, so each code can be tried once: a second
    // attempt gets "unknown or used code".
    _codes.remove(code);
    if (!invalid.isEmpty()) {
        problem(QStringLiteral("token: ") + invalid);
        answerJson(socket, 400, oauthError(QStringLiteral("invalid_grant"), invalid));
        return;
    }

    // The chosen answer applies only after every check passed, and the code is already spent even
    // for Refuse or ServerError.
    switch (tokenAnswer) {
    case TokenAnswer::Issue: {
        const QString accessToken = QStringLiteral("ya29.") + randomText();
        // Only Issue adds a token to _tokens, so only its token lets userInfo succeed.
        _tokens.append(accessToken);
        answerJson(socket, 200,
                   {{QStringLiteral("access_token"), accessToken},
                    {QStringLiteral("expires_in"), 3599},
                    {QStringLiteral("scope"), QStringLiteral("openid")},
                    {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                    {QStringLiteral("id_token"), QStringLiteral("eyJhbGciOiJub25lIn0.e30.")}});
        return;
    }
    case TokenAnswer::NotJson:
        answer(socket, 200, "text/html", "<html><body>We're sorry, but something went wrong.</body></html>");
        return;
    case TokenAnswer::Refuse:
        answerJson(socket, 400, oauthError(QStringLiteral("invalid_grant"), QStringLiteral("Bad Request")));
        return;
    case TokenAnswer::ServerError:
        answer(socket, 500, "text/plain", "Internal error");
        return;
    case TokenAnswer::NoAccessToken:
        answerJson(socket, 200, {{QStringLiteral("token_type"), QStringLiteral("Bearer")}});
        return;
    }
}

void KCFakeOAuthProvider::userInfo(const Request &request, QTcpSocket *socket)
{
    const QByteArray authorization = request.header("Authorization");
    // The prefix "Bearer " is matched with exact case, and the seven characters after it begin the
    // token.
    if (!authorization.startsWith("Bearer ") || !_tokens.contains(QString::fromLatin1(authorization.mid(7)))) {
        problem(QStringLiteral("user info: no valid bearer token"));
        answerJson(socket, 401, oauthError(QStringLiteral("invalid_token"), QStringLiteral("Invalid Credentials")));
        return;
    }
    // Unauthorized answers 401 even for a valid token; the other answers need the token check
    // above to pass.
    switch (userInfoAnswer) {
    case UserInfoAnswer::Subject:
        answerJson(socket, 200, {{QStringLiteral("sub"), subject}, {QStringLiteral("picture"), QStringLiteral("https://example.invalid/p.png")}});
        return;
    case UserInfoAnswer::NoSubject:
        answerJson(socket, 200, {{QStringLiteral("picture"), QStringLiteral("https://example.invalid/p.png")}});
        return;
    case UserInfoAnswer::NotJson:
        answer(socket, 200, "text/html", "<html><body>userinfo</body></html>");
        return;
    case UserInfoAnswer::Unauthorized:
        answerJson(socket, 401, oauthError(QStringLiteral("invalid_token"), QStringLiteral("Invalid Credentials")));
        return;
    }
}
