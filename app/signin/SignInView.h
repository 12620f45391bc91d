#pragma once

#include "KCError.h"
#include "KCSignInContext.h"

#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class SignInView;
}

// The sign-in window: the application's icon and name, continue with Apple, with Google or with
// e-mail, an error line and a note. Apple and Google run in the browser; e-mail closes this
// window and asks the shell for the e-mail window ("openSignInWithEmailWindow"). The window
// closes by itself once a partner sign-in has succeeded.
class SignInView final : public QWidget {
    Q_OBJECT
public:
    explicit SignInView(KCSignInContext context, QWidget *parent = nullptr);
    ~SignInView() override;

    std::optional<QString> errorMessage() const { return _errorMessage; }
    void setErrorMessage(const std::optional<QString> &message);

public Q_SLOTS:
    void signInWithApple();
    void signInWithGoogle();
    void signInWithEmail();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void dismiss();
    void setWaitingForBrowser(bool waiting);
    void partnerSignInFinished(bool success, const std::optional<KCError> &error, const QString &identifier, qint64 authType);
    void settingsChanged(const QVariantMap &userInfo);
    void appleSignInFinished(const QVariantMap &userInfo);
    void applyStyle();

    std::unique_ptr<Ui::SignInView> _ui;
    KCSignInContext _context;
    std::optional<QString> _errorMessage;
    bool _googleRunning = false;
    quint64 _googleAttempt = 0;
};
