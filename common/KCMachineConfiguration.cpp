/*
 * Builds the machine configuration from built-in defaults and an optional INI file. load starts
 * from a default-constructed object and checks that the file exists and can be read. It then warns
 * about keys that isKnownKey does not recognize. Next it reads the [Service], [Daemon] and
 * [Application] values through textValue and the parsers, and a default is replaced only when its
 * key is present. The first malformed value ends loading with a message that names the file and
 * the key, and the partly filled object is dropped.
 */
#include "KCMachineConfiguration.h"

#include "KCBuildInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

namespace {

// Keys take the form "Group/Name", which is how QSettings names INI keys inside a section.
const QString BaseURLKey = QStringLiteral("Service/BaseURL");
const QString CAFileKey = QStringLiteral("Service/CAFile");
const QString StateDirectoryKey = QStringLiteral("Daemon/StateDirectory");
const QString ServicePathSuffix = QStringLiteral("/app/6.0");
const QString ApplicationGroup = QStringLiteral("Application/");

// The keys of [Application] that hold a web address, and where each goes.
using ApplicationURL = QUrl KCMachineConfiguration::Application::*;
// Pointers to members let readApplication parse all nine URL keys in one loop and store each value
// in its own field.
const QList<std::pair<QString, ApplicationURL>> ApplicationURLKeys{
    {QStringLiteral("Application/UserGuideURL"), &KCMachineConfiguration::Application::userGuide},
    {QStringLiteral("Application/PrivacyPolicyURL"), &KCMachineConfiguration::Application::privacyPolicy},
    {QStringLiteral("Application/ManageAccountURL"), &KCMachineConfiguration::Application::manageAccount},
    {QStringLiteral("Application/CreateAccountURL"), &KCMachineConfiguration::Application::createAccount},
    {QStringLiteral("Application/ResetPasswordURL"), &KCMachineConfiguration::Application::resetPassword},
    {QStringLiteral("Application/HelpBaseURL"), &KCMachineConfiguration::Application::helpBase},
    {QStringLiteral("Application/GoogleAuthorizationURL"), &KCMachineConfiguration::Application::googleAuthorization},
    {QStringLiteral("Application/GoogleTokenURL"), &KCMachineConfiguration::Application::googleToken},
    {QStringLiteral("Application/GoogleUserInfoURL"), &KCMachineConfiguration::Application::googleUserInfo},
};
const QString SupportEmailKey = QStringLiteral("Application/SupportEmail");
const QString GoogleClientIDKey = QStringLiteral("Application/GoogleClientID");

// Turns "Service/BaseURL" into "[Service] BaseURL" for messages, matching how the key looks in the
// INI file.
QString describe(const QString &key)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    return QStringLiteral("[%1] %2").arg(key.left(slash), key.mid(slash + 1));
}

// QSettings reads "a,b" as a list; every value here is one piece of text.
std::optional<QString> textValue(const QSettings &settings, const QString &key, QString *error)
{
    const QVariant value = settings.value(key);
    // Any type other than a string is refused, including the list that "a,b" becomes. The error is
    // written only on failure, and an accepted value loses its surrounding whitespace.
    if (value.typeId() != QMetaType::QString) {
        *error = QStringLiteral("%1 must be a single value").arg(describe(key));
        return std::nullopt;
    }
    return value.toString().trimmed();
}

std::optional<QUrl> parseBaseURL(const QString &text, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    const bool valid = url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment()
        && url.path().endsWith(ServicePathSuffix);
    if (!valid) {
        *error = QStringLiteral("%1 \"%2\" is not an http or https URL whose path ends in %3")
                     .arg(describe(BaseURLKey), text, ServicePathSuffix);
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> parseWebURL(const QString &key, const QString &text, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) || url.host().isEmpty()
        || !url.userInfo().isEmpty()) {
        *error = QStringLiteral("%1 \"%2\" is not an http or https URL").arg(describe(key), text);
        return std::nullopt;
    }
    return url;
}

// Reads the [Application] section into the configuration's application part.
std::optional<QString> readApplication(const QSettings &settings, KCMachineConfiguration::Application &application)
{
    QString why;
    // An absent key keeps the constructor's default. The first bad value stops the loop with its
    // reason, and later keys are left unread.
    for (const auto &[key, member] : ApplicationURLKeys) {
        if (!settings.contains(key))
            continue;
        const auto text = textValue(settings, key, &why);
        const auto url = text ? parseWebURL(key, *text, &why) : std::nullopt;
        if (!url)
            return why;
        application.*member = *url;
    }
    if (!application.helpBase.path().endsWith(QLatin1Char('/')))
        application.helpBase.setPath(application.helpBase.path() + QLatin1Char('/'));
    if (settings.contains(SupportEmailKey)) {
        const auto text = textValue(settings, SupportEmailKey, &why);
        if (!text)
            return why;
        // A loose address check: exactly one "@", neither first nor last, and no whitespace,
        // comma, semicolon or angle bracket. "a@b" passes, while "a@b, c@d" fails.
        if (text->count(QLatin1Char('@')) != 1 || text->startsWith(QLatin1Char('@')) || text->endsWith(QLatin1Char('@'))
            || text->contains(QRegularExpression(QStringLiteral("[\\s,;<>]"))))
            return QStringLiteral("%1 \"%2\" is not an e-mail address").arg(describe(SupportEmailKey), *text);
        application.supportEmail = *text;
    }
    if (settings.contains(GoogleClientIDKey)) {
        const auto text = textValue(settings, GoogleClientIDKey, &why);
        if (!text)
            return why;
        // Taken as it is, including an empty value.
        application.googleClientID = *text;
    }
    return std::nullopt;
}

// Used only to warn about unrecognized keys; an unknown key never makes loading fail.
bool isKnownKey(const QString &key)
{
    if (key == BaseURLKey || key == CAFileKey || key == StateDirectoryKey || key == SupportEmailKey || key == GoogleClientIDKey)
        return true;
    return std::any_of(ApplicationURLKeys.begin(), ApplicationURLKeys.end(), [&key](const auto &entry) { return entry.first == key; });
}

} // namespace

KCMachineConfiguration::KCMachineConfiguration()
    : m_baseURL(KCDefaultBaseURL)
    , m_stateDirectory(KCDefaultStateDirectory)
{
    // The web pages default to paths under KCDefaultWebBaseURL, and the Google endpoints default
    // to fixed Google addresses.
    m_application.userGuide = QUrl(KCDefaultWebBaseURL + QStringLiteral("/guide"));
    m_application.privacyPolicy = QUrl(KCDefaultWebBaseURL + QStringLiteral("/privacy"));
    m_application.manageAccount = QUrl(KCDefaultWebBaseURL + QStringLiteral("/account"));
    m_application.createAccount = QUrl(KCDefaultWebBaseURL + QStringLiteral("/account/create"));
    m_application.resetPassword = QUrl(KCDefaultWebBaseURL + QStringLiteral("/account/reset-password"));
    m_application.helpBase = QUrl(KCDefaultWebBaseURL + QStringLiteral("/help/"));
    m_application.supportEmail = QStringLiteral("support@kovra.invalid");
    m_application.googleAuthorization = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    m_application.googleToken = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    m_application.googleUserInfo = QUrl(QStringLiteral("https://openidconnect.googleapis.com/v1/userinfo"));
}

QUrl KCMachineConfiguration::serviceOrigin() const
{
    QUrl origin;
    origin.setScheme(m_baseURL.scheme());
    origin.setHost(m_baseURL.host());
    origin.setPort(m_baseURL.port());
    return origin;
}

std::optional<KCMachineConfiguration> KCMachineConfiguration::load(const QString &path, bool mustExist, QString *error,
                                                                 QStringList *warnings)
{
    KCMachineConfiguration configuration;
    // Every failure goes through here so that the message names the file. error must not be null,
    // and neither may warnings, which is appended to without a check.
    auto fail = [&](const QString &why) -> std::optional<KCMachineConfiguration> {
        *error = QStringLiteral("Configuration file %1: %2").arg(path, why);
        return std::nullopt;
    };
    // A missing file that is not required yields the defaults and no warnings.
    if (!QFileInfo::exists(path)) {
        if (mustExist)
            return fail(QStringLiteral("no such file"));
        return configuration;
    }
    // Opening the file first lets the error text carry the operating system's reason for a file
    // that cannot be read.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return fail(probe.errorString());
    probe.close();

    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return fail(QStringLiteral("not a valid INI file"));
    // Warnings are collected before any value is checked, so a file that fails later still leaves
    // its warnings in the list.
    for (const QString &key : settings.allKeys()) {
        if (!isKnownKey(key))
            warnings->append(QStringLiteral("Configuration file %1: unknown setting %2 ignored").arg(path, describe(key)));
    }

    QString why;
    if (settings.contains(BaseURLKey)) {
        const auto text = textValue(settings, BaseURLKey, &why);
        const auto url = text ? parseBaseURL(*text, &why) : std::nullopt;
        if (!url)
            return fail(why);
        configuration.m_baseURL = *url;
    }
    if (settings.contains(CAFileKey)) {
        const auto text = textValue(settings, CAFileKey, &why);
        if (!text)
            return fail(why);
        // An empty CAFile means no extra certificate authority, and m_caFile stays empty.
        if (!text->isEmpty()) {
            QFile caFile(*text);
            // The path must be absolute and name a regular file that opens for reading now. The
            // file is opened only as a check; its contents are not read here.
            if (!QDir::isAbsolutePath(*text) || !QFileInfo(*text).isFile() || !caFile.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("%1 \"%2\" is not the absolute path of a readable file").arg(describe(CAFileKey), *text));
            configuration.m_caFile = *text;
        }
    }
    if (settings.contains(StateDirectoryKey)) {
        const auto text = textValue(settings, StateDirectoryKey, &why);
        if (!text)
            return fail(why);
        if (!QDir::isAbsolutePath(*text))
            return fail(QStringLiteral("%1 \"%2\" is not an absolute path").arg(describe(StateDirectoryKey), *text));
        // Stored cleaned, so "/var/lib/kovra/" becomes "/var/lib/kovra" and "/a/../b" becomes
        // "/b".
        configuration.m_stateDirectory = QDir::cleanPath(*text);
    }
    // The [Application] part is read last, and the reason it returns already names the key.
    if (const auto problem = readApplication(settings, configuration.m_application))
        return fail(*problem);
    return configuration;
}
