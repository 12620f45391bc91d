/*
 * Builds the service's Sign in with Apple addresses from the configured origin, opens the start
 * page and arms a single-shot expiry timer, then takes a callback URL only while that timer runs.
 * validateSignIn first checks the callback's shape with readCallback and ends the pending attempt.
 * It then posts the user identifier and token to the service's validation page, and the completion
 * gets the identifier only when the service's reply reports success for that same user. The timer
 * in _attemptExpiry is the only state that start, expectCallback, isUnderWay and validateSignIn
 * share, so a callback is taken only after a start on the same object.
 */
#include "KCSignInWithApple.h"

#include "AuthValidateResponse.h"
#include "AuthenticationError.h"
#include "KCAccountRequestBuilder.h"
#include "KCAppLog.h"
#include "KCHTTPUtils.h"
#include "KCURLError.h"

#include <QUrlQuery>

namespace {

// Paths placed on the service origin by onOrigin, which keeps only the origin's scheme, host and
// port.
const QString StartPath = QStringLiteral("/auth/apple/start");
const QString ValidatePath = QStringLiteral("/auth/apple/validate/index.php");

// An origin needs an http or https scheme and a host. A relative URL or a "mailto:" one fails
// here, which makes startURL and validationURL come out empty.
bool isOrigin(const QUrl &origin)
{
    return origin.isValid() && (origin.scheme() == QLatin1String("https") || origin.scheme() == QLatin1String("http"))
        && !origin.host().isEmpty();
}

QUrl onOrigin(const QUrl &origin, const QString &path)
{
    if (!isOrigin(origin))
        return {};
    QUrl url;
    url.setScheme(origin.scheme());
    url.setHost(origin.host());
    url.setPort(origin.port());
    url.setPath(path);
    return url;
}

// Identifiers and tokens are printable text: no white space or control characters.
bool isPrintableToken(const QString &value)
{
    // One disallowed character anywhere rejects the whole value. An empty string passes here;
    // readCallback checks emptiness on its own.
    for (const QChar c : value) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

} // namespace

KCSignInWithApple::KCSignInWithApple(Environment environment, QObject *parent)
    : QObject(parent)
    , _env(std::move(environment))
{
}

KCSignInWithApple::~KCSignInWithApple() = default;

bool KCSignInWithApple::isCallback(const QUrl &url)
{
    // The scheme is compared without regard to case, the host and path exactly; the query is not
    // looked at here.
    return url.scheme().compare(CallbackScheme, Qt::CaseInsensitive) == 0 && url.host() == CallbackHost && url.path() == CallbackPath;
}

QUrl KCSignInWithApple::startURL() const
{
    return onOrigin(_env.serviceOrigin, StartPath);
}

QUrl KCSignInWithApple::validationURL() const
{
    return onOrigin(_env.serviceOrigin, ValidatePath);
}

bool KCSignInWithApple::start()
{
    const QUrl url = startURL();
    // awaitCallback runs only after both checks pass and the browser opened, so a failed start
    // leaves any earlier attempt as it was.
    if (url.isEmpty() || !_env.openURL) {
        KC_APP_LOG(QStringLiteral("SIWAG: No Sign in with Apple page to open (service origin \"%1\")").arg(_env.serviceOrigin.toString()));
        return false;
    }
    if (!_env.openURL(url)) {
        KC_APP_LOG(QStringLiteral("SIWAG: The browser could not be opened on %1").arg(url.toString()));
        return false;
    }
    awaitCallback();
    return true;
}

void KCSignInWithApple::expectCallback()
{
    awaitCallback();
}

void KCSignInWithApple::awaitCallback()
{
    // Each call replaces the previous timer with a new one running the full attemptLifetime (15
    // minutes by default). The timer's callback only logs; expiry shows through isActive() turning
    // false.
    _attemptExpiry = _env.timers->createTimer(KCTimerKind::SingleShot, [] {
        KC_APP_LOG(QStringLiteral("SIWAG: No Sign in with Apple callback arrived; no longer waiting for one"));
    });
    _attemptExpiry->start(_env.attemptLifetime);
    Q_EMIT attemptStarted();
}

bool KCSignInWithApple::isUnderWay() const
{
    // True only between awaitCallback and either the single-shot timer firing or validateSignIn's
    // reset.
    return _attemptExpiry && _attemptExpiry->isActive();
}

std::optional<KCSignInWithApple::Callback> KCSignInWithApple::readCallback(const QUrl &url, QString *why)
{
    // Every refusal sets *why, so callers must pass a non-null pointer. The cheap checks on the
    // whole URL come before the query is parsed.
    if (!url.isValid() || !isCallback(url)) {
        *why = QStringLiteral("not a Sign in with Apple callback");
        return std::nullopt;
    }
    // Length is measured on the encoded form, so each percent-escape counts as three characters.
    if (url.toEncoded().size() > MaximumCallbackLength) {
        *why = QStringLiteral("the callback is longer than %1 characters").arg(MaximumCallbackLength);
        return std::nullopt;
    }
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Counts every query item, including ones other than user_id and token.
    if (items.size() > MaximumQueryItems) {
        *why = QStringLiteral("the callback has %1 query items").arg(items.size());
        return std::nullopt;
    }
    // One value each: a second user_id or token would leave it open which one the service checks.
    const QStringList userIDs = query.allQueryItemValues(QStringLiteral("user_id"), QUrl::FullyDecoded);
    const QStringList tokens = query.allQueryItemValues(QStringLiteral("token"), QUrl::FullyDecoded);
    // Example: "?user_id=a&user_id=b&token=t" yields 2 and 1 and is refused.
    if (userIDs.size() != 1 || tokens.size() != 1) {
        *why = QStringLiteral("the callback needs exactly one user_id and one token (it has %1 and %2)").arg(userIDs.size()).arg(tokens.size());
        return std::nullopt;
    }
    const QString &userID = userIDs.first();
    const QString &token = tokens.first();
    // The values are fully decoded, so this check sees decoded text: a "%20" inside the token
    // becomes a space and is refused.
    if (userID.isEmpty() || token.isEmpty() || userID.size() > MaximumUserIDLength || token.size() > MaximumTokenLength
        || !isPrintableToken(userID) || !isPrintableToken(token)) {
        *why = QStringLiteral("the callback's user_id or token is empty, too long or not printable");
        return std::nullopt;
    }
    return Callback{userID, token};
}

void KCSignInWithApple::validateSignIn(const QUrl &callback, Validated done)
{
    QString why;
    const auto parts = readCallback(callback, &why);
    // A refused callback returns before the reset below, so a malformed URL opened by anyone does
    // not end the user's pending attempt.
    if (!parts) {
        KC_APP_LOG(QStringLiteral("SIWAG: Callback refused: %1").arg(why));
        done(std::nullopt, AuthenticationErrors::make(AuthenticationError::invalidData, why));
        return;
    }
    // A well-formed callback with no attempt under way is reported as forbidden, not as invalid
    // data.
    if (!isUnderWay()) {
        why = QStringLiteral("no Sign in with Apple was started here");
        KC_APP_LOG(QStringLiteral("SIWAG: Callback refused: %1").arg(why));
        done(std::nullopt, AuthenticationErrors::make(AuthenticationError::forbidden, why));
        return;
    }
    // One callback per start.
    _attemptExpiry.reset();

    const QUrl endpoint = validationURL();
    // This can happen after expectCallback, which never checks the origin. The attempt is already
    // used up by then.
    if (endpoint.isEmpty()) {
        KC_APP_LOG(QStringLiteral("🛜 STR_KC_ERR_INCORRECT_URL"));
        done(std::nullopt, AuthenticationErrors::make(AuthenticationError::badURL));
        return;
    }
    const auto request = KCAccountRequestBuilder::createPostURLRequest(
        endpoint.toString(), KCRequestParameters{{QStringLiteral("user_id"), parts->userID}, {QStringLiteral("token"), parts->token}});
    // Copied out because the reply lambda outlives parts; the token is not kept past building the
    // request.
    const QString userID = parts->userID;
    KCHTTPUtils::sendAsynchronousRequest(
        request,
        [userID, done = std::move(done)](const QVariant &reply, const std::optional<KCError> &error) {
            // Transport errors pass through unchanged. Any other request error is reported as
            // invalid data.
            if (error && error->domain == KCURLErrorDomain) {
                KC_APP_LOG(QStringLiteral("🛜 %1").arg(error->localizedDescription()));
                done(std::nullopt, error);
                return;
            }
            if (error) {
                const QString details = QStringLiteral("corrupt data: %1").arg(error->localizedDescription());
                KC_APP_LOG(QStringLiteral("SIWAG: Validation reply not understood: %1").arg(details));
                done(std::nullopt, AuthenticationErrors::make(AuthenticationError::invalidData, details));
                return;
            }
            const auto decoded = AuthValidateResponse::decode(reply);
            if (const auto *problem = std::get_if<QString>(&decoded)) {
                KC_APP_LOG(QStringLiteral("SIWAG: Validation reply not understood: %1").arg(*problem));
                done(std::nullopt, AuthenticationErrors::make(AuthenticationError::invalidData, *problem));
                return;
            }
            // The service's verdict decides: a refused token, or a token the service ties to
            // another user, signs nobody in.
            const auto &response = std::get<AuthValidateResponse>(decoded);
            // A successful reply without user_id is accepted. One with a different user_id is
            // refused even when success is true.
            if (!response.success || (response.user_id && *response.user_id != userID)) {
                const QString details = !response.success
                    ? QStringLiteral("the service refused the callback: %1").arg(response.error.value_or(QStringLiteral("no reason given")))
                    : QStringLiteral("the service validated the token for another user");
                KC_APP_LOG(QStringLiteral("SIWAG: %1").arg(details));
                done(std::nullopt, AuthenticationErrors::make(AuthenticationError::forbidden, details));
                return;
            }
            // The identifier handed on is the callback's own, not one read from the reply.
            done(userID, std::nullopt);
        },
        *(_env.timers));
}
