/*
 * Delivers every application notification through a signal of one process-wide object. Each post
 * method wraps its emission in a functor and hands it to onMainThread, which emits at once or
 * queues the emission.
 */
#include "KCNotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

KCNotificationCenter &KCNotificationCenter::defaultCenter()
{
    // A function-local static, initialised once even when several threads call this at the same
    // time.
    static KCNotificationCenter center;
    return center;
}

KCNotificationCenter::KCNotificationCenter(QObject *parent)
    : QObject(parent)
{
}

void KCNotificationCenter::onMainThread(std::function<void()> emitIt)
{
    const QCoreApplication *application = QCoreApplication::instance();
    // Without an application object there is no event loop to queue on, so the signal is emitted
    // at once on the calling thread.
    if (!application || QThread::currentThread() == application->thread()) {
        emitIt();
        return;
    }
    // The functor runs on the next event-loop turn of this object's thread, so the emitted values
    // are copies held by the lambda.
    QMetaObject::invokeMethod(this, std::move(emitIt), Qt::QueuedConnection);
}

void KCNotificationCenter::postUserAccountManagerSettingsChanged(const QVariantMap &userInfo)
{
    onMainThread([this, userInfo] { Q_EMIT userAccountManagerSettingsChanged(userInfo); });
}

void KCNotificationCenter::postMissingDaemonUUID(const std::optional<KCError> &error)
{
    onMainThread([this, error] { Q_EMIT missingDaemonUUID(error); });
}

void KCNotificationCenter::postPortMappingStatusChanged(qint64 status)
{
    onMainThread([this, status] { Q_EMIT portMappingStatusChanged(status); });
}

void KCNotificationCenter::postHelperToolInstalled()
{
    onMainThread([this] { Q_EMIT helperToolInstalled(); });
}

void KCNotificationCenter::postSignInWithAppleFinished(const QVariantMap &userInfo)
{
    onMainThread([this, userInfo] { Q_EMIT signInWithAppleFinished(userInfo); });
}

void KCNotificationCenter::postOpenSignInWithEmailWindow()
{
    onMainThread([this] { Q_EMIT openSignInWithEmailWindow(); });
}

void KCNotificationCenter::postScreenSharingEnabled()
{
    onMainThread([this] { Q_EMIT screenSharingEnabled(); });
}
