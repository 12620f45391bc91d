/*
 * Hands an account name and its password to the daemon through the context's client. The success
 * callback either ends with a failure that points to the daemon's journal or prints the added
 * account. Failures raised by the client itself go through failHandler() to fail(), which prints
 * them and ends with their exit status.
 */
#include "KCCtlAddAccountCommand.h"

#include "KCBuildInfo.h"

#include <QJsonObject>

KCCtlAddAccountCommand::KCCtlAddAccountCommand(KCCtlContext context, QString account, QString password)
    : KCCtlCommand(context)
    , _account(std::move(account))
    , _password(std::move(password))
{
}

void KCCtlAddAccountCommand::start()
{
    _context.client.addKovraConnectAccount(
        _account, _password,
        [this](bool success) {
            // false means the request reached its callback but the daemon did not store the
            // account.
            if (!success) {
                fail(KCCtlFailure::failed(QStringLiteral("The daemon could not store the account %1; see its log: journalctl -u %2")
                                              .arg(_account, KCDaemonLabel)));
                return;
            }
            if (_context.json)
                _context.output.json({{QStringLiteral("account"), _account}, {QStringLiteral("added"), true}});
            else
                _context.output.line(QStringLiteral("Added the account %1; follow its progress with: kovractl watch").arg(_account));
            finish(KCCtlExitStatus::Success);
        },
        failHandler());
}
