/*
 * Sets up the account machinery for a terminal. create() prepares the settings folder, the service
 * URL and an optional certificate authority, and returns a failure message before any session
 * exists if one of them cannot be used. start() has the keychain factory choose a keychain
 * asynchronously, and build() then wires it into the account store, the daemon client and the
 * account manager. ready runs only after both the store load and the daemon init have reported
 * back. accounts() and daemon() dereference pointers that build() fills, so they may be used only
 * from ready onward.
 */
#include "KCCtlAccountSession.h"

#include "HelperToolClient.h"
#include "KCAccountStore.h"
#include "KCAccountTypes.h"
#include "KCAppLog.h"
#include "KCApplicationContext.h"
#include "KCCtlOutput.h"
#include "KCHTTPUtils.h"
#include "KCJsonDefaultsStore.h"
#include "KCNotificationCenter.h"
#include "KCTimerSource.h"
#include "KCUserAccountManager.h"
#include "KCUserKeychainFactory.h"

#include <QDBusConnection>

// The alerts of the account client, told on the terminal: the text goes to standard error and
// the first answer is taken.
class KCCtlAccountSession::TerminalAlerts final : public KCAlertPresenter {
public:
    // Alerts never wait for a person. The message goes to standard error and button 0 is reported
    // at once, so whatever the first button means is taken without a prompt.
    explicit TerminalAlerts(KCCtlOutput &output)
        : _output(output)
    {
    }
    void present(const Alert &alert, std::function<void(int button)> answered) override
    {
        // Gives "Title: text" when a title is present, and the text alone otherwise.
        const QString text = alert.title.isEmpty() ? alert.text : QStringLiteral("%1: %2").arg(alert.title, alert.text);
        _output.error(text);
        answered(0);
    }

private:
    KCCtlOutput &_output;
};

std::variant<std::unique_ptr<KCCtlAccountSession>, KCCtlFailure> KCCtlAccountSession::create(const Options &options, KCCtlOutput &output)
{
    const QString directory = KCApplicationContext::configurationDirectory();
    if (!KCApplicationContext::makePrivateDirectory(directory))
        return KCCtlFailure::failed(QStringLiteral("Cannot create the folder %1 for the account's settings.").arg(directory));
    // The base URL is set process-wide before the certificate authority is checked.
    KCHTTPUtils::setAccountServiceBaseURL(options.baseURL);
    if (!options.caFile.isEmpty()) {
        // When the file cannot be used, the failure carries the returned error's description.
        if (const auto error = KCHTTPUtils::setAdditionalCertificateAuthorityFile(options.caFile))
            return KCCtlFailure::failed(QStringLiteral("Cannot use the certificate authority %1: %2").arg(options.caFile, error->localizedDescription()));
    }
    // Debug logging is on only when KOVRACTL_DEBUG is a nonzero integer.
    // qEnvironmentVariableIntValue gives 0 for an unset or non-numeric value, so
    // KOVRACTL_DEBUG=yes leaves it off.
    KCAppLog::setUp({KCAppLog::defaultDirectory(), qEnvironmentVariableIntValue("KOVRACTL_DEBUG") != 0});
    // The constructor is private, so std::make_unique cannot call it and new is used here.
    return std::unique_ptr<KCCtlAccountSession>(new KCCtlAccountSession(options, output, directory));
}

// Members are initialised in header order. The stores must read _directory and not the parameter,
// which has already been moved from by then.
KCCtlAccountSession::KCCtlAccountSession(const Options &options, KCCtlOutput &output, QString directory)
    : _options(options)
    , _output(output)
    , _directory(std::move(directory))
    , _context(std::make_unique<KCApplicationContext>(KCApplicationContext::Kind::CommandLine))
    , _center(std::make_unique<KCNotificationCenter>())
    , _standardDefaults(std::make_unique<KCJsonDefaultsStore>(_directory, KCApplicationDefaultsDomain))
    , _sharedDefaults(std::make_unique<KCJsonDefaultsStore>(_directory, KCSharedDefaultsDomain))
    , _alerts(std::make_unique<TerminalAlerts>(output))
{
}

KCCtlAccountSession::~KCCtlAccountSession() = default;

void KCCtlAccountSession::start(std::function<void()> ready)
{
    KCUserKeychainFactory::chooseForCommandLine(
        this,
        [this, ready = std::move(ready)](KCUserKeychainFactory::Choice choice) {
            _keychainIsFile = choice.fileFallback;
            _keychainNotice = choice.notice;
            build(std::move(choice.keychain));
            // Both the stored account and the daemon's identifier, which names this computer in
            // every request, are known before a command starts.
            auto pending = std::make_shared<int>(2);
            auto oneDone = [pending, ready] {
                if (--*pending == 0)
                    ready();
            };
            _store->load(oneDone);
            // A failed daemon init still counts as done, so ready runs even when the daemon is
            // unreachable.
            _daemon->init([oneDone](bool) { oneDone(); });
        },
        QDBusConnection::sessionBus(), _directory);
}

// The order follows the dependencies: the store needs the keychain, and the manager needs the
// store and the daemon client. The daemon client is handed the manager last, closing a two-way
// link that needs both to exist.
void KCCtlAccountSession::build(std::unique_ptr<KCUserKeychain> keychain)
{
    _keychain = std::move(keychain);
    _store = std::make_unique<KCAccountStore>(*_sharedDefaults, *_standardDefaults, *_keychain);
    _daemon = std::make_unique<HelperToolClient>(_context->helperToolEnvironment(*_center, *_standardDefaults));
    _daemon->setInteractiveAuthorizationAllowed(_options.interactive);
    _accounts = std::make_unique<KCUserAccountManager>(KCUserAccountManager::Environment{
        *_store, *_daemon, *_center, KCTimerSource::system(), KCApplicationContext::accountDevice(), _options.baseURL, _alerts.get()});
    _daemon->setAccountManager(_accounts.get());
}

QString KCCtlAccountSession::keychainDescription() const
{
    // Empty until build() has stored a keychain.
    return _keychain ? _keychain->backendName() : QString();
}
