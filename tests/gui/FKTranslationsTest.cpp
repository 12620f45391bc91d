/*
 * Checks the framework's translation keys against its English catalogue by reading source and form
 * files rather than running code. keysUsed collects each qtTrId literal from .cpp and .h files and
 * each string id from .ui files, keeping one file per key for the failure message. englishTexts
 * reads the .ts XML into a map from key to trimmed translation. The tests require a non-empty
 * English text for every key in use, id-based translation in every form with an id on every
 * translatable text, and three built-in keys that resolve at run time.
 */
#include "KCTestUtils.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Every key FendrelKit looks up: qtTrId("KEY") in its code and <string id="KEY"> in its forms.
QMap<QString, QString> keysUsed(const QString &folder)
{
    // Only a double-quoted literal given directly as qtTrId's first argument is captured; keys
    // passed through variables are not seen.
    static const QRegularExpression codeKey(QStringLiteral(R"(qtTrId\(\s*"([^"]+)\")"));
    // The whitespace before id stops attributes whose names merely end in id from matching.
    static const QRegularExpression formKey(QStringLiteral(R"(<string[^>]*\sid="([^"]+)\")"));
    QMap<QString, QString> keys; // key -> a file that uses it
    QDirIterator files(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // A .ui file is searched only with the form pattern, and every other file only with the
        // code pattern.
        const QRegularExpression &pattern = path.endsWith(QLatin1String(".ui")) ? formKey : codeKey;
        for (auto match = pattern.globalMatch(text); match.hasNext();)
            keys.insert(match.next().captured(1), path);
    }
    return keys;
}

// Key -> English text of a Qt Linguist file with id-based messages.
QMap<QString, QString> englishTexts(const QString &path)
{
    QMap<QString, QString> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    // id carries over from the latest message start element, so each translation is filed under
    // the message enclosing it; a message without an id attribute sets id to empty and its
    // translation is skipped.
    QString id;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("message"))
            id = xml.attributes().value(QLatin1String("id")).toString();
        else if (xml.name() == QLatin1String("translation") && !id.isEmpty())
            texts.insert(id, xml.readElementText().trimmed());
    }
    // A parse error stops the loop early and is reported here, along with whatever texts were read
    // before it.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return texts;
}

} // namespace

TEST(FKTranslations, EveryKeyInUseHasAnEnglishText)
{
    const QString framework = KCTest::sourceDir() + QStringLiteral("/framework");
    const QMap<QString, QString> used = keysUsed(framework);
    const QMap<QString, QString> english = englishTexts(framework + QStringLiteral("/translations/fendrelkit_en.ts"));
    // An empty scan, for example from a wrong folder, would let the loop below pass without
    // checking anything.
    ASSERT_FALSE(used.isEmpty()) << "the scan found no keys at all";
    for (auto key = used.cbegin(); key != used.cend(); ++key)
        EXPECT_FALSE(english.value(key.key()).isEmpty()) << key.key().toStdString() << " (" << key.value().toStdString() << ")";
}

TEST(FKTranslations, FormsNameEachTextByItsKey)
{
    QDirIterator forms(KCTest::sourceDir() + QStringLiteral("/framework"), {QStringLiteral("*.ui")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int checked = 0;
    while (forms.hasNext()) {
        const QString path = forms.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            if (xml.name() == QLatin1String("ui")) {
                // Without it uic looks the English text up instead of the key.
                EXPECT_EQ(attributes.value(QLatin1String("idbasedtr")), QLatin1String("true")) << path.toStdString();
            } else if (xml.name() == QLatin1String("string") && attributes.value(QLatin1String("notr")) != QLatin1String("true")) {
                const QString id = attributes.value(QLatin1String("id")).toString();
                const QString text = xml.readElementText();
                // Empty text needs no key, but any other text without an id fails.
                EXPECT_TRUE(text.isEmpty() || !id.isEmpty()) << path.toStdString() << ": \"" << text.toStdString() << "\" has no key";
            }
        }
        EXPECT_FALSE(xml.hasError()) << path.toStdString();
        ++checked;
    }
    // Fails when the scan found no forms at all.
    EXPECT_GT(checked, 0);
}

TEST(FKTranslations, TheBuiltInTextsAreInstalled)
{
    // qtTrId returns the key itself when nothing translates it, so these pass only if the
    // framework's translations are installed in the test process.
    for (const auto &[key, text] : {std::pair{"WG_BACK", "Back"}, std::pair{"WG_CONTINUE", "Continue"}, std::pair{"WG_DONE", "Done"}})
        EXPECT_EQ(qtTrId(key), QLatin1String(text));
}
