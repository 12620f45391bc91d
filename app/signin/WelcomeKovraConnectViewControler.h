#pragma once

// The base class keeps a QPointer to its page controller, which needs the whole class.
#include "FKWelcomeGuidePageController.h"
#include "FKWelcomeGuideViewController.h"
#include "KCError.h"
#include "KCSignInContext.h"

#include <QVariantMap>

#include <memory>
#include <optional>

namespace Ui {
class WelcomeKovraConnectViewControler;
}

// The welcome guide's sign-in page: Apple, Google or e-mail, and who is signed in. The guide
// does not move past it until an account is signed in.
class WelcomeKovraConnectViewControler final : public FKWelcomeGuideViewController {
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ isSignedIn WRITE setIsSignedIn)
public:
    explicit WelcomeKovraConnectViewControler(KCSignInContext context, QWidget *parent = nullptr);
    ~WelcomeKovraConnectViewControler() override;

    std::optional<QString> signedInStatus() const { return _signedInStatus; }
    bool isSignedIn() const { return _isSignedIn; }
    // Shows who is signed in; not signed in, it clears what a half-finished sign-in left (an
    // unverified account) by signing out. Then the guide's navigation is asked again.
    void setIsSignedIn(bool signedIn);
    bool canSignInWithPartners() const { return true; }
    bool requiresValidationBeforeContinuing() const override { return !_isSignedIn; }
    std::optional<QString> errorMessage() const { return _errorMessage; }

public Q_SLOTS:
    void signInWithApple();
    void signInWithGoogle();
    void signInWithEmail();
    void userAccountManagerSettingsChanged(const QVariantMap &userInfo);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setErrorMessage(const std::optional<QString> &message);
    void applyStyle();

    std::unique_ptr<Ui::WelcomeKovraConnectViewControler> _ui;
    KCSignInContext _context;
    std::optional<QString> _signedInStatus;
    std::optional<QString> _errorMessage;
    bool _isSignedIn = false;
};
