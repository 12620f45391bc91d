/*
 * Keeps one service's passwords in a credentials file inside a private folder. Each public request
 * is queued on a single-thread pool, where perform() runs it: it checks the folder, locks it,
 * checks the file, then lets KCFileKeychain do the read, write or delete. The result is posted
 * back to the object's thread as a queued call to the completion. Worker tasks only read m_service
 * and m_folder, which never change after construction. The destructor waits for queued work before
 * the members go away.
 */
#include "KCFileUserKeychain.h"

#include "KCAtomicFile.h"
#include "KCFileKeychain.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder open and locked for the life of the object; every user of the file takes the lock
// before reading it and keeps it until its change is written.
class FolderLock {
public:
    explicit FolderLock(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        // flock is retried when a signal interrupts it. The lock lasts until the descriptor is
        // closed in the destructor, so it covers everything that follows in its scope.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                break;
            }
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

KCUserKeychainResult fileFailure(const QString &message)
{
    return KCUserKeychainResult::failure(KCUserKeychainError::Other, message);
}

} // namespace

KCFileUserKeychain::KCFileUserKeychain(const QString &service, const QString &folder, QObject *parent)
    : KCUserKeychain(parent)
    , m_service(service)
    , m_folder(QDir(folder).absolutePath())
{
    // One request at a time, in the order they were made.
    m_worker.setMaxThreadCount(1);
}

KCFileUserKeychain::~KCFileUserKeychain()
{
    // Waiting here keeps any queued or running task from touching m_folder or m_service after they
    // are destroyed.
    m_worker.waitForDone();
}

QString KCFileUserKeychain::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("kovra-connect"));
}

QString KCFileUserKeychain::filePath() const
{
    return QDir(m_folder).filePath(QLatin1String(FileName));
}

QString KCFileUserKeychain::backendName() const
{
    QString path = filePath();
    const QString home = QDir::homePath();
    // The trailing slash in the test keeps a home of "/home/u" from shortening "/home/u2/x".
    if (path.startsWith(home + QLatin1Char('/')))
        path = QStringLiteral("~") + path.mid(home.size());
    return QStringLiteral("file ") + path;
}

void KCFileUserKeychain::readPassword(const QString &account, Completion done)
{
    start(Kind::Read, account, {}, std::move(done));
}

void KCFileUserKeychain::writePassword(const QString &account, const QString &password, Completion done)
{
    start(Kind::Write, account, password, std::move(done));
}

void KCFileUserKeychain::deletePassword(const QString &account, Completion done)
{
    start(Kind::Delete, account, {}, std::move(done));
}

void KCFileUserKeychain::start(Kind kind, const QString &account, const QString &password, Completion done)
{
    // Everything the task needs is captured by value, because it runs on the worker thread after
    // this call has returned.
    m_worker.start([this, kind, account, password, done = std::move(done)]() mutable {
        const KCUserKeychainResult result = perform(kind, account, password);
        // Using this as the context makes the completion run on the object's own thread through
        // its event loop, never on the worker.
        QMetaObject::invokeMethod(this, [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
    });
}

KCUserKeychainResult KCFileUserKeychain::perform(Kind kind, const QString &account, const QString &password) const
{
    QString error;
    struct stat st {};
    // lstat does not follow links, so a folder that is a symbolic link still counts as existing
    // and goes on to securePrivateDirectory.
    const bool folderExists = ::lstat(QFile::encodeName(m_folder).constData(), &st) == 0;
    // With no folder, a read answers NotFound and a delete succeeds with nothing to do. Only a
    // write goes on to create the folder.
    if (!folderExists && kind != Kind::Write) {
        // Nothing was ever stored.
        if (kind == Kind::Read)
            return KCUserKeychainResult::failure(KCUserKeychainError::NotFound);
        return KCUserKeychainResult::success();
    }
    const bool folderOk = kind == Kind::Write ? KCAtomicFile::ensurePrivateDirectory(m_folder, &error)
                                              : KCAtomicFile::securePrivateDirectory(m_folder, &error);
    if (!folderOk)
        return fileFailure(QStringLiteral("The folder of the credential file cannot be used: %1").arg(error));

    // The lock is taken before the file is examined and held until perform() returns, so the
    // checks and the store operation see the same file.
    const FolderLock lock(m_folder);
    if (lock.error() != 0)
        return fileFailure(QStringLiteral("Cannot lock the folder %1: %2").arg(m_folder, errnoText(lock.error())));

    const QString path = filePath();
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        // The symbolic-link test has to come first: lstat reports a link as itself, which would
        // otherwise fail the regular-file test with a less precise message.
        if (S_ISLNK(st.st_mode))
            return fileFailure(QStringLiteral("The credential file %1 is a symbolic link; it is not used.").arg(path));
        if (!S_ISREG(st.st_mode))
            return fileFailure(QStringLiteral("The credential file %1 is not a regular file; it is not used.").arg(path));
        if (st.st_uid != ::geteuid())
            return fileFailure(QStringLiteral("The credential file %1 belongs to user %2; it is not used.").arg(path).arg(st.st_uid));
    } else if (errno != ENOENT) {
        return fileFailure(QStringLiteral("Cannot examine the credential file %1: %2").arg(path, errnoText(errno)));
    }

    KCFileKeychain store(m_folder, QLatin1String(FileName));
    QString found;
    KCKeychainStatus status = KCKeychainStatusCode::Success;
    switch (kind) {
    case Kind::Read:
        status = store.findGenericPassword(m_service, account, &found);
        break;
    case Kind::Write:
        status = store.setGenericPassword(m_service, account, password);
        break;
    case Kind::Delete:
        status = store.deleteGenericPassword(m_service, account);
        break;
    }

    switch (status) {
    case KCKeychainStatusCode::Success:
        return kind == Kind::Read ? KCUserKeychainResult::success(found) : KCUserKeychainResult::success();
    case KCKeychainStatusCode::ItemNotFound:
        // Deleting an account that is not there counts as success, so deletes can be repeated.
        if (kind == Kind::Delete)
            return KCUserKeychainResult::success();
        return KCUserKeychainResult::failure(KCUserKeychainError::NotFound);
    case KCKeychainStatusCode::InvalidKeychain:
        return fileFailure(QStringLiteral("The credential file %1 is damaged and was left as it is; repair or remove it to store passwords again.").arg(path));
    case KCKeychainStatusCode::IOError:
        return fileFailure(QStringLiteral("Cannot save the credential file %1.").arg(path));
    // Any status not listed here is reported as a read failure.
    default:
        return fileFailure(QStringLiteral("Cannot read the credential file %1.").arg(path));
    }
}
