/*
 * Tests KCMachineConfiguration::load, which reads the daemon's INI-style configuration file and
 * returns either a configuration or an error string. The second argument says whether the file
 * must exist: when false, a missing file gives the built-in defaults; when true, it is an error.
 * Each error begins with the file's path and names the section, key and quoted value. Unknown keys
 * only add warnings and do not stop the load.
 */
#include "KCBuildInfo.h"
#include "KCMachineConfiguration.h"
#include "KCTestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The first load, with the file optional, gives the defaults. The second, with the file required,
// fails, and its error mentions the missing file.
TEST(KCMachineConfiguration, MissingFileOrKeysMeanTheInstalledDefaults)
{
    QTemporaryDir dir;
    QString error;
    QStringList warnings;
    const auto missing = KCMachineConfiguration::load(QDir(dir.path()).filePath(QStringLiteral("absent.conf")), false, &error, &warnings);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->baseURL(), QUrl(QStringLiteral("https://accounts.kovra.invalid/app/6.0")));
    // The default state folder is the build's KCDefaultStateDirectory.
    EXPECT_EQ(missing->stateDirectory(), KCDefaultStateDirectory);
    EXPECT_TRUE(missing->caFile().isEmpty());

    EXPECT_FALSE(KCMachineConfiguration::load(QDir(dir.path()).filePath(QStringLiteral("absent.conf")), true, &error, &warnings));
    EXPECT_TRUE(error.contains(QStringLiteral("no such file"))) << error.toStdString();
}

TEST(KCMachineConfiguration, ReadsEachValueOrSaysWhatIsWrongWithIt)
{
    QTemporaryDir dir;
    const QString caFile = QDir(dir.path()).filePath(QStringLiteral("ca.pem"));
    // A real, absolute, readable file for the cases that set CAFile. load accepts it with only a
    // PEM header line inside.
    ASSERT_TRUE(KCTestFiles::writeAll(caFile, "-----BEGIN CERTIFICATE-----\n"));
    // error holds a substring the message must contain; baseURL and stateDirectory are checked
    // only when error is null. The accepted cases show the normalising: a trailing slash is
    // dropped from StateDirectory, an empty CAFile means none, and a host or path prefix is
    // allowed as long as the path ends exactly in /app/6.0. A comma splits a value into two items,
    // which is refused.
    const struct {
        const char *name;
        QByteArray content;
        const char *error; // none: valid
        const char *baseURL;
        const char *stateDirectory;
    } cases[] = {
        {"everything given", "[Service]\nBaseURL=http://127.0.0.1:8080/app/6.0\nCAFile=" + caFile.toUtf8() + "\n[Daemon]\nStateDirectory=/tmp/kc/state/\n",
         nullptr, "http://127.0.0.1:8080/app/6.0", "/tmp/kc/state"},
        {"prefix before the service path", "[Service]\nBaseURL=https://example.org/kovra/app/6.0\n", nullptr, "https://example.org/kovra/app/6.0",
         "/var/lib/com.fendrel.kovra.connect"},
        {"empty CA file means none", "[Service]\nCAFile=\n", nullptr, "https://accounts.kovra.invalid/app/6.0", "/var/lib/com.fendrel.kovra.connect"},
        {"other scheme", "[Service]\nBaseURL=ftp://example.org/app/6.0\n", "[Service] BaseURL \"ftp://example.org/app/6.0\" is not an http or https URL", nullptr, nullptr},
        {"wrong path", "[Service]\nBaseURL=https://example.org/app/5.0\n", "whose path ends in /app/6.0", nullptr, nullptr},
        {"trailing slash", "[Service]\nBaseURL=https://example.org/app/6.0/\n", "whose path ends in /app/6.0", nullptr, nullptr},
        {"no host", "[Service]\nBaseURL=https:///app/6.0\n", "is not an http or https URL", nullptr, nullptr},
        {"credentials in the URL", "[Service]\nBaseURL=https://user:pw@example.org/app/6.0\n", "is not an http or https URL", nullptr, nullptr},
        {"query", "[Service]\nBaseURL=https://example.org/app/6.0?x=1\n", "is not an http or https URL", nullptr, nullptr},
        {"not a URL", "[Service]\nBaseURL=not a url\n", "is not an http or https URL", nullptr, nullptr},
        {"two values", "[Service]\nBaseURL=https://a.example/app/6.0, https://b.example/app/6.0\n", "[Service] BaseURL must be a single value", nullptr, nullptr},
        {"missing CA file", "[Service]\nCAFile=/nonexistent/ca.pem\n", "[Service] CAFile \"/nonexistent/ca.pem\" is not the absolute path of a readable file", nullptr, nullptr},
        {"CA file is a folder", "[Service]\nCAFile=" + dir.path().toUtf8() + "\n", "is not the absolute path of a readable file", nullptr, nullptr},
        {"relative CA file", "[Service]\nCAFile=ca.pem\n", "is not the absolute path of a readable file", nullptr, nullptr},
        {"relative state folder", "[Daemon]\nStateDirectory=state\n", "[Daemon] StateDirectory \"state\" is not an absolute path", nullptr, nullptr},
        {"empty state folder", "[Daemon]\nStateDirectory=\n", "[Daemon] StateDirectory \"\" is not an absolute path", nullptr, nullptr},
    };
    // All cases rewrite the same daemon.conf, and error and warnings are declared fresh each time,
    // so one case's message cannot satisfy another's check.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("daemon.conf"));
        ASSERT_TRUE(KCTestFiles::writeAll(path, c.content));
        QString error;
        QStringList warnings;
        const auto configuration = KCMachineConfiguration::load(path, true, &error, &warnings);
        if (c.error) {
            ASSERT_FALSE(configuration);
            // The path prefix is checked separately, so each case lists only the part that is
            // specific to it.
            EXPECT_TRUE(error.startsWith(QStringLiteral("Configuration file %1: ").arg(path))) << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        } else {
            ASSERT_TRUE(configuration) << error.toStdString();
            EXPECT_EQ(configuration->baseURL().toString(), QString::fromUtf8(c.baseURL));
            EXPECT_EQ(configuration->stateDirectory(), QString::fromUtf8(c.stateDirectory));
        }
        // Every key in these files is known, so no case, valid or not, may produce a warning.
        EXPECT_TRUE(warnings.isEmpty());
    }
}

// Keys are compared case-sensitively: BaseUrl is not BaseURL, so it is named in a warning and
// skipped, and load still succeeds.
TEST(KCMachineConfiguration, UnknownKeysAreNamedButDoNotStopTheDaemon)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("daemon.conf"));
    ASSERT_TRUE(KCTestFiles::writeAll(path, "[Service]\nBaseUrl=https://typo.example/app/6.0\n"));
    QString error;
    QStringList warnings;
    ASSERT_TRUE(KCMachineConfiguration::load(path, true, &error, &warnings));
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Configuration file %1: unknown setting [Service] BaseUrl ignored").arg(path)});
}

// The [Application] section supplies help and sign-in settings. By default there is a help base
// and no Google client ID. When values are given, the help base gains a trailing slash, and the
// authorization URL keeps its default when only the token URL is set.
TEST(KCMachineConfiguration, TheApplicationsPagesAndGoogleClientComeFromTheirOwnSection)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("daemon.conf"));
    QString error;
    QStringList warnings;

    const auto defaults = KCMachineConfiguration::load(QDir(dir.path()).filePath(QStringLiteral("absent.conf")), false, &error, &warnings);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->application().helpBase.toString(), QStringLiteral("https://www.kovra.invalid/help/"));
    EXPECT_TRUE(defaults->application().googleClientID.isEmpty()) << "no Google sign-in until a client is configured";
    EXPECT_EQ(defaults->serviceOrigin().toString(), QStringLiteral("https://accounts.kovra.invalid"));

    ASSERT_TRUE(KCTestFiles::writeAll(path, "[Service]\nBaseURL=http://127.0.0.1:8080/app/6.0\n"
                                            "[Application]\nUserGuideURL=https://example.org/guide\nHelpBaseURL=https://example.org/help\n"
                                            "SupportEmail=help@example.org\nGoogleClientID=1234.apps\n"
                                            "GoogleTokenURL=http://127.0.0.1:9000/token\n"));
    const auto given = KCMachineConfiguration::load(path, true, &error, &warnings);
    ASSERT_TRUE(given) << error.toStdString();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(given->application().userGuide.toString(), QStringLiteral("https://example.org/guide"));
    EXPECT_EQ(given->application().helpBase.toString(), QStringLiteral("https://example.org/help/")) << "a topic's name is appended";
    EXPECT_EQ(given->application().supportEmail, QStringLiteral("help@example.org"));
    EXPECT_EQ(given->application().googleClientID, QStringLiteral("1234.apps"));
    EXPECT_EQ(given->application().googleToken.toString(), QStringLiteral("http://127.0.0.1:9000/token"));
    EXPECT_EQ(given->application().googleAuthorization.toString(), QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    EXPECT_EQ(given->serviceOrigin().toString(), QStringLiteral("http://127.0.0.1:8080"));

    // Application URLs must also be http or https. SupportEmail must look like an address and,
    // like every value, must be a single list item.
    const struct {
        const char *content;
        const char *error;
    } refused[] = {
        {"[Application]\nUserGuideURL=javascript:alert(1)\n", "[Application] UserGuideURL \"javascript:alert(1)\" is not an http or https URL"},
        {"[Application]\nManageAccountURL=file:///etc/passwd\n", "is not an http or https URL"},
        {"[Application]\nSupportEmail=not an address\n", "[Application] SupportEmail \"not an address\" is not an e-mail address"},
        {"[Application]\nSupportEmail=a@b, c@d\n", "must be a single value"},
    };
    // Each refused file replaces daemon.conf with only its one bad key, so the failure can come
    // from that key alone.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.content);
        ASSERT_TRUE(KCTestFiles::writeAll(path, c.content));
        EXPECT_FALSE(KCMachineConfiguration::load(path, true, &error, &warnings));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}
