#pragma once

#include "KCError.h"
#include "KCGoogleSignInError.h"
#include "KCTimerSource.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KCMachineConfiguration;

// Sign-in with Google as an installed application does it (the OAuth 2.0 authorisation code
// flow): the user's browser opens Google's authorisation page; Google sends the browser back to a
// listener of ours on 127.0.0.1, on a port chosen now, with a code and the state we sent; the
// code and our PKCE verifier buy an access token at the token endpoint; the OpenID Connect
// user-info endpoint then names the user ("sub"), which is all we keep. The token is dropped.
//
// One attempt at a time: starting another, or cancel(), ends the one before as cancelled. The
// listener serves one callback and closes, whatever becomes of the attempt; an attempt that
// hears nothing for attemptLimit ends as timed out.
class KCGoogleSignIn final : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        QString clientID;
        QUrl authorization;
        QUrl token;
        QUrl userInfo;

        static Configuration from(const KCMachineConfiguration &configuration);
    };
    struct Environment {
        Configuration configuration;
        // Opens a page in the user's browser.
        std::function<bool(const QUrl &url)> openURL;
        KCTimerSource *timers = &KCTimerSource::system();
        std::chrono::milliseconds attemptLimit = std::chrono::minutes(10);
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
    };

    // A client identifier and three endpoints, each https (plain http only on this machine's
    // loopback address): a code or token never crosses a network in the clear. The reason when not.
    static bool isConfigured(const Configuration &configuration, QString *why = nullptr);

    explicit KCGoogleSignIn(Environment environment, QObject *parent = nullptr);
    ~KCGoogleSignIn() override;

    bool isAvailable() const { return isConfigured(_env.configuration); }

    // The Google user identifier, or the error (KCGoogleSignInErrorDomain). Called once, later.
    using Completion = std::function<void(const std::optional<QString> &userID, const std::optional<KCError> &error)>;
    void signIn(Completion done);
    void cancel();
    bool isRunning() const { return bool(_attempt); }
    // The port the running attempt listens on; 0 when none is listening.
    quint16 listeningPort() const;

Q_SIGNALS:
    // The browser was sent to Google's page; the listener waits on this port.
    void waitingForBrowser(quint16 port);

private:
    class Attempt;

    void finish(const std::optional<QString> &userID, const std::optional<KCError> &error);
    void callbackReceived(const QVariantMap &values);
    void fetchUserInfo(const QString &accessToken);
    void userInfoFinished();

    Environment _env;
    std::unique_ptr<Attempt> _attempt;
};
