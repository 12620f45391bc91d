/*
 * Holds the tool's help text. The general overview lists every command and option, who may do
 * what, the exit statuses and the debug variable, and each command has its own longer text. text()
 * returns a command's text when one is given and the overview otherwise. The overview's two
 * placeholders are filled with the default configuration file and the daemon's label from the
 * build information.
 */
#include "KCCtlUsage.h"

#include "KCBuildInfo.h"

namespace {

using Command = KCCtlInvocation::Command;

// Both placeholders are filled by one arg() call with two strings. That is a single pass, so a
// percent sign inside either value is not expanded again.
QString overview()
{
    // The lines are wrapped and indented by hand to fixed columns. Nothing reflows them, so an
    // edit must keep the column layout itself.
    return QStringLiteral(
               "Usage: kovractl [OPTIONS] [COMMAND [ARGUMENTS]]\n"
               "\n"
               "Query and control the Kovra Connect daemon, which keeps this machine reachable from\n"
               "the Internet by forwarding a public port of the home router to its secure shell or\n"
               "screen sharing port.\n"
               "\n"
               "Commands:\n"
               "  status                  Show the port mapping, the public address and port, the\n"
               "                          accounts and the settings (the default command)\n"
               "  add-account NAME        Hand an account to the daemon; the password is read from the\n"
               "                          terminal, or from standard input when that is not a terminal\n"
               "  remove-account NAME     Sign this machine out of the account and forget it\n"
               "  sign-in EMAIL           Sign into your Kovra account (asks for the password and, when\n"
               "                          the account sends one, the verification code) and hand the\n"
               "                          account to the daemon, as the tray application does\n"
               "  sign-in --apple         Sign in with Apple in a web browser on any computer, then paste\n"
               "                          the address the browser ends on\n"
               "  sign-out                Sign out of the account and take it back from the daemon\n"
               "  account                 Show who is signed in, how, and what the account service says\n"
               "  two-factor on|off       Turn two-factor authentication of the account on or off\n"
               "  set SETTING VALUE       Change a setting: service, prevent-sleep, mode, ssh-port,\n"
               "                          screen-sharing-port (see: kovractl help set)\n"
               "  watch                   Print status changes and the daemon's events as they come,\n"
               "                          until interrupted\n"
               "  version                 Show the versions of kovractl and of the daemon\n"
               "  help [COMMAND]          Show this help, or the help of a command\n"
               "\n"
               "Options:\n"
               "  -h, --help              Show this help, or the help of the command given\n"
               "      --json              Print JSON instead of text (one object per line)\n"
               "      --config FILE       Read the machine's Kovra Connect configuration from FILE\n"
               "                          instead of %1 (the file the\n"
               "                          daemon reads); status shows the account service it names\n"
               "      --no-ask-password   Never ask for an administrator's password, even on a terminal\n"
               "      --all-devices       With sign-out: sign the account out of every device\n"
               "      --apple             With sign-in: Sign in with Apple in a web browser\n"
               "      --version           Same as the version command\n"
               "\n"
               "Who may do what is polkit's decision: root always may; at the machine's active session\n"
               "a user may read the status and change accounts and settings; from elsewhere (SSH) an\n"
               "administrator must authenticate, which kovractl asks for on a terminal.\n"
               "\n"
               "Exit status:\n"
               "  0  success\n"
               "  1  the operation failed, or the caller is not authorised\n"
               "  2  usage error (nothing was sent to the daemon)\n"
               "  3  the daemon cannot be reached (start it with: systemctl start %2)\n"
               "\n"
               "Environment: KOVRACTL_DEBUG=1 also prints the client library's log on standard error.\n")
        .arg(KCDefaultConfigurationFile, KCDaemonLabel);
}

// Each enumerator has its own case, and each case returns. A value outside the enumerators leaves
// the switch and gets the general overview.
QString commandText(Command command)
{
    switch (command) {
    case Command::Status:
        // Lists the rows in the order KCCtlStatusText::lines() builds them, from port mapping down
        // to the machine identifier.
        return QStringLiteral(
            "Usage: kovractl status [--json] [--config FILE]\n"
            "\n"
            "Show the port-mapping status in words, the public address and port, how the port is\n"
            "forwarded (NAT-PMP/PCP, UPnP IGD or by hand), each account and its status, the router,\n"
            "the mode, the service, sleep prevention, the account service of the configuration and\n"
            "the machine identifier.\n"
            "\n"
            "With --json, print the daemon's status dictionary as one JSON object, every key as the\n"
            "daemon sent it: numbers stay numbers, flags booleans, nested dictionaries objects.\n");
    case Command::AddAccount:
        // The example feeds the password through standard input, matching the rule in the text
        // that it is never taken from the command line.
        return QStringLiteral(
            "Usage: kovractl add-account NAME\n"
            "\n"
            "Hand the account NAME (its e-mail address) and its password to the daemon, which stores\n"
            "them for root only, forwards the port and tells the account service where to find this\n"
            "machine. The password is never taken from the command line: on a terminal it is asked\n"
            "for without echo; otherwise the first line of standard input is the password:\n"
            "\n"
            "  kovractl add-account alice@example.com < password-file\n");
    case Command::RemoveAccount:
        // Short on purpose: the command takes only the account name and prompts for nothing.
        return QStringLiteral(
            "Usage: kovractl remove-account NAME\n"
            "\n"
            "Sign this machine out of the account NAME, forget it and stop forwarding its port.\n");
    case Command::Set:
        // The ranges given here, such as 1-65535, are words only; nothing in this file checks a
        // value. The alignment column of the settings list is kept by hand, like the overview's.
        return QStringLiteral(
            "Usage: kovractl set SETTING VALUE\n"
            "\n"
            "Change one setting. The value is checked before anything is sent; then the setting as\n"
            "the daemon now holds it is shown.\n"
            "\n"
            "Settings:\n"
            "  service ssh|screen-sharing     Forward the secure shell port, or the screen sharing\n"
            "                                 (VNC) port\n"
            "  prevent-sleep on|off           Keep this machine from sleeping while it is idle\n"
            "  mode automatic                 The daemon forwards the port on the router\n"
            "  mode manual [ADDRESS] PORT     The port is forwarded on the router by hand: the public\n"
            "                                 PORT (1-65535) at the public ADDRESS (IPv4 or IPv6\n"
            "                                 address or host name; without it, the address the\n"
            "                                 router reports)\n"
            "  ssh-port PORT                  The local port of the secure shell server (1-65535)\n"
            "  screen-sharing-port PORT       The local port of the screen sharing server (1-65535)\n"
            "\n"
            "Examples:\n"
            "  kovractl set service ssh\n"
            "  kovractl set mode manual 203.0.113.5 2222\n");
    case Command::Watch:
        // The last paragraph explains why a watch can go quiet: call-backs follow the client that
        // called the daemon most recently.
        return QStringLiteral(
            "Usage: kovractl watch [--json]\n"
            "\n"
            "Print the current status, then each status change, account error, update error and\n"
            "event of the daemon as it comes, one line each with its time, until interrupted\n"
            "(Ctrl+C, SIGTERM; exit status 0). When the daemon stops, watch says so and waits for\n"
            "it to start again. With --json, one JSON object per line with its \"time\" and \"type\"\n"
            "(status, account-error, update-error, event, daemon-stopped, daemon-started).\n"
            "\n"
            "The daemon calls back the client that called it last: while another client that\n"
            "connected later runs (the tray application, another kovractl command), its call-backs\n"
            "go there; they come back here once it is gone.\n");
    case Command::Version:
        return QStringLiteral(
            "Usage: kovractl version [--json]\n"
            "\n"
            "Show the version of kovractl and of the running daemon.\n");
    case Command::SignIn:
        // The printf example holds percent directives and an escaped backslash-n. They are printed
        // as written, because this string is returned without any arg() call.
        return QStringLiteral(
            "Usage: kovractl sign-in EMAIL [--json]\n"
            "       kovractl sign-in --apple [--json]\n"
            "\n"
            "Sign into the Kovra account EMAIL on the account service of the machine's configuration,\n"
            "then hand the account to the daemon, which forwards the port and keeps the service told\n"
            "where to find this machine. The password is read from the terminal without echo, or from\n"
            "the first line of standard input. When the account sends a verification code, kovractl\n"
            "asks for it (on a terminal) or reads the next line of standard input; an empty line asks\n"
            "for a new code.\n"
            "\n"
            "The password is kept in your keyring (the Secret Service). On a machine without one, such\n"
            "as a server reached over SSH, it is kept in a file only you can read,\n"
            "~/.config/kovra-connect/credentials.json, and kovractl says so.\n"
            "\n"
            "With --apple, kovractl prints the address of the account service's Sign in with Apple\n"
            "page. Open it in a web browser on any computer and sign in; the browser ends on an address\n"
            "that begins with x-kovraconnect://auth/apple (it may say it cannot open it). Paste that\n"
            "address at kovractl's prompt (or give it as the first line of standard input): the account\n"
            "service checks it, and the Apple account is signed in and handed to the daemon. The address\n"
            "is only taken within 15 minutes of being asked for, once.\n"
            "\n"
            "  kovractl sign-in alice@example.com\n"
            "  printf '%s\\n%s\\n' \"$PASSWORD\" \"$CODE\" | kovractl sign-in alice@example.com\n"
            "  kovractl sign-in --apple\n");
    case Command::SignOut:
        // Describes both scopes of sign-out; --all-devices is the only option that changes what
        // the command does.
        return QStringLiteral(
            "Usage: kovractl sign-out [--all-devices] [--json]\n"
            "\n"
            "Sign out of the account, forget its password and take it back from the daemon, which\n"
            "removes the router's mapping. With --all-devices the account is signed out of every\n"
            "device; the daemon then stops once the account service tells it.\n");
    case Command::Account:
        // Lists what the account command reports.
        return QStringLiteral(
            "Usage: kovractl account [--json]\n"
            "\n"
            "Show the signed-in account, how it signed in, whether it is verified, its two-factor\n"
            "setting, what the account service says about it and about this computer, and where the\n"
            "password is kept.\n");
    case Command::TwoFactor:
        // Mirrors the two-factor command: when the service asks for a new sign-in, the account
        // ends signed out here.
        return QStringLiteral(
            "Usage: kovractl two-factor on|off [--json]\n"
            "\n"
            "Turn two-factor authentication of the signed-in account on or off. When the account\n"
            "service asks for it, the account is then signed out here, to sign in again with a code.\n");
    case Command::Help:
        // The help command's text names no commands itself; the list of commands lives in the
        // overview.
        return QStringLiteral(
            "Usage: kovractl help [COMMAND]\n"
            "\n"
            "Show the overview, or the help of COMMAND.\n");
    }
    // Reached only for a value no case matches.
    return overview();
}

} // namespace

namespace KCCtlUsage {

QString text(std::optional<Command> command)
{
    // An empty optional, as for plain help or -h without a command, selects the overview.
    return command ? commandText(*command) : overview();
}

} // namespace KCCtlUsage
