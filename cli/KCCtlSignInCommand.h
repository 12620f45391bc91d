#pragma once

#include "KCCtlCommand.h"
#include "KCCtlLineReader.h"

#include <QUrl>

#include <memory>
#include <optional>

class KCCtlAccountSession;
class KCSignInWithApple;

// kovractl sign-in EMAIL: signs into the account with the password, asks for the two-factor code
// when the service sends one (an empty line sends a new one), and hands the account to the
// daemon as the tray application does.
//
// kovractl sign-in --apple: Sign in with Apple in any browser, on this machine or another: prints
// the account service's start page, reads the callback address the user pastes back (the
// x-kovraconnect:// address the browser ends on), has it validated exactly as the application
// does, then signs in with the Apple identifier and hands the account over the same way.
class KCCtlSignInCommand final : public KCCtlCommand {
public:
    struct AppleSignIn {
        QUrl serviceOrigin;
    };

    KCCtlSignInCommand(KCCtlContext context, KCCtlAccountSession &session, QString email, QString password);
    KCCtlSignInCommand(KCCtlContext context, KCCtlAccountSession &session, AppleSignIn apple);
    ~KCCtlSignInCommand() override;

protected:
    void start() override;

private:
    void connectHandOver();
    void startWithApple();
    void appleCallbackRead(const std::optional<QString> &line);
    void signedIn(bool success, qint64 status, const std::optional<KCError> &error);
    void askForCode();
    void codeChecked(bool success, qint64 status, const std::optional<KCError> &error);
    void sendNewCode(const QString &announcement);
    void handedOver(bool success, const QString &account);

    KCCtlAccountSession &_session;
    QString _email;
    QString _password;
    KCCtlLineReader _reader;
    std::optional<AppleSignIn> _apple;
    std::unique_ptr<KCSignInWithApple> _appleSignIn;
};
