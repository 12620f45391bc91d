// What kovractl tells the user when a request to the daemon fails, and the exit status.

#include "KCCtlFailure.h"

#include <gtest/gtest.h>

// Each failed request, whether no reply at all (nullopt) or a bus error, must become one line with
// its exit status. Rows where the daemon was never reached give Unreachable; rows where it
// answered but refused give Failed. Every AccessDenied row is told apart only by the words of its
// bus message: polkit refused, bus policy, polkit could not be asked, authentication required, no
// polkit.
TEST(KCCtlFailure, EachBusErrorBecomesOneLineAndItsExitStatus)
{
    // Puts the standard D-Bus error prefix before a short name, so the rows can give only the last
    // part.
    const auto busError = [](const char *name, const char *message) {
        return KCError::withFailureReason(QStringLiteral("org.freedesktop.DBus.Error.") + QLatin1String(name), 0, QLatin1String(message));
    };
    const struct {
        const char *name;
        // nullopt stands for a request that got no answer; its expected message gives 10 seconds,
        // the timeout passed to fromRequest below.
        std::optional<KCError> error;
        KCCtlExitStatus exitStatus;
        const char *message;
    } cases[] = {
        {"time-out", std::nullopt, KCCtlExitStatus::Unreachable,
         "The Kovra Connect daemon did not answer within 10 seconds. Check it with: systemctl status com.fendrel.kovra.connect"},
        {"not running", busError("ServiceUnknown", "The name is not activatable"), KCCtlExitStatus::Unreachable,
         "The Kovra Connect daemon is not running. Start it with: systemctl start com.fendrel.kovra.connect"},
        {"activation failed", KCError::withFailureReason(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), 0, QStringLiteral("Unit not found")),
         KCCtlExitStatus::Unreachable, "The Kovra Connect daemon is not running. Start it with: systemctl start com.fendrel.kovra.connect"},
        {"gone mid-call", busError("Disconnected", "connection interrupted"), KCCtlExitStatus::Unreachable,
         "The Kovra Connect daemon stopped before it answered. Check it with: systemctl status com.fendrel.kovra.connect"},
        {"no bus", busError("FileNotFound", "Failed to connect to socket /run/dbus/system_bus_socket: No such file or directory"),
         KCCtlExitStatus::Unreachable, "Cannot connect to the system bus (Failed to connect to socket /run/dbus/system_bus_socket: No such file"},
        {"polkit refused", busError("AccessDenied", "Not authorized to getSettings (polkit action com.fendrel.kovra.connect.read-status)"),
         KCCtlExitStatus::Failed,
         "Not authorised to read the status of Kovra Connect: polkit refused this user; run it as root, or ask an administrator to allow the "
         "polkit action com.fendrel.kovra.connect.read-status."},
        {"bus policy refused", busError("AccessDenied", "Rejected send message, 2 matched rules; type=\"method_call\""), KCCtlExitStatus::Failed,
         "Not authorised to read the status of Kovra Connect: the system bus does not let this user call the daemon"},
        {"polkit failed", busError("AccessDenied", "Could not check the authorization to getSettings"), KCCtlExitStatus::Failed,
         "the daemon could not ask polkit; check it with: systemctl status polkit."},
        {"administrator needed", busError("AccessDenied", "Authentication is required to getSettings (polkit action x); call again"),
         KCCtlExitStatus::Failed, "Not authorised to read the status of Kovra Connect: an administrator must authenticate"},
        {"no polkit", busError("AccessDenied", "Only root may getSettings on a system without polkit"), KCCtlExitStatus::Failed,
         "without polkit on this system only root may; run it as root."},
        {"busy", busError("LimitsExceeded", "Too many calls are waiting for authorization; try again later"), KCCtlExitStatus::Failed,
         "Could not read the status of Kovra Connect: the daemon has too many calls waiting for authorisation; try again in a moment."},
        {"refused arguments", busError("InvalidArgs", "The password is too long"), KCCtlExitStatus::Failed,
         "Could not read the status of Kovra Connect: the daemon answered: The password is too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The readStatus operation supplies the "read the status of" wording that the refusal rows
        // expect; 10 is the timeout quoted back in the time-out message.
        const KCCtlFailure failure = KCCtlFailure::fromRequest(KCCtlOperation::readStatus(), c.error, 10);
        EXPECT_EQ(failure.exitStatus, c.exitStatus);
        // startsWith is covered by contains, so in effect a row matches anywhere in the message,
        // which lets the short rows give only a tail.
        EXPECT_TRUE(failure.message.startsWith(QLatin1String(c.message)) || failure.message.contains(QLatin1String(c.message)))
            << failure.message.toStdString();
        EXPECT_FALSE(failure.message.contains(QLatin1Char('\n')));
        // The bus's own error names never reach the user.
        EXPECT_FALSE(failure.message.contains(QStringLiteral("org.freedesktop"))) << failure.message.toStdString();
    }
}
