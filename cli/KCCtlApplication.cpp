/*
 * Runs kovractl from arguments to exit code, in order: parse, answer help, load the machine
 * configuration, read a password, set up signal handling, the polkit agent, the daemon client, and
 * an account session for the account commands. Then it builds the command and runs it on the event
 * loop. Every failure before the loop prints its message and returns its exit status directly.
 * Afterwards, the command's finish callback exits the loop, and the status becomes exec()'s return
 * value.
 */
#include "KCCtlApplication.h"

#include "KCBuildInfo.h"
#include "KCCtlAccountCommand.h"
#include "KCCtlAccountSession.h"
#include "KCCtlAddAccountCommand.h"
#include "KCCtlCommandLine.h"
#include "KCCtlDaemonClient.h"
#include "KCCtlOutput.h"
#include "KCCtlPasswordReader.h"
#include "KCCtlPolkitAgent.h"
#include "KCCtlRemoveAccountCommand.h"
#include "KCCtlSetCommand.h"
#include "KCCtlSignInCommand.h"
#include "KCCtlSignOutCommand.h"
#include "KCCtlStatusCommand.h"
#include "KCCtlTerminationSignals.h"
#include "KCCtlTwoFactorCommand.h"
#include "KCCtlUsage.h"
#include "KCCtlVersionCommand.h"
#include "KCCtlWatchCommand.h"
#include "KCMachineConfiguration.h"
#include "KCTranslations.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <unistd.h>

namespace {

using Command = KCCtlInvocation::Command;

int exitCode(KCCtlExitStatus status)
{
    // The enum's values are the process's exit codes as they stand.
    return static_cast<int>(status);
}

// The machine's configuration: the file given with --config must be usable; the default one may
// be missing (the daemon then uses its built-in service), which the account commands say.
std::variant<KCMachineConfiguration, KCCtlFailure> machineConfiguration(const KCCtlInvocation &invocation, QString *problem)
{
    QString error;
    QStringList warnings;
    const bool given = invocation.configFile.has_value();
    // load() is told whether the file was given, so a missing default file is not an error in
    // itself.
    const auto configuration = KCMachineConfiguration::load(given ? *invocation.configFile : KCDefaultConfigurationFile, given, &error, &warnings);
    if (configuration)
        return *configuration;
    if (given)
        return KCCtlFailure::usage(error);
    *problem = error;
    return KCMachineConfiguration();
}

bool isAccountCommand(Command command)
{
    // Only these four commands need a KCCtlAccountSession; the others talk to the daemon client
    // alone.
    return command == Command::SignIn || command == Command::SignOut || command == Command::Account || command == Command::TwoFactor;
}

} // namespace

int KCCtlApplication::run(const QStringList &arguments)
{
    KCCtlOutput output;
    auto parsed = KCCtlCommandLine::parse(arguments);
    if (const auto *failure = std::get_if<KCCtlFailure>(&parsed)) {
        output.error(failure->message);
        return exitCode(failure->exitStatus);
    }
    const KCCtlInvocation invocation = std::get<KCCtlInvocation>(parsed);
    // Help is answered before the configuration is read, so it works even when the configuration
    // is broken.
    if (invocation.help || invocation.command == Command::Help) {
        output.text(KCCtlUsage::text(invocation.helpAbout));
        return exitCode(KCCtlExitStatus::Success);
    }

    QString configurationProblem;
    const auto loaded = machineConfiguration(invocation, &configurationProblem);
    if (const auto *failure = std::get_if<KCCtlFailure>(&loaded)) {
        output.error(failure->message);
        return exitCode(failure->exitStatus);
    }
    const KCMachineConfiguration &configuration = std::get<KCMachineConfiguration>(loaded);
    // For example, a configuration problem "file not found" gives the status command the service
    // "unknown (file not found)".
    const QString service = configurationProblem.isEmpty() ? configuration.baseURL().toString()
                                                           : QStringLiteral("unknown (%1)").arg(configurationProblem);
    KCTranslations::install();

    QString password;
    // Only add-account and e-mail sign-in take a password; sign-in with Apple takes none. The
    // prompt comes before any bus connection is made.
    if (invocation.command == Command::AddAccount || (invocation.command == Command::SignIn && !invocation.apple)) {
        auto read = KCCtlPasswordReader().read(QStringLiteral("Password for %1: ").arg(invocation.name));
        if (const auto *failure = std::get_if<KCCtlFailure>(&read)) {
            output.error(failure->message);
            return exitCode(failure->exitStatus);
        }
        password = std::get<QString>(read);
    }

    // Before anything touches the bus, which starts a thread of its own.
    std::unique_ptr<KCCtlTerminationSignals> terminationSignals;
    if (invocation.command == Command::Watch)
        terminationSignals = std::make_unique<KCCtlTerminationSignals>();

    // Someone at a terminal can answer an administrator's prompt; root is never asked.
    const bool interactive = invocation.askPassword && ::isatty(STDIN_FILENO) == 1;
    KCCtlPolkitAgent agent;
    if (interactive && ::geteuid() != 0)
        agent.start();

    KCCtlDaemonClient client;
    client.setInteractiveAuthorizationAllowed(interactive);
    std::unique_ptr<KCCtlAccountSession> session;
    if (isAccountCommand(invocation.command)) {
        // Account commands need the configuration's base URL and certificate authority, and a
        // default-constructed configuration has neither to offer.
        if (!configurationProblem.isEmpty()) {
            output.error(QStringLiteral("Cannot read the machine's configuration, so the account service is unknown: %1").arg(configurationProblem));
            return exitCode(KCCtlExitStatus::Failed);
        }
        // The Options fields are given in order: base URL, certificate authority file, and whether
        // prompts may be answered.
        auto created = KCCtlAccountSession::create({configuration.baseURL().toString(), configuration.caFile(), interactive}, output);
        if (const auto *failure = std::get_if<KCCtlFailure>(&created)) {
            output.error(failure->message);
            return exitCode(failure->exitStatus);
        }
        session = std::move(std::get<std::unique_ptr<KCCtlAccountSession>>(created));
    }
    // The context holds references to client and output in this frame, which stays alive while
    // exec() runs the command.
    const KCCtlContext context{client, output, invocation.json};
    std::unique_ptr<KCCtlCommand> command;
    switch (invocation.command) {
    case Command::Status:
        command = std::make_unique<KCCtlStatusCommand>(context, service);
        break;
    case Command::AddAccount:
        command = std::make_unique<KCCtlAddAccountCommand>(context, invocation.name, password);
        break;
    case Command::RemoveAccount:
        command = std::make_unique<KCCtlRemoveAccountCommand>(context, invocation.name);
        break;
    case Command::Set:
        command = std::make_unique<KCCtlSetCommand>(context, invocation.settingsChange);
        break;
    case Command::Watch:
        // Not null, because the signals object was created above for Watch.
        command = std::make_unique<KCCtlWatchCommand>(context, *terminationSignals);
        break;
    case Command::Version:
        command = std::make_unique<KCCtlVersionCommand>(context);
        break;
    case Command::SignIn:
        // session is set here, because SignIn is an account command and was given a session above.
        if (invocation.apple)
            command = std::make_unique<KCCtlSignInCommand>(context, *session, KCCtlSignInCommand::AppleSignIn{configuration.serviceOrigin()});
        else
            command = std::make_unique<KCCtlSignInCommand>(context, *session, invocation.name, password);
        break;
    case Command::SignOut:
        command = std::make_unique<KCCtlSignOutCommand>(context, *session, invocation.allDevices);
        break;
    case Command::Account:
        command = std::make_unique<KCCtlAccountCommand>(context, *session);
        break;
    case Command::TwoFactor:
        command = std::make_unique<KCCtlTwoFactorCommand>(context, *session, invocation.twoFactor);
        break;
    case Command::Help:
        // Answered above, before anything else.
        return exitCode(KCCtlExitStatus::Success);
    }
    // Started from the running loop, so that even a command that ends at once ends it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&command] { command->run([](KCCtlExitStatus status) { QCoreApplication::exit(exitCode(status)); }); },
        Qt::QueuedConnection);
    // Returns the code passed to QCoreApplication::exit by the command's finish callback.
    return QCoreApplication::exec();
}
