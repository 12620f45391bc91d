#pragma once

#include "KCFakeRecordedRequest.h"
#include "KCFakeResponse.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

class QHttpServerRequest;
class QTcpSocket;

// A stand-in for the account web service on 127.0.0.1, for tests and demonstrations. It serves
// every endpoint under "/app/6.0", records each request and answers as the test scripted it.
//
// Each endpoint has a standing answer (a default until set) and a queue of one-time answers that
// go first, one per request, in the order queued. The defaults: update answers every account of
// the request with 0, sign-out and sign-out-all {"statusCode":22}, the router statistics {}, the
// sign-in family {"statusCode":21,"wants2fa":false}, a code resend {"statusCode":42}, the
// two-factor switch {"statusCode":46}; any other path is a 404 HTML page.
//
// At the service's origin it also plays the browser half of Sign in with Apple: the start page
// "/auth/apple/start" sends the browser on (302) to the application's callback,
// x-kovraconnect://auth/apple?user_id=USER&token=TOKEN, with a fresh token for the Apple user it
// plays; "/auth/apple/validate/index.php" answers {"success":true,"user_id":USER} for a token it
// issued to that user, once, and {"success":false,"error":...} for anything else. Scripted
// answers for these two paths replace that behaviour.
class KCFakeAccountService : public QObject {
    Q_OBJECT

public:
    static const QString basePath;      // "/app/6.0"
    static const QStringList endpoints; // "/computer/update.php" and the others
    static const QString appleStartPath;    // "/auth/apple/start"
    static const QString appleValidatePath; // "/auth/apple/validate/index.php"

    explicit KCFakeAccountService(QObject *parent = nullptr);
    ~KCFakeAccountService() override;

    // Serves HTTPS with the PEM certificate and key instead of HTTP. Call before listen().
    bool useTls(const QString &certificateFile, const QString &keyFile, QString *error);
    // Binds 127.0.0.1 on the port, or on a free one for 0.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:PORT/app/6.0" (or https).
    QString baseURL() const;
    QString url(const QString &endpoint) const;
    // "http://127.0.0.1:PORT" (or https), where the Sign in with Apple pages live.
    QString origin() const;

    // The Apple user the start page signs in; "000123.0a1b2c3d4e5f60718293a4b5c6d7e8f9.1234" until set.
    void setAppleUserID(const QString &userID) { _appleUserID = userID; }
    QString appleUserID() const { return _appleUserID; }
    // The callback the start page would send the browser to next, with a token now issued.
    QString issueAppleCallback();

    void setResponse(const QString &endpoint, const KCFakeResponse &response);
    void queueResponse(const QString &endpoint, const KCFakeResponse &response);
    // A JSON object from endpoint to an answer (KCFakeResponse::fromJson) or to a list of them:
    // all but the last are queued, the last one stands.
    bool loadScript(const QString &path, QString *error);
    // Appends every request to the file as one line of JSON (KCFakeRecordedRequest::toJson).
    bool setRequestLog(const QString &path, QString *error);

    QList<KCFakeRecordedRequest> requests() const { return _requests; }
    QList<KCFakeRecordedRequest> requests(const QString &endpoint) const;
    // Runs the event loop until that many requests in all have arrived or the deadline passed.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds deadline = std::chrono::seconds(20));

Q_SIGNALS:
    void requestReceived(const KCFakeRecordedRequest &request);

private:
    class Server;

    void handle(const QHttpServerRequest &request, QTcpSocket *socket);
    KCFakeResponse nextResponse(const QString &endpoint);
    bool isScripted(const QString &endpoint) const;
    KCFakeResponse appleResponse(const QString &endpoint, const KCFakeRecordedRequest &request);
    static void writeItself(QTcpSocket *socket, const KCFakeResponse &response, const QByteArray &body);

    std::unique_ptr<Server> _server;
    quint16 _port = 0;
    bool _tls = false;
    QHash<QString, KCFakeResponse> _standing;
    QHash<QString, QList<KCFakeResponse>> _queued;
    QList<KCFakeRecordedRequest> _requests;
    QFile _log;
    QString _appleUserID = QStringLiteral("000123.0a1b2c3d4e5f60718293a4b5c6d7e8f9.1234");
    // Token -> the Apple user it was issued to, until validated once.
    QHash<QString, QString> _appleTokens;
};

Q_DECLARE_METATYPE(KCFakeRecordedRequest)
