/*
 * Detects that the executable this process was started from has been replaced, moved or removed,
 * by remembering the device and inode of the file at its path and comparing them again later.
 * Comparisons are triggered two ways: by inotify events on the file and its folder, read through a
 * QSocketNotifier, and by the application becoming active. Both paths end in check. The first
 * difference found stops all watching, runs appMovementHandler once and, unless that answers
 * false, emits moved. If the file cannot be stat'ed at construction, nothing is watched and check
 * never reports.
 */
#include "BundleMoveWatcher.h"

#include "KCAppLog.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

BundleMoveWatcher::BundleMoveWatcher(const QString &executablePath, QObject *parent)
    : QObject(parent)
    , _originalAppURL(executablePath)
{
    const QString name = QStringLiteral("Kovra Connect");
    alertMessageText = qtTrId("APP_REPLACED_MESSAGE").arg(name);
    alertInformativeText = qtTrId("APP_REPLACED_INFORMATIVE");
    alertRelaunchButtonText = qtTrId("APP_RELAUNCH_BUTTON");

    struct stat info {};
    const QByteArray path = QFile::encodeName(executablePath);
    // Without the starting identity there is nothing to compare; _inode stays 0, which check
    // treats as not watching.
    if (::stat(path.constData(), &info) != 0) {
        KC_APP_LOG(QStringLiteral("Cannot watch %1: it is not there").arg(executablePath));
        return;
    }
    _device = info.st_dev;
    _inode = info.st_ino;
    // If inotify fails, the device and inode are still kept, so the check on activation alone can
    // notice a change.
    fileDescriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fileDescriptor < 0) {
        KC_APP_LOG(QStringLiteral("Cannot watch %1 (inotify); checking it when the application becomes active").arg(executablePath));
    } else {
        // The file itself: removed, renamed or its last link dropped (replaced by a rename over it).
        ::inotify_add_watch(fileDescriptor, path.constData(), IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
        // Its folder: a new file moved or written in its place.
        const QByteArray folder = QFile::encodeName(QFileInfo(executablePath).absolutePath());
        ::inotify_add_watch(fileDescriptor, folder.constData(), IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ONLYDIR);
        _notifier = new QSocketNotifier(fileDescriptor, QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, &BundleMoveWatcher::readEvents);
    }
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                check();
        });
    }
}

BundleMoveWatcher::~BundleMoveWatcher()
{
    stopWatching();
}

bool BundleMoveWatcher::hasMoved() const
{
    struct stat info {};
    // A path that no longer exists counts as moved; so does a new file renamed over it, whose
    // inode differs, for example 1201 against a remembered 1187.
    if (::stat(QFile::encodeName(_originalAppURL).constData(), &info) != 0)
        return true;
    return info.st_dev != _device || info.st_ino != _inode;
}

void BundleMoveWatcher::check()
{
    // _inode 0 means never watched or already stopped, which is what limits the report to at most
    // once.
    if (_inode != 0 && hasMoved())
        handleMove();
}

void BundleMoveWatcher::readEvents()
{
    alignas(struct inotify_event) char buffer[4096];
    // Only whether something happened matters; the file itself is compared afterwards.
    while (::read(fileDescriptor, buffer, sizeof buffer) > 0) {
    }
    check();
}

void BundleMoveWatcher::stopWatching()
{
    if (_notifier) {
        // Disabled before the deferred deletion so no further activation reaches readEvents in the
        // meantime.
        _notifier->setEnabled(false);
        _notifier->deleteLater();
        _notifier = nullptr;
    }
    if (fileDescriptor >= 0)
        ::close(fileDescriptor);
    fileDescriptor = -1;
    // Zeroing the inode makes every later check a no-op.
    _inode = 0;
    // Drops the connection to applicationStateChanged made in the constructor.
    if (QCoreApplication::instance())
        disconnect(QCoreApplication::instance(), nullptr, this, nullptr);
}

void BundleMoveWatcher::handleMove()
{
    // The handler is taken out first so it cannot run twice, even if it calls check again.
    auto handler = std::exchange(appMovementHandler, nullptr);
    stopWatching();
    KC_APP_LOG(QStringLiteral("The application's executable %1 was replaced or removed while running").arg(_originalAppURL));
    // A handler answering false suppresses moved; with no handler set, moved is always emitted.
    if (handler && !handler(this))
        return;
    Q_EMIT moved();
}
