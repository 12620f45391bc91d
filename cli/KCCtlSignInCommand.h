#pragma once

#include "KCCtlCommand.h"
#include "KCCtlLineReader.h"

#include <optional>

class KCCtlAccountSession;

// kovractl sign-in EMAIL: signs into the account with the password, asks for the two-factor code
// when the service sends one (an empty line sends a new one), and hands the account to the
// daemon as the tray application does.
class KCCtlSignInCommand final : public KCCtlCommand {
public:
    KCCtlSignInCommand(KCCtlContext context, KCCtlAccountSession &session, QString email, QString password);

protected:
    void start() override;

private:
    void signedIn(bool success, qint64 status, const std::optional<KCError> &error);
    void askForCode();
    void codeChecked(bool success, qint64 status, const std::optional<KCError> &error);
    void sendNewCode(const QString &announcement);
    void handedOver(bool success, const QString &account);

    KCCtlAccountSession &_session;
    QString _email;
    QString _password;
    KCCtlLineReader _reader;
};
