#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

// Which items of the Secret Service carry some attributes, and whether their collections are
// locked. SearchItems answers that without unlocking anything, so it never brings up a prompt:
// the way to tell "no such password" from "the keyring holding it is locked", which the
// keychain library reports alike.
namespace KCSecretServiceItems {

struct Found {
    bool answered = false; // false: the service could not be asked; the counts mean nothing
    QString error;
    int unlocked = 0;
    int locked = 0;
};

// Answers on context's thread, later; nothing is answered once context is gone.
void search(const QDBusConnection &bus, const QMap<QString, QString> &attributes, QObject *context,
            std::function<void(const Found &)> done);

} // namespace KCSecretServiceItems
