// Sign in with Apple's callback as the desktop hands it over (any program may open a URL of the
// application's scheme), and the account service's answer to its validation.
//
// Input: the callback address as text. The same bytes are also read as the validation answer.
//
// Invariants: no crash; the completion comes exactly once, at once (nothing here may reach a
// network: the service's address is unusable); an address is refused as invalid data unless it is
// the callback's scheme, host and path with exactly one user_id and one token, both printable and
// within their limits, and only such an address gets as far as the service's address; no address
// ever yields an identifier. An answer decodes exactly when it is a JSON object whose "success"
// is a boolean.

#include "KCFuzzSupport.h"

#include "AuthValidateResponse.h"
#include "AuthenticationError.h"
#include "KCSignInWithApple.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

bool isWellFormedCallback(const QUrl &url)
{
    if (!url.isValid() || !KCSignInWithApple::isCallback(url) || url.toEncoded().size() > KCSignInWithApple::MaximumCallbackLength)
        return false;
    const QUrlQuery query(url);
    const QStringList users = query.allQueryItemValues(QStringLiteral("user_id"), QUrl::FullyDecoded);
    const QStringList tokens = query.allQueryItemValues(QStringLiteral("token"), QUrl::FullyDecoded);
    return query.queryItems().size() <= KCSignInWithApple::MaximumQueryItems && users.size() == 1 && tokens.size() == 1 && !users.first().isEmpty()
        && !tokens.first().isEmpty() && users.first().size() <= KCSignInWithApple::MaximumUserIDLength
        && tokens.first().size() <= KCSignInWithApple::MaximumTokenLength;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KCFuzz::initialize();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    static KCSignInWithApple apple({QUrl(QStringLiteral("x-kovraconnect://nowhere")), {}});
    apple.expectCallback();
    const QUrl url = QUrl::fromEncoded(bytes, QUrl::StrictMode);
    int completions = 0;
    std::optional<KCError> refusal;
    apple.validateSignIn(url, [&](const std::optional<QString> &identifier, const std::optional<KCError> &error) {
        ++completions;
        KC_FUZZ_CHECK(!identifier, QStringLiteral("an identifier without a service"));
        refusal = error;
    });
    KC_FUZZ_CHECK(completions == 1, QStringLiteral("%1 completions").arg(completions));
    KC_FUZZ_CHECK(refusal.has_value(), QStringLiteral("no error"));
    const auto kind = AuthenticationErrors::caseOf(*refusal);
    KC_FUZZ_CHECK(kind == AuthenticationError::invalidData || kind == AuthenticationError::badURL, refusal->localizedDescription());
    if (kind == AuthenticationError::badURL)
        KC_FUZZ_CHECK(isWellFormedCallback(url), QStringLiteral("an ill-formed callback got as far as the service: %1").arg(url.toString()));

    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    const auto decoded = AuthValidateResponse::decode(json.isObject() || json.isArray() ? json.toVariant() : QVariant());
    const bool hasBooleanSuccess = json.isObject() && json.object().value(QStringLiteral("success")).isBool();
    if (std::holds_alternative<AuthValidateResponse>(decoded))
        KC_FUZZ_CHECK(hasBooleanSuccess, QStringLiteral("decoded without a boolean success"));
    else if (hasBooleanSuccess) {
        const QJsonObject object = json.object();
        const auto stringOrAbsent = [&object](const char *key) {
            const QJsonValue value = object.value(QLatin1String(key));
            return value.isUndefined() || value.isNull() || value.isString();
        };
        KC_FUZZ_CHECK(!stringOrAbsent("user_id") || !stringOrAbsent("error"), QStringLiteral("a valid answer did not decode"));
    }
    return 0;
}
