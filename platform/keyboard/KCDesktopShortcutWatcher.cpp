#include "KCDesktopShortcutWatcher.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <utility>

namespace {

// The folder that holds the path, or the nearest folder above it that exists: a folder made
// later shows up there first.
QString nearestExistingFolder(const QString &file)
{
    QString folder = QFileInfo(file).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}

} // namespace

KCDesktopShortcutWatcher::KCDesktopShortcutWatcher(const QStringList &files, QObject *parent)
    : QObject(parent)
    , m_files(files)
{
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &KCDesktopShortcutWatcher::fileEvent);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &KCDesktopShortcutWatcher::folderEvent);
    arm();
}

QList<KCDesktopShortcutWatcher::FileStamp> KCDesktopShortcutWatcher::stampFiles() const
{
    QList<FileStamp> stamps;
    for (const QString &file : m_files) {
        FileStamp stamp;
        struct stat status {};
        if (::stat(QFile::encodeName(file).constData(), &status) == 0) {
            stamp.exists = true;
            stamp.device = status.st_dev;
            stamp.inode = status.st_ino;
            stamp.size = status.st_size;
            stamp.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
            stamp.statusChangedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
        }
        stamps.append(stamp);
    }
    return stamps;
}

QStringList KCDesktopShortcutWatcher::foldersToWatch() const
{
    QStringList folders;
    for (const QString &file : m_files) {
        const QString folder = nearestExistingFolder(file);
        if (!folder.isEmpty() && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

// A watch on a file follows the file it was placed on, which after a rename over the path is
// no longer the file at that path; so the files are always watched again from their paths. The
// stamps are taken after the watches are placed: a change after them is seen by a watch.
void KCDesktopShortcutWatcher::arm()
{
    if (const QStringList watchedFiles = m_watcher.files(); !watchedFiles.isEmpty())
        m_watcher.removePaths(watchedFiles);
    const QStringList folders = foldersToWatch();
    for (const QString &folder : m_watcher.directories()) {
        if (!folders.contains(folder))
            m_watcher.removePath(folder);
    }
    for (const QString &folder : folders) {
        if (!m_watcher.directories().contains(folder))
            m_watcher.addPath(folder);
    }
    for (const QString &file : m_files) {
        if (QFileInfo::exists(file))
            m_watcher.addPath(file);
    }
    m_stamps = stampFiles();
}

void KCDesktopShortcutWatcher::fileEvent()
{
    m_fileEvent = true;
    queueCheck();
}

void KCDesktopShortcutWatcher::folderEvent()
{
    queueCheck();
}

// The events of one change arrive together (a rename gives the folder's event and the old file's
// event); they are looked at once, after the watcher has handed them all over.
void KCDesktopShortcutWatcher::queueCheck()
{
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(this, &KCDesktopShortcutWatcher::check, Qt::QueuedConnection);
}

// A folder also changes for its other files (the configuration folder does all the time); only
// a change to one of the watched files, or to the folders the watch needs, counts.
void KCDesktopShortcutWatcher::check()
{
    m_checkQueued = false;
    const bool fileEvent = std::exchange(m_fileEvent, false);
    const bool filesChanged = fileEvent || stampFiles() != m_stamps;
    QStringList wanted = foldersToWatch();
    QStringList watched = m_watcher.directories();
    wanted.sort();
    watched.sort();
    if (!filesChanged && wanted == watched)
        return;
    arm();
    if (filesChanged)
        Q_EMIT changed();
}
