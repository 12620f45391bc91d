#pragma once

#include "KCCtlFailure.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <variant>

// What kovractl was asked to do, from its command line:
//
//   kovractl [OPTIONS] [COMMAND [ARGUMENTS]]
//
// Options may come before or after the command; "--" ends them. Without a command, status.
// Everything that can be checked without the daemon is checked here, so a usage mistake never
// reaches it.
struct KCCtlInvocation {
    enum class Command { Status, AddAccount, RemoveAccount, Set, Watch, Version, Help, SignIn, SignOut, Account, TwoFactor };

    Command command = Command::Status;
    // add-account, remove-account: the account name; sign-in: the e-mail address.
    QString name;
    // sign-out --all-devices.
    bool allDevices = false;
    // sign-in --apple: Sign in with Apple in a browser instead of an e-mail address.
    bool apple = false;
    // two-factor on|off.
    bool twoFactor = false;
    // help COMMAND, or COMMAND --help: the command whose usage to show; none for the overview.
    std::optional<Command> helpAbout;
    // set: the settings change to send.
    QVariantMap settingsChange;
    // --help: a usage text instead of the command.
    bool help = false;
    bool json = false;
    // --no-ask-password clears it: no administrator prompt even on a terminal.
    bool askPassword = true;
    // --config FILE.
    std::optional<QString> configFile;
};

namespace KCCtlCommandLine {

// The arguments without the program name; a usage failure names the mistake.
std::variant<KCCtlInvocation, KCCtlFailure> parse(const QStringList &arguments);

// The command's name on the command line, and the command of a name.
QString commandName(KCCtlInvocation::Command command);
std::optional<KCCtlInvocation::Command> commandNamed(const QString &name);

// Why NAME cannot be an account name; empty when it can.
QString accountNameProblem(const QString &name);

} // namespace KCCtlCommandLine
