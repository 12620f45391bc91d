/*
 * Thin POSIX wrappers that read small files whole and list folders, reporting errno in the result
 * instead of failing loudly, plus a helper that places an absolute path under a test root.
 * firstLine is built on read, and the power-supply code combines list with firstLine.
 */
#include "KCSystemFiles.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace KCSystemFiles {

Contents read(const QString &path, qsizetype maxBytes)
{
    Contents contents;
    // O_CLOEXEC keeps the descriptor from leaking into child processes started while the file is
    // open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        contents.error = errno;
        return contents;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            contents.error = errno;
            break;
        }
        if (n == 0)
            break;
        // The cap is checked before appending, so data never exceeds maxBytes. With maxBytes 4096
        // and a 5000-byte file, the first read of 4096 passes and the second read of 904 fails
        // with EFBIG.
        if (contents.data.size() + n > maxBytes) {
            contents.error = EFBIG;
            break;
        }
        contents.data.append(buffer, n);
    }
    ::close(fd);
    // Partial data is dropped on any error, so callers see either the whole file or nothing.
    if (contents.error != 0)
        contents.data.clear();
    return contents;
}

QString firstLine(const QString &path)
{
    // Files longer than 4096 bytes count as unreadable and give an empty string.
    const Contents contents = read(path, 4096);
    if (!contents.ok())
        return {};
    const qsizetype end = contents.data.indexOf('\n');
    // Without a newline, the whole content is the line. Trimming also strips a trailing "\r" or
    // spaces.
    return QString::fromUtf8(end < 0 ? contents.data : contents.data.left(end)).trimmed();
}

Listing list(const QString &folder)
{
    Listing listing;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        listing.error = errno;
        return listing;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            listing.names.append(name);
    }
    ::closedir(dir);
    // readdir returns entries in no set order, so the names are sorted to give callers a stable
    // result.
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

QString under(const QString &root, const QString &absolutePath)
{
    // An empty root or "/" stands for the live system, so the path is returned unchanged.
    if (root.isEmpty() || root == QLatin1String("/"))
        return absolutePath;
    QString base = root;
    // Trailing slashes are dropped so that "/tmp/root/" and "/etc/x" join to "/tmp/root/etc/x"
    // without a double slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + absolutePath;
}

} // namespace KCSystemFiles
