/*
 * Turns kovractl's arguments into a KCCtlInvocation or a usage failure. parse() walks the
 * arguments once: options may appear anywhere until "--", the first other word names the command,
 * and the remaining words are positional. After the walk, --version is folded into the command,
 * help returns without checking arguments, takeArguments checks and stores each command's
 * positional arguments, and the option combinations are checked last. One table of command names
 * serves both commandName and commandNamed.
 */
#include "KCCtlCommandLine.h"

#include "KCCtlSettingsChange.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

using Command = KCCtlInvocation::Command;

// The size 11 must match the entries. A command left out of the table cannot be typed, and
// commandName returns an empty string for it.
const std::array<std::pair<Command, const char *>, 11> CommandNames{{
    {Command::Status, "status"},
    {Command::AddAccount, "add-account"},
    {Command::RemoveAccount, "remove-account"},
    {Command::Set, "set"},
    {Command::Watch, "watch"},
    {Command::Version, "version"},
    {Command::Help, "help"},
    {Command::SignIn, "sign-in"},
    {Command::SignOut, "sign-out"},
    {Command::Account, "account"},
    {Command::TwoFactor, "two-factor"},
}};

// An e-mail address has at most 254 characters.
constexpr qsizetype MaxAccountNameLength = 254;

KCCtlFailure tooMany(Command command, const QString &argument)
{
    // Names the first unexpected argument and the command it was given to.
    return KCCtlFailure::usage(QStringLiteral("Unexpected argument \"%1\" for %2.").arg(argument, KCCtlCommandLine::commandName(command)));
}

// Checks the command's arguments and fills in what it takes from them.
std::optional<KCCtlFailure> takeArguments(KCCtlInvocation &invocation, const QStringList &arguments)
{
    const Command command = invocation.command;
    switch (command) {
    case Command::Status:
    case Command::Watch:
    case Command::Version:
    case Command::SignOut:
    case Command::Account:
        // Only the first extra argument is named.
        if (!arguments.isEmpty())
            return tooMany(command, arguments.first());
        return std::nullopt;
    case Command::SignIn: {
        // --apple is already known here, because all options are read before takeArguments runs.
        if (invocation.apple) {
            if (!arguments.isEmpty())
                return KCCtlFailure::usage(QStringLiteral("Unexpected argument \"%1\" for sign-in --apple: Sign in with Apple takes no e-mail address.")
                                               .arg(arguments.first()));
            return std::nullopt;
        }
        if (arguments.isEmpty())
            return KCCtlFailure::usage(QStringLiteral("Missing e-mail address: kovractl sign-in EMAIL."));
        if (arguments.size() > 1)
            return KCCtlFailure::usage(QStringLiteral("Unexpected argument \"%1\" for sign-in: the password is never taken from the "
                                                      "command line; kovractl asks for it, or reads it from standard input.")
                                           .arg(arguments.at(1)));
        if (const QString problem = KCCtlCommandLine::accountNameProblem(arguments.first()); !problem.isEmpty())
            return KCCtlFailure::usage(QStringLiteral("Invalid e-mail address \"%1\": %2.").arg(arguments.first(), problem));
        invocation.name = arguments.first();
        return std::nullopt;
    }
    case Command::TwoFactor:
        // Exactly "on" or "off", case-sensitive: "ON" or "off now" is rejected.
        if (arguments.size() != 1 || (arguments.first() != QStringLiteral("on") && arguments.first() != QStringLiteral("off")))
            return KCCtlFailure::usage(QStringLiteral("Say on or off: kovractl two-factor on|off."));
        invocation.twoFactor = arguments.first() == QStringLiteral("on");
        return std::nullopt;
    case Command::AddAccount:
    case Command::RemoveAccount: {
        if (arguments.isEmpty()) {
            return KCCtlFailure::usage(QStringLiteral("Missing account name: kovractl %1 NAME.").arg(KCCtlCommandLine::commandName(command)));
        }
        if (arguments.size() > 1) {
            // The second argument is the one named. For add-account it is assumed to be a password
            // attempt and the reply explains how the password is read.
            const QString extra = arguments.at(1);
            if (command == Command::AddAccount)
                return KCCtlFailure::usage(QStringLiteral("Unexpected argument \"%1\" for add-account: the password is never taken "
                                                          "from the command line; kovractl asks for it, or reads it from standard input.")
                                               .arg(extra));
            return tooMany(command, extra);
        }
        if (const QString problem = KCCtlCommandLine::accountNameProblem(arguments.first()); !problem.isEmpty())
            return KCCtlFailure::usage(QStringLiteral("Invalid account name \"%1\": %2.").arg(arguments.first(), problem));
        invocation.name = arguments.first();
        return std::nullopt;
    }
    case Command::Set: {
        // set's arguments are parsed entirely by KCCtlSettingsChange, and its failure is returned
        // unchanged.
        auto change = KCCtlSettingsChange::parse(arguments);
        if (auto *failure = std::get_if<KCCtlFailure>(&change))
            return *failure;
        invocation.settingsChange = std::get<QVariantMap>(change);
        return std::nullopt;
    }
    case Command::Help:
        // Help takes no name or one command name. helpAbout stays empty for the general usage
        // text.
        if (arguments.size() > 1)
            return tooMany(command, arguments.at(1));
        if (!arguments.isEmpty()) {
            invocation.helpAbout = KCCtlCommandLine::commandNamed(arguments.first());
            if (!invocation.helpAbout)
                return KCCtlFailure::usage(QStringLiteral("Unknown command \"%1\". See 'kovractl --help'.").arg(arguments.first()));
        }
        return std::nullopt;
    }
    // Reached only for a Command value that none of the cases covers.
    return std::nullopt;
}

} // namespace

namespace KCCtlCommandLine {

QString commandName(Command command)
{
    // A linear search over the table. A command with no entry yields an empty string.
    for (const auto &[value, name] : CommandNames) {
        if (value == command)
            return QLatin1String(name);
    }
    return {};
}

std::optional<Command> commandNamed(const QString &name)
{
    for (const auto &[value, text] : CommandNames) {
        if (name == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

// Returns an empty string when the name is acceptable, and otherwise the reason.
QString accountNameProblem(const QString &name)
{
    // Checked first, so "   " is reported as empty rather than as containing spaces.
    if (name.trimmed().isEmpty())
        return QStringLiteral("it is empty");
    // QString::size counts UTF-16 code units, so a character outside the Basic Multilingual Plane
    // counts twice against 254.
    if (name.size() > MaxAccountNameLength)
        return QStringLiteral("it is longer than %1 characters").arg(MaxAccountNameLength);
    for (const QChar c : name) {
        // Rejects spaces anywhere, control characters, and format characters such as a zero-width
        // space.
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("give the account's e-mail address, without spaces or control characters");
    }
    return {};
}

std::variant<KCCtlInvocation, KCCtlFailure> parse(const QStringList &arguments)
{
    KCCtlInvocation invocation;
    std::optional<Command> command;
    QStringList positional;
    bool optionsEnded = false;
    bool versionOption = false;

    // A manual index, because --config may consume the next argument.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A negative number is a value (a port out of range), told as such by the command.
        static const QRegularExpression negativeNumber(QStringLiteral("^-[0-9]+$"));
        // A lone "-" is not an option; as the first word it fails as an unknown command.
        const bool isOption = !optionsEnded && argument.startsWith(QLatin1Char('-')) && argument != QStringLiteral("-")
            && !negativeNumber.match(argument).hasMatch();
        if (!isOption) {
            if (!command) {
                // Options may come before the command, as in "--json status".
                command = commandNamed(argument);
                if (!command)
                    return KCCtlFailure::usage(QStringLiteral("Unknown command \"%1\". See 'kovractl --help'.").arg(argument));
            } else {
                positional.append(argument);
            }
            continue;
        }
        if (argument == QStringLiteral("--")) {
            // After "--" every word is the command or positional. For example, "add-account --
            // -me" gives the name "-me".
            optionsEnded = true;
        } else if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help")) {
            invocation.help = true;
        } else if (argument == QStringLiteral("--json")) {
            invocation.json = true;
        } else if (argument == QStringLiteral("--all-devices")) {
            invocation.allDevices = true;
        } else if (argument == QStringLiteral("--apple")) {
            invocation.apple = true;
        } else if (argument == QStringLiteral("--no-ask-password")) {
            invocation.askPassword = false;
        } else if (argument == QStringLiteral("--version")) {
            versionOption = true;
        } else if (argument == QStringLiteral("--config") || argument.startsWith(QStringLiteral("--config="))) {
            QString file;
            if (argument == QStringLiteral("--config")) {
                if (++i >= arguments.size())
                    return KCCtlFailure::usage(QStringLiteral("Missing file after --config."));
                file = arguments.at(i);
            } else {
                // sizeof("--config=") is 10 including the terminating NUL, so mid(9) drops the
                // prefix: "--config=/etc/k.conf" gives "/etc/k.conf".
                file = argument.mid(int(sizeof("--config=")) - 1);
            }
            // Catches both "--config=" and "--config" followed by an empty argument.
            if (file.isEmpty())
                return KCCtlFailure::usage(QStringLiteral("Missing file after --config."));
            // When --config is repeated, the last one wins.
            invocation.configFile = file;
        } else {
            return KCCtlFailure::usage(QStringLiteral("Unknown option %1. See 'kovractl --help'.").arg(argument));
        }
    }

    // --version alone and --version with the version command both become Version; with any other
    // command it is an error.
    if (versionOption) {
        if (command && *command != Command::Version)
            return KCCtlFailure::usage(QStringLiteral("--version cannot go with the command %1.").arg(commandName(*command)));
        command = Command::Version;
    }
    // With no command word, the default is status.
    invocation.command = command.value_or(Command::Status);
    // The usage of a command needs no valid arguments.
    if (invocation.help) {
        // With --help, misplaced --all-devices or --apple options are not reported either.
        invocation.helpAbout = command;
        return invocation;
    }
    if (auto failure = takeArguments(invocation, positional))
        return *failure;
    // Checked after takeArguments, so a bad argument is reported before a misplaced option.
    if (invocation.allDevices && invocation.command != Command::SignOut)
        return KCCtlFailure::usage(QStringLiteral("--all-devices goes only with sign-out."));
    if (invocation.apple && invocation.command != Command::SignIn)
        return KCCtlFailure::usage(QStringLiteral("--apple goes only with sign-in."));
    return invocation;
}

} // namespace KCCtlCommandLine
