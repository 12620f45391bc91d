#pragma once

#include "KCUserKeychain.h"

#include <QDBusConnection>

#include <functional>
#include <memory>

// Which keychain holds the user's account password.
namespace KCUserKeychainFactory {

// The service every item is stored under.
inline constexpr char Service[] = "com.fendrel.kovra.connect.mac";

// The desktop application: the Secret Service, always. It never falls back to a plain file; when
// there is no keyring the application says the password cannot be remembered.
std::unique_ptr<KCUserKeychain> createForDesktop(QObject *parent = nullptr);

struct Choice {
    std::unique_ptr<KCUserKeychain> keychain;
    // True when no Secret Service was found and the password goes into the private file.
    bool fileFallback = false;
    // For the file fallback: what to tell the user, once, and why there was no keyring.
    QString notice;
    QString reason;
};

// kovractl: the Secret Service when the session bus has one, running or startable; on a
// machine without a session bus or without any Secret Service on it (headless), the private
// file in folder. Answers later, on context's thread.
void chooseForCommandLine(QObject *context, std::function<void(Choice)> done,
                          const QDBusConnection &sessionBus = QDBusConnection::sessionBus(),
                          const QString &folder = {});

} // namespace KCUserKeychainFactory
