#pragma once

#include <QObject>
#include <QString>

#include <sys/types.h>

#include <functional>

class QSocketNotifier;

// Notices the application's own executable being replaced, moved or removed while it runs: on
// Linux that is the package manager upgrading or removing the application under it, which leaves
// this process running old code beside new files. Watched with inotify (the file itself, and its
// folder for a new file put in its place), and checked again whenever the application becomes
// active. Watches until the first change it sees, then never again in this process.
class BundleMoveWatcher final : public QObject {
    Q_OBJECT
public:
    // executablePath: the executable as it was started (/proc/self/exe at start).
    explicit BundleMoveWatcher(const QString &executablePath, QObject *parent = nullptr);
    ~BundleMoveWatcher() override;

    // Called before the alert, when set: answering false shows no alert.
    std::function<bool(BundleMoveWatcher *)> appMovementHandler;

    bool isWatching() const { return fileDescriptor >= 0; }
    // The executable's path, where a new version now lies (if any).
    QString originalAppURL() const { return _originalAppURL; }
    // Whether the file at the path is no longer the one that was started.
    bool hasMoved() const;
    // Compares again (the application became active).
    void check();

    QString alertMessageText;
    QString alertInformativeText;
    QString alertRelaunchButtonText;

Q_SIGNALS:
    // The executable changed under us: show the relaunch alert (once).
    void moved();

private:
    void readEvents();
    void stopWatching();
    void handleMove();

    QString _originalAppURL;
    dev_t _device = 0;
    ino_t _inode = 0;
    int fileDescriptor = -1;
    QSocketNotifier *_notifier = nullptr;
};
