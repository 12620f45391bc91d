#include "KCAtomicFile.h"
#include "KCTestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ReadCase {
    const char *name;
    qsizetype size;
    qint64 cap;
    KCAtomicFile::ReadStatus status;
};

} // namespace

// Files around the cap read whole or not at all, and what is read holds only what the file
// held: the settings and credential files are read with a cap of megabytes, and each read once
// took a buffer of the cap's size.
TEST(KCAtomicFile, ReadsFilesUpToTheCapIntoBuffersOfTheirOwnSize)
{
    const ReadCase cases[] = {
        {"empty", 0, 100, KCAtomicFile::ReadStatus::Ok},
        {"small under a large cap", 300, 8 * 1024 * 1024, KCAtomicFile::ReadStatus::Ok},
        {"exactly the cap", 100, 100, KCAtomicFile::ReadStatus::Ok},
        {"one byte over the cap", 101, 100, KCAtomicFile::ReadStatus::TooLarge},
    };
    QTemporaryDir dir;
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir.path()).filePath(QString::fromLatin1(c.name));
        QByteArray content(c.size, '\0');
        for (qsizetype i = 0; i < c.size; ++i)
            content[i] = char('a' + i % 26);
        ASSERT_TRUE(KCTestFiles::writeAll(path, content));

        QByteArray data;
        QString error;
        ASSERT_EQ(KCAtomicFile::read(path, c.cap, &data, &error), c.status) << error.toStdString();
        if (c.status != KCAtomicFile::ReadStatus::Ok) {
            EXPECT_TRUE(data.isEmpty());
            continue;
        }
        EXPECT_EQ(data, content);
        EXPECT_LE(data.capacity(), content.size() + 64);
    }
}
