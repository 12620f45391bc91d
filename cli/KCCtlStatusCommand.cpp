/*
 * Asks the daemon once for its status dictionary and prints it, either as one JSON object or as
 * the aligned text block built from the status and the configured account service. The command
 * then ends with success.
 */
#include "KCCtlStatusCommand.h"

#include "KCBuildInfo.h"
#include "KCCtlJson.h"
#include "KCCtlStatusText.h"

KCCtlStatusCommand::KCCtlStatusCommand(KCCtlContext context, QString accountService)
    : KCCtlCommand(context)
    , _accountService(std::move(accountService))
{
}

void KCCtlStatusCommand::start()
{
    _context.client.queryPortMappingStatus(
        [this](bool success, const QVariantMap &status) {
            // An empty dictionary counts as a failed query. Nothing is printed, and the command
            // fails with a pointer to the daemon's log.
            if (!success || status.isEmpty()) {
                fail(KCCtlFailure::failed(QStringLiteral("The daemon gave no status; see its log: journalctl -u %1").arg(KCDaemonLabel)));
                return;
            }
            if (_context.json) {
                _context.output.json(KCCtlJson::fromMap(status));
            } else {
                for (const QString &line : KCCtlStatusText::lines(status, _accountService))
                    _context.output.line(line);
            }
            finish(KCCtlExitStatus::Success);
        },
        failHandler());
}
