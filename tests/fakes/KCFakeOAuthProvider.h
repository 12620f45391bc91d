#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <utility>

class QHttpServerRequest;
class QTcpSocket;

// A stand-in for Google's OAuth 2.0 endpoints on 127.0.0.1, speaking the protocol an installed
// application meets: the authorisation page (which "consents" at once, as the test says, and
// sends the browser on to the application's loopback redirect), the token endpoint (which
// checks the code, the redirect address, the client and the PKCE verifier against the
// challenge) and the OpenID Connect user-info endpoint (which names the user of a bearer token).
// Every request is recorded, and every way a client broke the protocol is noted in problems().
class KCFakeOAuthProvider : public QObject {
    Q_OBJECT
public:
    // What the user does on the authorisation page.
    enum class Consent { Grant, Deny, WrongState, NoCode, ServerError };
    // How the token endpoint answers a valid code.
    enum class TokenAnswer { Issue, NotJson, Refuse, ServerError, NoAccessToken };
    // How the user-info endpoint answers a valid token.
    enum class UserInfoAnswer { Subject, NoSubject, NotJson, Unauthorized };

    struct Request {
        QString method;
        QString path;
        QUrlQuery query;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QUrlQuery form;
        QByteArray header(const QByteArray &name) const;
    };

    static inline const QString AuthorizationPath = QStringLiteral("/o/oauth2/v2/auth");
    static inline const QString TokenPath = QStringLiteral("/token");
    static inline const QString UserInfoPath = QStringLiteral("/v1/userinfo");

    explicit KCFakeOAuthProvider(QObject *parent = nullptr);
    ~KCFakeOAuthProvider() override;

    bool listen();
    quint16 port() const { return _port; }
    QUrl url(const QString &path) const;

    QString clientID = QStringLiteral("kc-test-client.apps.example");
    QString subject = QStringLiteral("108234567890123456789");
    Consent consent = Consent::Grant;
    TokenAnswer tokenAnswer = TokenAnswer::Issue;
    UserInfoAnswer userInfoAnswer = UserInfoAnswer::Subject;

    QList<Request> requests() const { return _requests; }
    QList<Request> requests(const QString &path) const;
    QStringList problems() const { return _problems; }
    int tokensIssued() const { return _tokens.size(); }

private:
    class Server;
    struct Grant {
        QString redirectURI;
        QString challenge;
        QString clientID;
    };

    void handle(const QHttpServerRequest &request, QTcpSocket *socket);
    void authorize(const Request &request, QTcpSocket *socket);
    void token(const Request &request, QTcpSocket *socket);
    void userInfo(const Request &request, QTcpSocket *socket);
    void problem(const QString &text) { _problems.append(text); }

    std::unique_ptr<Server> _server;
    quint16 _port = 0;
    QList<Request> _requests;
    QStringList _problems;
    QHash<QString, Grant> _codes;
    QStringList _tokens;
};
