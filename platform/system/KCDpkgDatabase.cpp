/*
 * Answers whether some dpkg file list under the root names a path. ownsPath reads every *.list
 * file, skips files that never mention the path's file name, and then compares candidate lines by
 * their text or by the file they lead to.
 */
#include "KCDpkgDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Both paths must exist: if either stat fails, the answer is false. stat follows symbolic links,
// so a link and its target compare equal by device and inode.
bool sameFile(const QString &first, const QString &second)
{
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0 && ::stat(QFile::encodeName(second).constData(), &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

KCDpkgDatabase::KCDpkgDatabase(QString root)
    : _root(std::move(root))
{
}

// Joins the root and the path, and cleanPath folds the doubled slash: root "/" with "/etc/x" gives
// "/etc/x".
QString KCDpkgDatabase::onDisk(const QString &path) const
{
    return QDir::cleanPath(_root + QLatin1Char('/') + path);
}

bool KCDpkgDatabase::ownsPath(const QString &path) const
{
    const QByteArray wanted = QFile::encodeName(QDir::cleanPath(path));
    // Only lines naming a file of the same name can lead to it.
    const QByteArray sameName = '/' + QFile::encodeName(QFileInfo(path).fileName());
    const QDir lists(onDisk(QStringLiteral("/var/lib/dpkg/info")));
    for (const QString &name : lists.entryList({QStringLiteral("*.list")}, QDir::Files)) {
        QFile list(lists.filePath(name));
        // A list that cannot be opened is skipped rather than ending the search.
        if (!list.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = list.readAll();
        // A quick substring test spares splitting lists that cannot contain a match.
        if (!content.contains(sameName))
            continue;
        for (const QByteArray &line : content.split('\n')) {
            if (!line.endsWith(sameName))
                continue;
            if (line == wanted || sameFile(onDisk(QFile::decodeName(line)), onDisk(path)))
                return true;
        }
    }
    return false;
}
