/*
 * Turns the account manager's passwordNotRemembered signal into a warning for the user. The
 * message is logged, then offered as a desktop notification. A warning box is shown instead when
 * there is no notification service, or when the notification could not be posted.
 */
#include "KCPasswordWarning.h"

#include "KCAlertPresenter.h"
#include "KCAppLog.h"
#include "KCDesktopNotifications.h"
#include "KCUserAccountManager.h"

#include <QPointer>

KCPasswordWarning::KCPasswordWarning(KCUserAccountManager &accounts, KCDesktopNotifications *notifications, KCAlertPresenter &alerts,
                                     QObject *parent)
    : QObject(parent)
    , _notifications(notifications)
    , _alerts(alerts)
{
    connect(&accounts, &KCUserAccountManager::passwordNotRemembered, this, &KCPasswordWarning::warn);
}

void KCPasswordWarning::warn(const QString &account, const QString &reason)
{
    KC_APP_LOG(QStringLiteral("The keyring did not keep the password of %1: %2").arg(account, reason));
    const QString title = qtTrId("STR_PASSWORD_NOT_REMEMBERED_TITLE");
    const QString text = qtTrId("STR_PASSWORD_NOT_REMEMBERED_TEXT").arg(account, reason);
    auto showBox = [this, title, text] {
        // The box has a single OK button, and closing it does nothing further.
        _alerts.present({KCAlertPresenter::Style::Warning, title, text, {qtTrId("STR_OK_BUTTON")}}, [](int) {});
    };
    if (!_notifications) {
        showBox();
        return;
    }
    // The callback may run after this object is gone, so the QPointer guards showBox. An empty id
    // means no notification was shown, and the box takes its place.
    _notifications->notify(title, text, 0, [self = QPointer<KCPasswordWarning>(this), showBox](std::optional<quint32> id) {
        if (self && !id)
            showBox();
    }, QStringLiteral("password-not-remembered"));
}
