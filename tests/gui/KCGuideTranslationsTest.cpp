// Every translation key the guide's pages, the Enable Screen Sharing window and Preferences use
// has an English text, so no key ever shows on screen.

#include "KCTestUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

TEST(GuideTranslations, EveryKeyOfTheWindowsHasAText)
{
    const QDir folder(QDir(KCTest::sourceDir()).filePath(QStringLiteral("app/ui")));
    // Keys in forms (<string id="KEY">) and in code (qtTrId("KEY"), tables of keys, tab identifiers).
    static const QRegularExpression key(QStringLiteral(R"re("((?:STR|MENU|WG|PREFS|SCREEN|REMOTE)_[A-Z0-9_]+)")re"));
    QSet<QString> keys;
    const QStringList files = folder.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = key.globalMatch(text); it.hasNext();)
            keys.insert(it.next().captured(1));
    }
    EXPECT_GT(keys.size(), 60);
    for (const QString &k : std::as_const(keys)) {
        const QByteArray id = k.toUtf8();
        const QString translated = qtTrId(id.constData());
        EXPECT_NE(translated, k) << "no text for " << id.constData();
        EXPECT_FALSE(translated.isEmpty()) << id.constData();
    }
}
