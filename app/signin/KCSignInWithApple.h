#pragma once

#include "KCError.h"
#include "KCTimerSource.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Sign in with Apple runs in the browser: the account service's start page signs the user in with
// Apple and ends by opening this application's URL scheme with the Apple user identifier and a
// token, x-kovraconnect://auth/apple?user_id=...&token=.... Only the service can tell whether that
// token is genuine, so a callback is worth nothing until the service has validated it.
//
// Any web page or program can open a URL of our scheme. A callback is therefore taken only while
// a sign-in that this process started is under way (start() or expectCallback(), at most
// attemptLifetime ago), and only one per start: a page cannot sign the user into an account of
// its choosing while nobody is signing in, nor slip in a second callback after the user's.
class KCSignInWithApple final : public QObject {
    Q_OBJECT
public:
    using URLOpener = std::function<bool(const QUrl &url)>;
    struct Environment {
        // The account service's origin, "https://HOST[:PORT]".
        QUrl serviceOrigin;
        // Opens a page in the user's browser; may be empty where there is no browser to open
        // (kovractl prints the address instead).
        URLOpener openURL;
        KCTimerSource *timers = &KCTimerSource::system();
        std::chrono::milliseconds attemptLifetime = std::chrono::minutes(15);
    };

    static inline const QString CallbackScheme = QStringLiteral("x-kovraconnect");
    static inline const QString CallbackHost = QStringLiteral("auth");
    static inline const QString CallbackPath = QStringLiteral("/apple");
    // Limits of a callback; anything larger is not one the service sends.
    static constexpr qsizetype MaximumCallbackLength = 8192;
    static constexpr qsizetype MaximumUserIDLength = 256;
    static constexpr qsizetype MaximumTokenLength = 4096;
    static constexpr qsizetype MaximumQueryItems = 16;

    explicit KCSignInWithApple(Environment environment, QObject *parent = nullptr);
    ~KCSignInWithApple() override;

    // The scheme, host and path of a Sign in with Apple callback; the query is validateSignIn's.
    static bool isCallback(const QUrl &url);

    // The start page, "<origin>/auth/apple/start"; empty when the origin is not an http(s) one.
    QUrl startURL() const;
    // Opens the start page in the browser; from then on a callback is awaited. False (and nothing
    // awaited) when there is no start page or it could not be opened.
    bool start();
    // Awaits a callback without opening a browser (the user opens the page elsewhere).
    void expectCallback();
    bool isUnderWay() const;

    // Checks the callback and has the account service validate it. The completion gets the Apple
    // user identifier of the callback, or the error: an AuthenticationError, or the transport
    // error of the request unchanged. A callback refused here never reaches the service.
    using Validated = std::function<void(const std::optional<QString> &identifier, const std::optional<KCError> &error)>;
    void validateSignIn(const QUrl &callback, Validated done);

Q_SIGNALS:
    // A sign-in is now awaited (start page opened, or a callback expected).
    void attemptStarted();

private:
    struct Callback {
        QString userID;
        QString token;
    };
    // The user identifier and token, or why the URL is not a callback we take.
    static std::optional<Callback> readCallback(const QUrl &url, QString *why);
    QUrl validationURL() const;
    void awaitCallback();

    Environment _env;
    std::unique_ptr<KCTimer> _attemptExpiry;
};
