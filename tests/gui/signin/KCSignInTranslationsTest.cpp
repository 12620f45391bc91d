// Every localisation key the sign-in code and its forms use has an English text, so no key ever
// reaches the screen.

#include "KCTestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

// Scans only the top level of app/signin, since the iterator has no Subdirectories flag. Each
// match has exactly one filled group: a qtTrId call in code, a string id in a .ui form, or a
// returned STR_ or ERROR_ key.
TEST(SignInTranslations, EveryKeyUsedHasAText)
{
    const QDir folder(QDir(KCTest::sourceDir()).filePath(QStringLiteral("app/signin")));
    ASSERT_TRUE(folder.exists());
    static const QRegularExpression used(QStringLiteral(R"~~(qtTrId\("([A-Z0-9_]+)"\)|<string id="([A-Z0-9_]+)"|return "((?:STR|ERROR)_[A-Z0-9_]+)")~~"));
    QStringList keys;
    QDirIterator files(folder.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.ui")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = used.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            for (int group = 1; group <= 3; ++group) {
                if (!found.captured(group).isEmpty())
                    keys.append(found.captured(group));
            }
        }
    }
    // A key used in several places is checked once.
    keys.removeDuplicates();
    // More than 40 keys guards against a pattern that silently matches nothing, which would make
    // the loop below check nothing.
    EXPECT_GT(keys.size(), 40) << "the search found the keys";
    for (const QString &key : std::as_const(keys)) {
        // qtTrId returns the id itself when no text is loaded for it, so equality with the key
        // means the key would reach the screen.
        const QString text = qtTrId(key.toLatin1().constData());
        EXPECT_NE(text, key) << key.toStdString() << " has no text";
        EXPECT_FALSE(text.isEmpty()) << key.toStdString();
    }
}
