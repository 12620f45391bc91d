/*
 * Reads and replaces small private state files and keeps their folders owner-only. write puts the
 * data in a uniquely named sibling file, flushes it, renames it over the target and flushes the
 * folder, so the target holds either the old or the new contents in full. read takes a bounded
 * number of bytes from a regular file. ensurePrivateDirectory and securePrivateDirectory create or
 * tighten a folder owned by the current user. moveAside and removeStaleTemporaries clear away
 * damaged files and the leftovers of interrupted writes.
 */
#include "KCAtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KCAtomicFile {
namespace {

// Shared by write and removeStaleTemporaries; a temporary is the target's file name, this infix
// and six more characters.
const char TemporaryInfix[] = ".tmp-";

// Formats like "Cannot write <path>: <system message>" from the error number passed in, since
// errno may have changed by then.
QString errnoText(const QString &what, const QString &path, int error)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

// write may take fewer bytes than asked; the loop goes on from where it stopped until all bytes
// are written or a real error occurs.
bool writeAll(int fd, const QByteArray &data)
{
    const char *cursor = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        cursor += written;
        left -= written;
    }
    return true;
}

// The rename is only durable once the folder's entry is on disk too.
bool syncDirectory(const QString &directory, QString *error)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = errnoText(QStringLiteral("Cannot open folder"), directory, errno);
        return false;
    }
    // EINVAL, returned where a folder cannot be flushed, is taken as success.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    // Saved before close, which may overwrite errno.
    const int savedErrno = errno;
    ::close(fd);
    if (!ok)
        *error = errnoText(QStringLiteral("Cannot flush folder"), directory, savedErrno);
    return ok;
}

} // namespace

bool write(const QString &path, const QByteArray &data, QString *error)
{
    const QString directory = QFileInfo(path).absolutePath();
    // The temporary lives beside the target so the rename stays within one file system.
    QByteArray temporary = QFile::encodeName(path) + TemporaryInfix + "XXXXXX";
    // mkostemp creates the file 0600 and never reuses an existing name.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errnoText(QStringLiteral("Cannot create a temporary file for"), path, errno);
        return false;
    }
    // errno is captured first because close and unlink can change it, and the partly written
    // temporary is removed.
    auto fail = [&](const QString &what) {
        const int savedErrno = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        *error = errnoText(what, path, savedErrno);
        return false;
    };
    // Sets owner read and write only, whatever mode the file was created with.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return fail(QStringLiteral("Cannot restrict the permissions of"));
    if (!writeAll(fd, data))
        return fail(QStringLiteral("Cannot write"));
    // The contents reach disk before the rename, so the target never names partly stored data.
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("Cannot flush"));
    if (::close(fd) != 0) {
        const int savedErrno = errno;
        ::unlink(temporary.constData());
        *error = errnoText(QStringLiteral("Cannot close"), path, savedErrno);
        return false;
    }
    // rename replaces the target in one step; on failure the target is left as it was.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int savedErrno = errno;
        ::unlink(temporary.constData());
        *error = errnoText(QStringLiteral("Cannot replace"), path, savedErrno);
        return false;
    }
    // A failure here is reported even though the target already holds the new data.
    return syncDirectory(directory, error);
}

ReadStatus read(const QString &path, qint64 maxSize, QByteArray *data, QString *error)
{
    data->clear();
    // O_NOFOLLOW makes a symbolic link at path fail to open rather than be followed, and that is
    // reported as Failed, not Missing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return ReadStatus::Missing;
        *error = errnoText(QStringLiteral("Cannot open"), path, errno);
        return ReadStatus::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        ::close(fd);
        return ReadStatus::Failed;
    }
    if (st.st_size > maxSize) {
        ::close(fd);
        return ReadStatus::TooLarge;
    }
    // The file may grow while it is read; never take more than the cap plus one byte. The buffer
    // starts at the size the file has now: a small file must not cost a buffer of the cap's size.
    const qsizetype limit = qsizetype(maxSize) + 1;
    // With maxSize 1000 and a 10-byte file the buffer starts at 11 bytes, and a read returning 0
    // after 10 bytes ends the loop; if the file grew, the buffer doubles to 22, 44 and so on,
    // never past 1001.
    data->resize(std::min(limit, qsizetype(st.st_size) + 1));
    qsizetype total = 0;
    for (;;) {
        if (total == data->size()) {
            // A full buffer at the limit already holds one byte past the cap, so reading stops
            // there.
            if (total == limit)
                break;
            data->resize(std::min(limit, total * 2));
        }
        const ssize_t got = ::read(fd, data->data() + total, size_t(data->size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *error = errnoText(QStringLiteral("Cannot read"), path, errno);
            ::close(fd);
            data->clear();
            return ReadStatus::Failed;
        }
        if (got == 0)
            break;
        total += got;
    }
    ::close(fd);
    // Only the extra byte can make total exceed maxSize, which shows the file grew past the cap
    // while being read.
    if (total > maxSize) {
        data->clear();
        return ReadStatus::TooLarge;
    }
    data->resize(total);
    // Gives back the spare capacity left by the doubling.
    data->squeeze();
    return ReadStatus::Ok;
}

bool securePrivateDirectory(const QString &path, QString *error)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    // lstat reports a link as a link instead of describing its target.
    if (::lstat(encoded.constData(), &st) != 0) {
        // A missing folder has nothing to tighten and is not an error.
        if (errno == ENOENT)
            return true;
        *error = errnoText(QStringLiteral("Cannot examine folder"), path, errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *error = QStringLiteral("%1 is a symbolic link; name the folder itself").arg(path);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(path);
        return false;
    }
    // Opened without following a link, so what is checked is what gets tightened even if the
    // name was swapped since.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errnoText(QStringLiteral("Cannot open folder"), path, errno);
        return false;
    }
    bool ok = true;
    // Checks the opened folder again, since the name may no longer lead to what lstat saw.
    if (::fstat(fd, &st) != 0) {
        *error = errnoText(QStringLiteral("Cannot examine folder"), path, errno);
        ok = false;
    } else if (st.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 belongs to user %2, not to user %3").arg(path).arg(st.st_uid).arg(::geteuid());
        ok = false;
    } else if ((st.st_mode & 07777) != S_IRWXU && ::fchmod(fd, S_IRWXU) != 0) {
        *error = errnoText(QStringLiteral("Cannot restrict the permissions of folder"), path, errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool ensurePrivateDirectory(const QString &path, QString *error)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    // Only a missing folder is created; any other lstat failure falls through to
    // securePrivateDirectory, which reports it.
    if (::lstat(encoded.constData(), &st) != 0 && errno == ENOENT) {
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent)) {
            *error = QStringLiteral("Cannot create folder %1").arg(parent);
            return false;
        }
        // EEXIST is accepted, since the folder may have been made between the lstat and the mkdir.
        if (::mkdir(encoded.constData(), S_IRWXU) != 0 && errno != EEXIST) {
            *error = errnoText(QStringLiteral("Cannot create folder"), path, errno);
            return false;
        }
    }
    // Also corrects what the process's umask took away from a folder just made.
    return securePrivateDirectory(path, error);
}

QString damagedName(const QString &path)
{
    // Appends ".damaged-" and the current UTC time to the second.
    return path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString moveAside(const QString &path, QString *error)
{
    const QString base = damagedName(path);
    const QByteArray from = QFile::encodeName(path);
    // Tries the base name, then base-1 up to base-999, so moves within the same second get
    // distinct names.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString target = attempt == 0 ? base : QStringLiteral("%1-%2").arg(base).arg(attempt);
        const QByteArray to = QFile::encodeName(target);
        // A hard link never replaces an existing name, unlike rename.
        if (::link(from.constData(), to.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            *error = errnoText(QStringLiteral("Cannot move aside"), path, errno);
            return {};
        }
        // When the original cannot be removed, the new link is removed again so only the original
        // name remains.
        if (::unlink(from.constData()) != 0) {
            *error = errnoText(QStringLiteral("Cannot move aside"), path, errno);
            ::unlink(to.constData());
            return {};
        }
        QString syncError;
        // A flush failure is ignored, since the file has already moved.
        syncDirectory(QFileInfo(path).absolutePath(), &syncError);
        return target;
    }
    *error = QStringLiteral("Cannot move aside %1: too many damaged copies").arg(path);
    return {};
}

// Deletes the leftovers of writes to path that stopped before their rename; an unreadable folder
// and failed unlinks are ignored.
void removeStaleTemporaries(const QString &path)
{
    const QFileInfo info(path);
    const QByteArray prefix = QFile::encodeName(info.fileName()) + TemporaryInfix;
    const QByteArray directory = QFile::encodeName(info.absolutePath());
    DIR *dir = ::opendir(directory.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    // Only names of exactly the prefix plus six characters match, so other files that share the
    // prefix are kept.
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // mkostemp's suffix is six characters.
        if (name.startsWith(prefix) && name.size() == prefix.size() + 6)
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace KCAtomicFile
