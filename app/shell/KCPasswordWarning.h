#pragma once

#include <QObject>
#include <QString>

class KCAlertPresenter;
class KCDesktopNotifications;
class KCUserAccountManager;

// Tells the user, without stopping them, that the keyring refused the account's password (after
// the account client's second try): this session works, the next one will ask them to sign in
// again. A desktop notification where the desktop shows them, else a small message box.
class KCPasswordWarning final : public QObject {
    Q_OBJECT
public:
    KCPasswordWarning(KCUserAccountManager &accounts, KCDesktopNotifications *notifications, KCAlertPresenter &alerts,
                      QObject *parent = nullptr);

    void warn(const QString &account, const QString &reason);

private:
    KCDesktopNotifications *_notifications;
    KCAlertPresenter &_alerts;
};
