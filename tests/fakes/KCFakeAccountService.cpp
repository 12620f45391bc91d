/*
 * Runs a local HTTP or HTTPS server that records every request and answers it from per-endpoint
 * scripts. Server hands each parsed request to handle(). handle() records and optionally logs the
 * request, strips basePath to find the endpoint, and picks an answer. That answer is the built-in
 * Apple page logic when the path is unscripted, otherwise the front of the queue, the standing
 * answer or the default. It is written through Qt's responder, or later on the raw socket by
 * writeItself. The shared state is _standing, _queued, _requests and _appleTokens. useTls must
 * come before listen, and scripts should be set before the client sends requests.
 */
#include "KCFakeAccountService.h"

#include <QAbstractHttpServer>
#include <QEventLoop>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

using namespace std::chrono_literals;

// The prefix that endpointOf strips from request paths and that baseURL appends after the port.
const QString KCFakeAccountService::basePath = QStringLiteral("/app/6.0");
// Members not matched by an earlier test in defaultResponse get the generic sign-in JSON; paths
// outside this list get the 404 page.
const QStringList KCFakeAccountService::endpoints = {
    QStringLiteral("/computer/update.php"),
    QStringLiteral("/computer/signout.php"),
    QStringLiteral("/computer/igdStats_v2.php"),
    QStringLiteral("/computer/signin.php"),
    QStringLiteral("/computer/signinwpartner.php"),
    QStringLiteral("/computer/signinConfirm.php"),
    QStringLiteral("/computer/resendVerificationCode.php"),
    QStringLiteral("/2FA/update2FA.php"),
    QStringLiteral("/computer/signinStatus.php"),
    QStringLiteral("/computer/status.php"),
    QStringLiteral("/computer/updateAPNToken.php"),
    QStringLiteral("/2FA/signOutAll.php"),
};
const QString KCFakeAccountService::appleStartPath = QStringLiteral("/auth/apple/start");
const QString KCFakeAccountService::appleValidatePath = QStringLiteral("/auth/apple/validate/index.php");

// Qt HTTP Server parses the requests; the fake either answers through its responder or, for
// delays and broken connections, writes on the connection itself.
class KCFakeAccountService::Server : public QAbstractHttpServer {
public:
    explicit Server(KCFakeAccountService &service)
        : _service(service)
    {
    }

    // Exposes the protected makeResponder so handle(), which lives outside this subclass, can
    // answer through Qt's responder.
    static QHttpServerResponder responderFor(const QHttpServerRequest &request, QTcpSocket *socket)
    {
        return makeResponder(request, socket);
    }

protected:
    // Returns true for every request, so the base class never falls through to missingHandler.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        _service.handle(request, socket);
        return true;
    }

    // Left empty because handleRequest never reports a request as unhandled.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    KCFakeAccountService &_service;
};

namespace {

// The specific endpoints are tested first, then the list membership test catches the rest, so the
// order of these checks decides which JSON an endpoint gets.
KCFakeResponse defaultResponse(const QString &endpoint)
{
    if (endpoint == QLatin1String("/computer/update.php"))
        return KCFakeResponse::accountStatuses(0);
    if (endpoint == QLatin1String("/computer/signout.php") || endpoint == QLatin1String("/2FA/signOutAll.php"))
        return KCFakeResponse::json(R"({"statusCode":22})");
    if (endpoint == QLatin1String("/computer/igdStats_v2.php"))
        return KCFakeResponse::json("{}");
    if (endpoint == QLatin1String("/computer/resendVerificationCode.php"))
        return KCFakeResponse::json(R"({"statusCode":42})");
    if (endpoint == QLatin1String("/2FA/update2FA.php"))
        return KCFakeResponse::json(R"({"statusCode":46})");
    if (KCFakeAccountService::endpoints.contains(endpoint))
        return KCFakeResponse::json(R"({"statusCode":21,"wants2fa":false})");
    return KCFakeResponse::withContentType("<html><body><h1>404 Not Found</h1></body></html>", "text/html", 404);
}

// Requires the base path followed by a slash: "/app/6.0/computer/signin.php" gives
// "/computer/signin.php", while "/auth/apple/start", "/app/6.0" and "/app/6.0x/a" come back
// unchanged.
QString endpointOf(const QString &path)
{
    const QString prefix = KCFakeAccountService::basePath + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(KCFakeAccountService::basePath.size()) : path;
}

// Qt's responder is used only for a plain immediate answer with Content-Length and no extra
// headers; any fault, delay, missing length or custom header sends the answer through writeItself
// instead.
bool answersThroughResponder(const KCFakeResponse &response)
{
    return response.fault == KCFakeResponse::Fault::None && response.delay == 0ms && response.sendContentLength
        && response.headers.isEmpty();
}

// Tries EC, then RSA, then DSA, and the first algorithm that parses the PEM wins; nullopt if none
// does.
std::optional<QSslKey> readKey(const QByteArray &pem)
{
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
        const QSslKey key(pem, algorithm, QSsl::Pem);
        if (!key.isNull())
            return key;
    }
    return std::nullopt;
}

// error is dereferenced on failure, so callers must pass a non-null pointer.
std::optional<QByteArray> readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

KCFakeAccountService::KCFakeAccountService(QObject *parent)
    : QObject(parent)
    , _server(std::make_unique<Server>(*this))
{
}

KCFakeAccountService::~KCFakeAccountService() = default;

bool KCFakeAccountService::useTls(const QString &certificateFile, const QString &keyFile, QString *error)
{
    const auto certificateData = readFile(certificateFile, error);
    // The key file is read only when the certificate was read, so on failure error holds the
    // message of the first file that could not be read.
    const auto keyData = certificateData ? readFile(keyFile, error) : std::nullopt;
    if (!keyData)
        return false;
    const QSslCertificate certificate(*certificateData, QSsl::Pem);
    const auto key = readKey(*keyData);
    if (certificate.isNull() || !key) {
        *error = QStringLiteral("no PEM certificate in %1 or no PEM key in %2").arg(certificateFile, keyFile);
        return false;
    }
    _server->sslSetup(certificate, *key);
    // Set only on success; it switches baseURL and origin to https.
    _tls = true;
    return true;
}

bool KCFakeAccountService::listen(quint16 port)
{
    // The server returns the bound port, or 0 on failure; for port 0 this stores the port the
    // system chose.
    _port = _server->listen(QHostAddress::LocalHost, port);
    return _port != 0;
}

quint16 KCFakeAccountService::port() const
{
    return _port;
}

QString KCFakeAccountService::baseURL() const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(_port).arg(basePath);
}

QString KCFakeAccountService::url(const QString &endpoint) const
{
    // The endpoint is appended as is, so it must start with a slash, e.g. "/computer/signin.php".
    return baseURL() + endpoint;
}

QString KCFakeAccountService::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(_port);
}

QString KCFakeAccountService::issueAppleCallback()
{
    // Two random 64-bit values in hex without padding, so the token length varies.
    const QString token = QString::number(QRandomGenerator::global()->generate64(), 16) + QString::number(QRandomGenerator::global()->generate64(), 16);
    // The token maps to the user ID current at issue time, so a later setAppleUserID does not
    // affect tokens already handed out.
    _appleTokens.insert(token, _appleUserID);
    return QStringLiteral("x-kovraconnect://auth/apple?user_id=%1&token=%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(_appleUserID)), token);
}

KCFakeResponse KCFakeAccountService::appleResponse(const QString &endpoint, const KCFakeRecordedRequest &request)
{
    // Any path other than the start path is treated here as the validate page, since handle()
    // calls this only for those two paths.
    if (endpoint == appleStartPath) {
        KCFakeResponse response = KCFakeResponse::withContentType("<html><body>Signing in with Apple&hellip;</body></html>", "text/html", 302);
        response.headers.append({"Location", issueAppleCallback().toUtf8()});
        return response;
    }
    const QString token = request.field(QStringLiteral("token"));
    const QString userID = request.field(QStringLiteral("user_id"));
    // A token is accepted only if it was issued to exactly this user_id; removing it makes a
    // second validation with the same token fail.
    if (!token.isEmpty() && _appleTokens.contains(token) && _appleTokens.value(token) == userID) {
        _appleTokens.remove(token);
        return KCFakeResponse::json(QJsonDocument(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("user_id"), userID}}).toJson(QJsonDocument::Compact));
    }
    return KCFakeResponse::json(R"({"success":false,"error":"The token is not valid."})");
}

void KCFakeAccountService::setResponse(const QString &endpoint, const KCFakeResponse &response)
{
    // Replaces any earlier standing answer; queued answers still go first.
    _standing.insert(endpoint, response);
}

void KCFakeAccountService::queueResponse(const QString &endpoint, const KCFakeResponse &response)
{
    // Appends, so answers from several calls or scripts are served in call order.
    _queued[endpoint].append(response);
}

// On a bad entry this returns false, but endpoints processed before it keep their answers.
bool KCFakeAccountService::loadScript(const QString &path, QString *error)
{
    const auto data = readFile(path, error);
    if (!data)
        return false;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    const QJsonObject script = document.object();
    for (auto it = script.begin(); it != script.end(); ++it) {
        // A single answer is treated as a list of one, so it becomes the standing answer with
        // nothing queued.
        const QJsonArray answers = it.value().isArray() ? it.value().toArray() : QJsonArray{it.value()};
        if (answers.isEmpty()) {
            *error = QStringLiteral("%1: no answer").arg(it.key());
            return false;
        }
        QList<KCFakeResponse> responses;
        for (const QJsonValue &answer : answers) {
            QString answerError;
            const auto response = KCFakeResponse::fromJson(answer.toObject(), &answerError);
            if (!response || !answer.isObject()) {
                *error = QStringLiteral("%1: %2").arg(it.key(), answer.isObject() ? answerError : QStringLiteral("not an object"));
                return false;
            }
            responses.append(*response);
        }
        // takeLast removes the last answer, so only the earlier ones are queued: [A,B,C] serves A,
        // then B, then C for every later request.
        setResponse(it.key(), responses.takeLast());
        for (const KCFakeResponse &response : responses)
            queueResponse(it.key(), response);
    }
    return true;
}

bool KCFakeAccountService::setRequestLog(const QString &path, QString *error)
{
    _log.setFileName(path);
    // Append mode keeps lines from earlier runs; handle() writes only while the file is open.
    if (!_log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, _log.errorString());
        return false;
    }
    return true;
}

QList<KCFakeRecordedRequest> KCFakeAccountService::requests(const QString &endpoint) const
{
    QList<KCFakeRecordedRequest> matching;
    for (const KCFakeRecordedRequest &request : _requests) {
        // Compares endpoints without the base path, so callers pass "/computer/signin.php" and the
        // Apple paths as they stand.
        if (endpointOf(request.path) == endpoint)
            matching.append(request);
    }
    return matching;
}

// Counts all recorded requests, not those of one endpoint.
bool KCFakeAccountService::waitForRequests(qsizetype count, std::chrono::milliseconds deadline)
{
    if (_requests.size() >= count)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The lambda's context is the local loop, so the connection ends when this call returns.
    connect(this, &KCFakeAccountService::requestReceived, &loop, [&] {
        if (_requests.size() >= count)
            loop.quit();
    });
    timer.start(deadline);
    loop.exec();
    // Rechecked after the loop, so the result is true only if the count was reached, whether the
    // loop ended by count or by deadline.
    return _requests.size() >= count;
}

bool KCFakeAccountService::isScripted(const QString &endpoint) const
{
    // Uses value() rather than operator[] so a check does not insert an empty queue; an emptied
    // queue counts as unscripted.
    return _standing.contains(endpoint) || !_queued.value(endpoint).isEmpty();
}

KCFakeResponse KCFakeAccountService::nextResponse(const QString &endpoint)
{
    // Queued one-time answers come first, then the standing answer, then the default.
    QList<KCFakeResponse> &queue = _queued[endpoint];
    if (!queue.isEmpty())
        return queue.takeFirst();
    return _standing.contains(endpoint) ? _standing.value(endpoint) : defaultResponse(endpoint);
}

void KCFakeAccountService::handle(const QHttpServerRequest &request, QTcpSocket *socket)
{
    KCFakeRecordedRequest recorded;
    // The enum key is upper-cased, e.g. Post becomes "POST".
    recorded.method = QString::fromLatin1(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()))).toUpper();
    recorded.path = request.url().path();
    for (const auto &[name, value] : request.headers())
        recorded.headers.append({name, value});
    recorded.body = request.body();
    recorded.fields = KCFakeRecordedRequest::decodeForm(recorded.body);
    // Recorded before any answer is chosen, so requests answered with a fault or never answered
    // are still counted and logged.
    _requests.append(recorded);
    if (_log.isOpen()) {
        _log.write(QJsonDocument(recorded.toJson()).toJson(QJsonDocument::Compact) + '\n');
        // Flushed per line so another process can follow the log while the server runs.
        _log.flush();
    }

    const QString endpoint = endpointOf(recorded.path);
    // The built-in Apple behaviour applies only while the path has no scripted answer.
    const bool applePage = (endpoint == appleStartPath || endpoint == appleValidatePath) && !isScripted(endpoint);
    const KCFakeResponse response = applePage ? appleResponse(endpoint, recorded) : nextResponse(endpoint);
    // The body is built from the recorded request, so it can depend on what the client sent.
    const QByteArray body = response.bodyFor(recorded);
    if (answersThroughResponder(response)) {
        QHttpServerResponder responder = Server::responderFor(request, socket);
        responder.write(body, response.contentType, QHttpServerResponder::StatusCode(response.status));
    } else {
        // Qt HTTP Server's responder has no delayed or broken answers and takes only a fixed list
        // of headers, so these go on the socket directly, from the event loop once the server
        // has finished with the request.
        QTimer::singleShot(response.delay, socket, [socket, response, body] { writeItself(socket, response, body); });
    }
    // Emitted after the answer is chosen and the queue advanced, so a waiting test sees the
    // consumed queue; deferred answers may not be on the socket yet.
    Q_EMIT requestReceived(recorded);
}

void KCFakeAccountService::writeItself(QTcpSocket *socket, const KCFakeResponse &response, const QByteArray &body)
{
    switch (response.fault) {
    case KCFakeResponse::Fault::None:
        // The head is built from the full body before writing; the socket is then closed after the
        // data is queued.
        socket->write(response.headBlock(body) + body);
        socket->disconnectFromHost();
        return;
    case KCFakeResponse::Fault::CloseWithoutAnswer:
        socket->disconnectFromHost();
        return;
    case KCFakeResponse::Fault::CloseMidBody:
        // Sends the head and the first half of the body, rounded down: a 7-byte body sends 3 bytes
        // before closing.
        socket->write(response.headBlock(body) + body.left(body.size() / 2));
        socket->disconnectFromHost();
        return;
    case KCFakeResponse::Fault::NeverAnswer:
        // Leaves the connection open with nothing written, so the client must time out.
        return;
    // Sends the head at once, then one body byte per tick. The counter is shared because each call
    // gets its own copy of the lambda. The timer is a child of the socket, so it goes with it. A
    // 3-byte body takes three ticks to send and a fourth to disconnect.
    case KCFakeResponse::Fault::Trickle: {
        socket->write(response.headBlock(body));
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(response.trickleInterval);
        return;
    }
    }
}
