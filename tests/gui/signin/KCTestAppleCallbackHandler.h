#pragma once

#include "KCError.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

class KCNotificationCenter;
class KCUserAccountManager;

// The shell's Sign in with Apple handler as the tests play it until the shell's own is there:
// the first URL only, a callback's scheme, host and path, then validation, the partner sign-in
// of kind 2 and the finished notification.
class KCTestAppleCallbackHandler {
public:
    using Validated = std::function<void(const std::optional<QString> &identifier, const std::optional<KCError> &error)>;
    using Validate = std::function<void(const QUrl &callback, Validated done)>;

    KCTestAppleCallbackHandler(Validate validate, KCUserAccountManager &accounts, KCNotificationCenter &center);
    void open(const QList<QUrl> &urls);
    int handled() const { return _handled; }

private:
    Validate _validate;
    KCUserAccountManager &_accounts;
    KCNotificationCenter &_center;
    int _handled = 0;
};
