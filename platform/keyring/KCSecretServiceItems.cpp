/*
 * Counts the Secret Service items that carry some attributes, split into unlocked and locked
 * collections, through one asynchronous SearchItems call on the given bus.
 */
#include "KCSecretServiceItems.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using StringMap = QMap<QString, QString>;

namespace KCSecretServiceItems {

void search(const QDBusConnection &bus, const QMap<QString, QString> &attributes, QObject *context,
            std::function<void(const Found &)> done)
{
    // The a{ss} argument can only be marshalled once the map type is registered with Qt D-Bus.
    qDBusRegisterMetaType<StringMap>();
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("SearchItems"));
    call << QVariant::fromValue(attributes);
    // With context as its parent, the watcher is destroyed together with the context, and then
    // done is never called.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        // SearchItems replies with two lists of object paths: the unlocked items first, then the
        // locked ones.
        const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = *watcher;
        Found found;
        if (reply.isError()) {
            // A call error (no service, no bus) leaves answered false and both counts at 0.
            found.error = reply.error().message();
        } else {
            found.answered = true;
            found.unlocked = int(reply.argumentAt<0>().size());
            found.locked = int(reply.argumentAt<1>().size());
        }
        done(found);
    });
}

} // namespace KCSecretServiceItems
