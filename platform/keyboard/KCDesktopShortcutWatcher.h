#pragma once

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QStringList>

// Watches the files a desktop keeps its shortcuts in and says when any of them may have changed:
// written in place, replaced by another file renamed over it (as dconf and KDE's configuration
// write), removed, or made where there was none. After every change it watches the files afresh,
// so a replaced file is watched as the new file it now is, and a file that does not exist yet is
// noticed through its folder (or the nearest folder above it that exists) when it appears.
class KCDesktopShortcutWatcher final : public QObject {
    Q_OBJECT
public:
    explicit KCDesktopShortcutWatcher(const QStringList &files, QObject *parent = nullptr);

    QStringList files() const { return m_files; }

Q_SIGNALS:
    // Once for the events that arrive together; a write in several steps may give more than one.
    void changed();

private:
    struct FileStamp {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 statusChangedNs = 0;
        friend bool operator==(const FileStamp &, const FileStamp &) = default;
    };

    QList<FileStamp> stampFiles() const;
    QStringList foldersToWatch() const;
    void arm();
    void fileEvent();
    void folderEvent();
    void queueCheck();
    void check();

    QStringList m_files;
    QFileSystemWatcher m_watcher;
    QList<FileStamp> m_stamps;
    bool m_checkQueued = false;
    bool m_fileEvent = false;
};
