/*
 * Runs one OAuth authorisation code sign-in at a time, through an Attempt that owns everything for
 * that run. signIn builds the attempt, wires the signals of its handler and flow, starts the
 * deadline and calls grant. The callback is checked for an error, the state and a code. The flow
 * then exchanges the code, granted leads to fetchUserInfo, and userInfoFinished reads "sub". Each
 * lambda compares _attempt with its own attempt, so signals of an ended attempt do nothing. Each
 * end of a started attempt passes through finish, which tears it down and runs the completion.
 */
#include "KCGoogleSignIn.h"

#include "KCAppLog.h"
#include "KCGoogleLoopbackReplyHandler.h"
#include "KCGoogleNetworkAccess.h"
#include "KCMachineConfiguration.h"
#include "KCPKCE.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QPointer>
#include <QRandomGenerator>

#include <array>

namespace {

// A "sub" longer than this is treated as naming no user.
constexpr qsizetype MaximumUserIDLength = 255;

// An endpoint a code or a token may go to: https, or http on the loopback address.
bool isSafeEndpoint(const QUrl &url)
{
    // A URL with no host, or with a user name or password in it, is refused whatever its scheme.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

QString randomState()
{
    // Four 32-bit words make 16 random bytes, which become 22 base64url characters once the
    // padding is dropped.
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random.data()), sizeof(random))
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// Everything one attempt holds; it goes as a whole when the attempt ends.
class KCGoogleSignIn::Attempt final : public QObject {
public:
    // Members are built in declaration order. The flow needs the network already made, and
    // network, handler and flow are children of the attempt, so deleting it takes them along.
    // signIn checks the handler's isListening right after this.
    Attempt(const Environment &environment, Completion completion)
        : done(std::move(completion))
        , pkce(KCPKCE::generate())
        , state(randomState())
        , network(new KCGoogleNetworkAccess(environment.requestTimeout, this))
        , handler(new KCGoogleLoopbackReplyHandler(qtTrId("STR_GOOGLE_BROWSER_DONE"), this))
        , flow(new QOAuth2AuthorizationCodeFlow(network, this))
    {
    }

    Completion done;
    const KCPKCE pkce;
    const QString state;
    KCGoogleNetworkAccess *network;
    KCGoogleLoopbackReplyHandler *handler;
    QOAuth2AuthorizationCodeFlow *flow;
    // Created in signIn only after all signals are wired; finish drops it before running the
    // completion.
    std::unique_ptr<KCTimer> limit;
    // A QPointer, so finish can tell whether a reply still exists before aborting it.
    QPointer<QNetworkReply> userInfo;
};

KCGoogleSignIn::Configuration KCGoogleSignIn::Configuration::from(const KCMachineConfiguration &configuration)
{
    const auto &application = configuration.application();
    return {application.googleClientID, application.googleAuthorization, application.googleToken, application.googleUserInfo};
}

// The client identifier is checked before the endpoints, and only the first problem is reported.
// When all is well, why receives an empty string.
bool KCGoogleSignIn::isConfigured(const Configuration &configuration, QString *why)
{
    QString problem;
    if (configuration.clientID.trimmed().isEmpty())
        problem = QStringLiteral("no Google client identifier is configured");
    else if (!isSafeEndpoint(configuration.authorization) || !isSafeEndpoint(configuration.token) || !isSafeEndpoint(configuration.userInfo))
        problem = QStringLiteral("the Google endpoints must be https URLs (or http on the loopback address)");
    if (why)
        *why = problem;
    return problem.isEmpty();
}

KCGoogleSignIn::KCGoogleSignIn(Environment environment, QObject *parent)
    : QObject(parent)
    , _env(std::move(environment))
{
}

// Closing the listener here is all that is done: the unique_ptr then deletes the attempt without
// ever running its completion.
KCGoogleSignIn::~KCGoogleSignIn()
{
    // The completion of an attempt still running belongs to an owner that is going away too.
    if (_attempt)
        _attempt->handler->close();
}

quint16 KCGoogleSignIn::listeningPort() const
{
    // Also 0 while an attempt runs but its listener has closed, as it does once the callback
    // arrives.
    return _attempt && _attempt->handler->isListening() ? _attempt->handler->port() : 0;
}

void KCGoogleSignIn::cancel()
{
    // With no attempt running, finish returns at once and nothing is reported.
    finish(std::nullopt, KCGoogleSignInErrors::make(KCGoogleSignInError::Cancelled, QStringLiteral("the sign-in was cancelled")));
}

void KCGoogleSignIn::signIn(Completion done)
{
    // The earlier attempt's completion runs synchronously, before the new attempt exists.
    if (_attempt)
        finish(std::nullopt, KCGoogleSignInErrors::make(KCGoogleSignInError::Cancelled, QStringLiteral("another sign-in with Google started")));

    QString why;
    // Nothing is built when the configuration is unusable: done runs at once and isRunning stays
    // false.
    if (!isConfigured(_env.configuration, &why)) {
        done(std::nullopt, KCGoogleSignInErrors::make(KCGoogleSignInError::NotConfigured, why));
        return;
    }
    _attempt = std::make_unique<Attempt>(_env, std::move(done));
    Attempt *attempt = _attempt.get();
    // A listener that could not bind still ends through finish, so the fresh attempt is torn down
    // and done is called immediately.
    if (!attempt->handler->isListening()) {
        finish(std::nullopt, KCGoogleSignInErrors::make(KCGoogleSignInError::Listener, QStringLiteral("cannot listen on 127.0.0.1")));
        return;
    }

    const Configuration &configuration = _env.configuration;
    QOAuth2AuthorizationCodeFlow *flow = attempt->flow;
    flow->setReplyHandler(attempt->handler);
    flow->setClientIdentifier(configuration.clientID.trimmed());
    flow->setAuthorizationUrl(configuration.authorization);
    flow->setAccessTokenUrl(configuration.token);
    flow->setScope(QStringLiteral("openid"));
    flow->setState(attempt->state);
    // Copied by value so the lambda never refers into the attempt, which may be gone when the flow
    // calls it.
    const KCPKCE pkce = attempt->pkce;
    // The challenge goes with the authorisation request and the verifier only with the token
    // request, which is what ties the code to this process.
    flow->setModifyParametersFunction([pkce](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            parameters->insert(QStringLiteral("code_challenge"), QString::fromLatin1(pkce.challenge));
            parameters->insert(QStringLiteral("code_challenge_method"), QString::fromLatin1(KCPKCE::Method));
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            parameters->insert(QStringLiteral("code_verifier"), QString::fromLatin1(pkce.verifier));
        }
    });

    connect(attempt->handler, &QAbstractOAuthReplyHandler::callbackReceived, this, [this, attempt](const QVariantMap &values) {
        if (_attempt.get() == attempt)
            callbackReceived(values);
    });
    connect(attempt->handler, &KCGoogleLoopbackReplyHandler::tokenRequestFailed, this,
            [this, attempt](KCGoogleSignInError error, const QString &details) {
                if (_attempt.get() == attempt)
                    finish(std::nullopt, KCGoogleSignInErrors::make(error, details));
            });
    connect(flow, &QAbstractOAuth::granted, this, [this, attempt] {
        if (_attempt.get() == attempt)
            fetchUserInfo(attempt->flow->token());
    });
    // A missing or failing openURL ends the attempt; otherwise the UI learns the listening port.
    connect(flow, &QAbstractOAuth::authorizeWithBrowser, this, [this, attempt](const QUrl &url) {
        if (_attempt.get() != attempt)
            return;
        if (!_env.openURL || !_env.openURL(url)) {
            finish(std::nullopt, KCGoogleSignInErrors::make(KCGoogleSignInError::Browser, QStringLiteral("the browser could not be opened")));
            return;
        }
        Q_EMIT waitingForBrowser(attempt->handler->port());
    });

    // Fires once, after attemptLimit (ten minutes by default), unless finish has dropped the timer
    // first.
    attempt->limit = _env.timers->createTimer(KCTimerKind::SingleShot, [this, attempt] {
        if (_attempt.get() == attempt)
            finish(std::nullopt, KCGoogleSignInErrors::make(KCGoogleSignInError::TimedOut, QStringLiteral("no answer from Google in time")));
    });
    attempt->limit->start(_env.attemptLimit);
    // grant makes the flow build the authorisation URL and emit authorizeWithBrowser, so the
    // browser step runs from here.
    flow->grant();
}

void KCGoogleSignIn::callbackReceived(const QVariantMap &values)
{
    // One callback is all the listener ever serves.
    _attempt->handler->close();
    // An error from Google is checked before the state, so a refusal is reported as such even if
    // its state is wrong.
    const QString error = values.value(QStringLiteral("error")).toString();
    if (!error.isEmpty()) {
        const QString details = QStringLiteral("Google answered %1: %2").arg(error, values.value(QStringLiteral("error_description")).toString());
        // Turning the consent down is the user's choice, not a failure to report.
        finish(std::nullopt, KCGoogleSignInErrors::make(error == QLatin1String("access_denied") ? KCGoogleSignInError::Cancelled
                                                                                                 : KCGoogleSignInError::Refused,
                                                        details));
        return;
    }
    // The state is percent-decoded before comparing it with the one sent, since it arrives as raw
    // bytes.
    if (QUrl::fromPercentEncoding(values.value(QStringLiteral("state")).toByteArray()) != _attempt->state) {
        finish(std::nullopt, KCGoogleSignInErrors::make(KCGoogleSignInError::StateMismatch, QStringLiteral("the answer's state is not ours")));
        return;
    }
    // On success nothing ends here: the attempt keeps running until granted, tokenRequestFailed or
    // the deadline.
    if (values.value(QStringLiteral("code")).toString().isEmpty()) {
        finish(std::nullopt, KCGoogleSignInErrors::make(KCGoogleSignInError::NoCode, QStringLiteral("the answer has no code")));
        return;
    }
    // The flow itself now exchanges the code at the token endpoint.
}

void KCGoogleSignIn::fetchUserInfo(const QString &accessToken)
{
    QNetworkRequest request(_env.configuration.userInfo);
    // The access token is used for this one request and kept nowhere else.
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("Accept", "application/json");
    Attempt *attempt = _attempt.get();
    // Going through the attempt's own manager applies its size cap, time-out and refusal of
    // redirects to this reply too.
    attempt->userInfo = attempt->network->get(request);
    connect(attempt->userInfo, &QNetworkReply::finished, this, [this, attempt] {
        if (_attempt.get() == attempt)
            userInfoFinished();
    });
}

void KCGoogleSignIn::userInfoFinished()
{
    QNetworkReply *reply = _attempt->userInfo;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived. A reply aborted as too large after its headers has a
    // status, so it ends as UserInfo with the "too large" text. One aborted before the headers
    // ends as Network with the same text.
    if (reply->property("kcTooLarge").toBool() || !status.isValid()) {
        const QString details = reply->property("kcTooLarge").toBool() ? QStringLiteral("the user-info reply is too large")
                                                                        : QStringLiteral("the user-info endpoint could not be reached: %1").arg(reply->errorString());
        finish(std::nullopt, KCGoogleSignInErrors::make(status.isValid() ? KCGoogleSignInError::UserInfo : KCGoogleSignInError::Network, details));
        return;
    }
    // Unparsable JSON yields a null document whose object is empty, so subject stays empty and the
    // check below fails.
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    const QString subject = document.object().value(QStringLiteral("sub")).toString();
    // A 401 answer, for instance, ends with "the user-info reply (HTTP 401) names no user".
    if (status.toInt() != 200 || !document.isObject() || subject.isEmpty() || subject.size() > MaximumUserIDLength) {
        finish(std::nullopt, KCGoogleSignInErrors::make(KCGoogleSignInError::UserInfo,
                                                        QStringLiteral("the user-info reply (HTTP %1) names no user").arg(status.toInt())));
        return;
    }
    finish(subject, std::nullopt);
}

void KCGoogleSignIn::finish(const std::optional<QString> &userID, const std::optional<KCError> &error)
{
    if (!_attempt)
        return;
    // Moving the attempt out first leaves _attempt null, so signals raised by the abort below, or
    // a signIn started from the completion, find no attempt to act on.
    std::unique_ptr<Attempt> attempt = std::move(_attempt);
    attempt->handler->close();
    attempt->limit.reset();
    if (attempt->userInfo)
        attempt->userInfo->abort();
    // Taken out before the attempt is handed to deleteLater, so the completion outlives it.
    Completion done = std::move(attempt->done);
    // Signals of its parts may be on the stack; they go once the loop is back.
    attempt.release()->deleteLater();
    // Cancellations, including access_denied, are kept out of the log.
    if (error && !KCGoogleSignInErrors::isCancelled(*error))
        KC_APP_LOG(QStringLiteral("SIWAG: Google sign-in ended: %1").arg(error->failureReason()));
    // Called last, once all state is cleared, so the completion may start another sign-in.
    if (done)
        done(userID, error);
}
