#pragma once

#include "KCAlertPresenter.h"
#include "KCCtlFailure.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

class HelperToolClient;
class KCApplicationContext;
class KCCtlOutput;
class KCDefaultsStore;
class KCAccountStore;
class KCNotificationCenter;
class KCUserAccountManager;
class KCUserKeychain;

// What the account commands work with, set up for a terminal: the user's stores in
// $XDG_CONFIG_HOME/kovra-connect, a keychain (the Secret Service, or a 0600 file on a machine
// that has none), the account client on the machine's account service and the daemon client,
// whose log goes to the application's log file only.
class KCCtlAccountSession final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString baseURL;
        QString caFile;
        // An administrator's prompt may be answered (a terminal and no --no-ask-password).
        bool interactive = false;
    };

    static std::variant<std::unique_ptr<KCCtlAccountSession>, KCCtlFailure> create(const Options &options, KCCtlOutput &output);
    ~KCCtlAccountSession() override;

    // Chooses the keychain and reads the stored account; then ready() runs.
    void start(std::function<void()> ready);

    KCUserAccountManager &accounts() { return *_accounts; }
    HelperToolClient &daemon() { return *_daemon; }
    KCNotificationCenter &center() { return *_center; }
    // Where passwords are kept, in words, and whether that is a plain file.
    QString keychainDescription() const;
    bool keychainIsFile() const { return _keychainIsFile; }
    // For a password kept in a file: what to tell the user about it.
    QString keychainNotice() const { return _keychainNotice; }

private:
    class TerminalAlerts;

    KCCtlAccountSession(const Options &options, KCCtlOutput &output, QString directory);
    void build(std::unique_ptr<KCUserKeychain> keychain);

    Options _options;
    KCCtlOutput &_output;
    QString _directory;
    bool _keychainIsFile = false;
    QString _keychainNotice;
    std::unique_ptr<KCApplicationContext> _context;
    std::unique_ptr<KCNotificationCenter> _center;
    std::unique_ptr<KCDefaultsStore> _standardDefaults;
    std::unique_ptr<KCDefaultsStore> _sharedDefaults;
    std::unique_ptr<KCUserKeychain> _keychain;
    std::unique_ptr<KCAccountStore> _store;
    std::unique_ptr<TerminalAlerts> _alerts;
    std::unique_ptr<HelperToolClient> _daemon;
    std::unique_ptr<KCUserAccountManager> _accounts;
};
