// No key ever shows on screen: every localisation key the application's sources and forms name
// has an English text. The sources are read as text: keys passed to qtTrId, QT_TRID_NOOP,
// KCAccountErrors::localized and serviceError, and the ids of the forms' texts.

#include "KCTestUtils.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Key -> its English text, from a translation file.
QHash<QString, QString> readTexts(const QString &path)
{
    QHash<QString, QString> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    QString id;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("message"))
            id = xml.attributes().value(QLatin1String("id")).toString();
        else if (xml.isStartElement() && xml.name() == QLatin1String("translation") && !id.isEmpty())
            texts.insert(id, xml.readElementText());
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return texts;
}

struct Use {
    QString key;
    QString where;
};

// The keys a folder's sources and forms use.
QList<Use> keysUsedUnder(const QString &folder)
{
    static const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral(R"re(\bqtTrId\(\s*"([^"]+)")re")),
        QRegularExpression(QStringLiteral(R"re(\bQT_TRID_NOOP\(\s*"([^"]+)")re")),
        QRegularExpression(QStringLiteral(R"re(\blocalized\(\s*"([^"]+)")re")),
        QRegularExpression(QStringLiteral(R"re(\bserviceError\([^,()]*,\s*"([^"]+)")re")),
        QRegularExpression(QStringLiteral(R"re(<string\s+id="([^"]+)")re")),
    };
    QList<Use> uses;
    QDirIterator files(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromUtf8(file.readAll());
        // Comments name keys as examples.
        if (!path.endsWith(QLatin1String(".ui")))
            text.remove(QRegularExpression(QStringLiteral("//[^\n]*")));
        for (const QRegularExpression &pattern : patterns) {
            auto matches = pattern.globalMatch(text);
            while (matches.hasNext())
                uses.append({matches.next().captured(1), path});
        }
    }
    return uses;
}

} // namespace

TEST(KCTranslationKeys, EveryKeyTheApplicationUsesHasAnEnglishText)
{
    const QString source = KCTest::sourceDir();
    const QHash<QString, QString> application = readTexts(source + QStringLiteral("/app/translations/kovra-connect_en.ts"));
    const QHash<QString, QString> framework = readTexts(source + QStringLiteral("/framework/translations/fendrelkit_en.ts"));
    ASSERT_FALSE(application.isEmpty());
    ASSERT_FALSE(framework.isEmpty());

    // The application installs both files; FendrelKit only its own.
    QSet<QString> seen;
    for (const QString &folder : {QStringLiteral("app"), QStringLiteral("cli"), QStringLiteral("framework")}) {
        const bool frameworkOnly = folder == QLatin1String("framework");
        for (const Use &use : keysUsedUnder(source + QLatin1Char('/') + folder)) {
            const QString text = frameworkOnly ? framework.value(use.key) : application.value(use.key, framework.value(use.key));
            EXPECT_FALSE(text.trimmed().isEmpty()) << use.key.toStdString() << " (" << use.where.toStdString() << ") has no English text";
            EXPECT_NE(text, use.key) << use.key.toStdString() << " would show as itself";
            seen.insert(use.key);
        }
    }
    // Keys of the tray, the account client and FendrelKit: the scan found the sources.
    for (const char *key : {"MENU_STATUS_SUCCESS", "ERROR_UNKNOWN", "WG_BACK", "SUPPORT_WINDOW_TITLE"})
        EXPECT_TRUE(seen.contains(QString::fromLatin1(key))) << key << " was not found under " << source.toStdString();
}

TEST(KCTranslationKeys, TextsWithPlaceholdersKeepThem)
{
    const QHash<QString, QString> application = readTexts(KCTest::sourceDir() + QStringLiteral("/app/translations/kovra-connect_en.ts"));
    // Keys whose text is filled in with arg(): a text without its placeholders would drop the value.
    const struct {
        const char *key;
        int placeholders;
    } expected[] = {{"MENU_SIGNED_IN_AS", 1}, {"MENU_REACHABLE_AT", 1}, {"ABOUT_VERSION", 1}, {"APP_REPLACED_MESSAGE", 1},
                    {"SUPPORT_MAIL_BODY", 3}, {"SUPPORT_ERROR_MAIL_CLIENT", 2}, {"SUPPORT_ERROR_REPORT", 1},
                    {"STR_PASSWORD_NOT_REMEMBERED_TEXT", 2}};
    for (const auto &entry : expected) {
        const QString text = application.value(QString::fromLatin1(entry.key));
        for (int n = 1; n <= entry.placeholders; ++n)
            EXPECT_TRUE(text.contains(QStringLiteral("%%1").arg(n))) << entry.key << " lacks %" << n;
    }
}
