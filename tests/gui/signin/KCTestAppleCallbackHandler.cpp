/*
 * Plays the application's handling of a Sign in with Apple callback. The first URL is accepted
 * only if it is a callback, then it is validated through the injected function. On success the
 * handler signs in with the returned identifier as an Apple partner account and posts the finished
 * notification with the outcome. handled() counts the callbacks accepted, whether or not
 * validation succeeds.
 */
#include "KCTestAppleCallbackHandler.h"

#include "KCAccountTypes.h"
#include "KCAppLog.h"
#include "KCNotificationCenter.h"
#include "KCSignInWithApple.h"
#include "KCUserAccountManager.h"

KCTestAppleCallbackHandler::KCTestAppleCallbackHandler(Validate validate, KCUserAccountManager &accounts, KCNotificationCenter &center)
    : _validate(std::move(validate))
    , _accounts(accounts)
    , _center(center)
{
}

void KCTestAppleCallbackHandler::open(const QList<QUrl> &urls)
{
    // Only the first URL is considered, and an empty list or a non-callback URL leaves handled()
    // unchanged.
    if (urls.isEmpty() || !KCSignInWithApple::isCallback(urls.first()))
        return;
    ++_handled;
    // The completion captures the manager and the notification center directly rather than this,
    // so it never touches the handler when it runs.
    KCUserAccountManager &accounts = _accounts;
    KCNotificationCenter &center = _center;
    _validate(urls.first(), [&accounts, &center](const std::optional<QString> &identifier, const std::optional<KCError> &error) {
        // A failed validation is only logged, with an empty reason when no error came back, and no
        // notification is posted.
        if (!identifier) {
            KC_APP_LOG(QStringLiteral("SIWAG: Validate sign in with Apple failed: %1").arg(error ? error->localizedDescription() : QString()));
            return;
        }
        const QString id = *identifier;
        accounts.signInWithPartnerIdentifier(id, KCAuthTypeApple,
                                             [&center, id](bool success, qint64, const std::optional<KCError> &failure, const KCUserAccountManager::Reply &) {
                                                 // errorMessage is empty on success. The identifier
                                                 // is always included, whatever the outcome.
                                                 center.postSignInWithAppleFinished({{QStringLiteral("success"), success},
                                                                                     {QStringLiteral("errorMessage"), failure ? failure->localizedDescription() : QString()},
                                                                                     {QStringLiteral("identifier"), id}});
                                             });
    });
}
