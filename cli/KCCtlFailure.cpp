/*
 * Turns a daemon request that failed into a KCCtlFailure that carries one message and an exit
 * status. An empty error means the time-out. Otherwise the error's domain, a D-Bus error name, is
 * matched against groups of names: daemon not running, daemon gone during the call, or no system
 * bus give Unreachable, and anything else gives Failed. Refusals get a hint chosen from the start
 * of the error's failure reason, and every message uses the operation's purpose, and when needed
 * its polkit action, from the KCCtlOperation factories.
 */
#include "KCCtlFailure.h"

#include "KCBuildInfo.h"

#include <QStringList>

namespace {

// Names are matched as this prefix plus a short name, so "ServiceUnknown" matches
// "org.freedesktop.DBus.Error.ServiceUnknown".
const QString BusError = QStringLiteral("org.freedesktop.DBus.Error.");

QString startHint()
{
    return QStringLiteral("Start it with: systemctl start %1").arg(KCDaemonLabel);
}

QString checkHint()
{
    return QStringLiteral("Check it with: systemctl status %1").arg(KCDaemonLabel);
}

bool isBusError(const QString &domain, const QStringList &names)
{
    // Exact matches only; a longer name that merely starts with one of these does not count here.
    for (const QString &name : names) {
        if (domain == BusError + name)
            return true;
    }
    return false;
}

// The daemon's name has no owner and could not be started for us.
bool meansNotRunning(const QString &domain)
{
    // The two prefix tests catch every bus-activation failure and every systemd error, whatever
    // their last part.
    return isBusError(domain, {QStringLiteral("ServiceUnknown"), QStringLiteral("NameHasNoOwner")})
        || domain.startsWith(BusError + QStringLiteral("Spawn.")) || domain.startsWith(QStringLiteral("org.freedesktop.systemd1."));
}

// The daemon was there but went away before it answered.
bool meansGoneMidCall(const QString &domain)
{
    // A time-out reported by the bus itself counts as the daemon going away, not as a refusal, so
    // it leads to Unreachable.
    return isBusError(domain, {QStringLiteral("Disconnected"), QStringLiteral("NoReply"), QStringLiteral("TimedOut"),
                               QStringLiteral("Timeout")});
}

// The system bus itself could not be reached.
bool meansNoBus(const QString &domain)
{
    // These are failures of the bus connection itself, so the message points at D-Bus and not at
    // the daemon.
    return isBusError(domain, {QStringLiteral("NoServer"), QStringLiteral("FileNotFound"), QStringLiteral("NoNetwork"),
                               QStringLiteral("BadAddress"), QStringLiteral("AuthFailed"), QStringLiteral("NoMemory")});
}

QString notAuthorised(const KCCtlOperation &operation, const KCError &error)
{
    const QString reason = error.failureReason();
    QString hint;
    // The reason's opening words are tested in this order and the first match wins; the
    // InteractiveAuthorizationRequired name gets this hint whatever its reason says.
    if (reason.startsWith(QStringLiteral("Authentication is required"))
        || error.domain == BusError + QStringLiteral("InteractiveAuthorizationRequired")) {
        hint = QStringLiteral("an administrator must authenticate; run kovractl with its standard input on a terminal so that it "
                              "can ask for the password (without --no-ask-password), or as root");
    } else if (reason.startsWith(QStringLiteral("Only root may"))) {
        hint = QStringLiteral("without polkit on this system only root may; run it as root");
    } else if (reason.startsWith(QStringLiteral("Could not check the authorization"))) {
        hint = QStringLiteral("the daemon could not ask polkit; check it with: systemctl status polkit");
    } else if (reason.startsWith(QStringLiteral("Rejected"))) {
        // The bus itself, before the daemon saw the call.
        hint = QStringLiteral("the system bus does not let this user call the daemon; is the D-Bus policy of Kovra Connect "
                              "installed? Then reload it with: systemctl reload dbus");
    } else {
        // The fallback for any refusal with an unrecognised reason names the operation's polkit
        // action, for an administrator to allow.
        hint = QStringLiteral("polkit refused this user; run it as root, or ask an administrator to allow the polkit "
                              "action %1")
                   .arg(operation.polkitAction);
    }
    // For example: "Not authorised to read the status of Kovra Connect: polkit refused this user;
    // run it as root, ...".
    return QStringLiteral("Not authorised to %1: %2.").arg(operation.purpose, hint);
}

} // namespace

KCCtlOperation KCCtlOperation::readStatus()
{
    return {QStringLiteral("read the status of Kovra Connect"), QStringLiteral("com.fendrel.kovra.connect.read-status")};
}

KCCtlOperation KCCtlOperation::manage(const QString &purpose)
{
    return {purpose, QStringLiteral("com.fendrel.kovra.connect.manage")};
}

KCCtlFailure KCCtlFailure::fromRequest(const KCCtlOperation &operation, const std::optional<KCError> &error,
                                       double timeoutSeconds)
{
    const auto unreachable = [](const QString &message) { return KCCtlFailure{KCCtlExitStatus::Unreachable, message}; };
    if (!error) {
        // The 'f' format with zero decimals prints a limit of 90.0 as "90".
        return unreachable(QStringLiteral("The Kovra Connect daemon did not answer within %1 seconds. %2")
                               .arg(timeoutSeconds, 0, 'f', 0)
                               .arg(checkHint()));
    }
    const QString &domain = error->domain;
    if (meansNotRunning(domain))
        return unreachable(QStringLiteral("The Kovra Connect daemon is not running. %1").arg(startHint()));
    if (meansGoneMidCall(domain))
        return unreachable(QStringLiteral("The Kovra Connect daemon stopped before it answered. %1").arg(checkHint()));
    if (meansNoBus(domain)) {
        return unreachable(QStringLiteral("Cannot connect to the system bus (%1); is D-Bus running? Check it with: systemctl status dbus")
                               .arg(error->failureReason().isEmpty() ? domain : error->failureReason()));
    }
    // A refusal ends with Failed, not Unreachable, since the daemon was reached.
    if (domain == BusError + QStringLiteral("AccessDenied") || domain == BusError + QStringLiteral("InteractiveAuthorizationRequired"))
        return failed(notAuthorised(operation, *error));
    if (domain == BusError + QStringLiteral("LimitsExceeded")) {
        return failed(QStringLiteral("Could not %1: the daemon has too many calls waiting for authorisation; try again in a moment.")
                          .arg(operation.purpose));
    }
    const QString why = error->failureReason().isEmpty() ? domain : error->failureReason();
    // simplified() turns line breaks and runs of spaces into single spaces, so the daemon's text
    // stays on the one line of the message.
    return failed(QStringLiteral("Could not %1: the daemon answered: %2").arg(operation.purpose, why.simplified()));
}
