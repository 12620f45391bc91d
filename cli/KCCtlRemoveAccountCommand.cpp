/*
 * Asks the daemon to remove the named account and reports the result. One call to the daemon
 * client gives either a success flag, an error handled by the base class's failHandler, or a
 * transport failure. The command ends through fail or finish.
 */
#include "KCCtlRemoveAccountCommand.h"

#include <QJsonObject>

KCCtlRemoveAccountCommand::KCCtlRemoveAccountCommand(KCCtlContext context, QString account)
    : KCCtlCommand(context)
    , _account(std::move(account))
{
}

void KCCtlRemoveAccountCommand::start()
{
    _context.client.removeKovraConnectAccount(
        _account,
        [this](bool success) {
            // A false answer has two possible causes that cannot be told apart here, so the
            // message names both.
            if (!success) {
                fail(KCCtlFailure::failed(QStringLiteral("The daemon did not remove the account %1: it holds no such account "
                                                         "(see: kovractl status), or could not delete it.")
                                              .arg(_account)));
                return;
            }
            if (_context.json)
                _context.output.json({{QStringLiteral("account"), _account}, {QStringLiteral("removed"), true}});
            else
                _context.output.line(QStringLiteral("Removed the account %1.").arg(_account));
            finish(KCCtlExitStatus::Success);
        },
        failHandler());
}
