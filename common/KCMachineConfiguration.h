#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The machine's one configuration, which the daemon, the tray application and kovractl all read,
// so they always talk to the same account service. An INI file:
//
//   [Service]
//   BaseURL=https://accounts.example.org/app/6.0   (http or https; the path ends in /app/6.0)
//   CAFile=/etc/kovra-connect/ca.pem               (optional extra certificate authority)
//   [Daemon]
//   StateDirectory=/var/lib/com.fendrel.kovra.connect
//   [Application]
//   UserGuideURL=, PrivacyPolicyURL=, ManageAccountURL=, CreateAccountURL=, ResetPasswordURL=,
//   HelpBaseURL= (a help topic's name is appended), SupportEmail=,
//   GoogleClientID=, GoogleAuthorizationURL=, GoogleTokenURL=, GoogleUserInfoURL=
//
// Missing keys take the installed system's defaults.
class KCMachineConfiguration {
public:
    // The web pages and the Google sign-in client of the application.
    struct Application {
        QUrl userGuide;
        QUrl privacyPolicy;
        QUrl manageAccount;
        QUrl createAccount;
        QUrl resetPassword;
        // Ends in "/": the help page of a topic is this followed by the topic's name.
        QUrl helpBase;
        QString supportEmail;
        // Empty: no Google sign-in on this machine.
        QString googleClientID;
        QUrl googleAuthorization;
        QUrl googleToken;
        QUrl googleUserInfo;
    };

    // The defaults of an installed system.
    KCMachineConfiguration();

    // Reads the file. A missing file gives the defaults unless mustExist is set (a file named on
    // the command line that is not there is a mistake, not a wish for defaults). None, with the
    // reason in error, for a file that cannot be read or holds a malformed value. Keys nobody
    // knows are named in warnings.
    static std::optional<KCMachineConfiguration> load(const QString &path, bool mustExist, QString *error,
                                                     QStringList *warnings);

    QUrl baseURL() const { return m_baseURL; }
    // Empty when the system's certificate authorities alone are trusted.
    QString caFile() const { return m_caFile; }
    QString stateDirectory() const { return m_stateDirectory; }
    const Application &application() const { return m_application; }
    // The service's origin ("https://HOST[:PORT]"), where the browser sign-in pages live.
    QUrl serviceOrigin() const;

private:
    QUrl m_baseURL;
    QString m_caFile;
    QString m_stateDirectory;
    Application m_application;
};
