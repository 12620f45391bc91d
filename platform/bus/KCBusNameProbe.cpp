/*
 * Asks the bus daemon, asynchronously, whether a name has an owner. If it has none, a second call
 * asks whether the name is in the activatable list. Every call goes through a watcher parented to
 * the caller's context, and the result reaches done on that context's thread.
 */
#include "KCBusNameProbe.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMetaObject>
#include <QPointer>


namespace KCBusNameProbe {
namespace {

const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
const QString BusInterface = QStringLiteral("org.freedesktop.DBus");

using Done = std::function<void(const Result &)>;

void askBus(const QDBusConnection &bus, const QString &method, const QVariantList &arguments, QObject *context,
            std::function<void(const QDBusMessage &)> answered)
{
    QDBusMessage call = QDBusMessage::createMethodCall(BusService, BusPath, BusInterface, method);
    call.setArguments(arguments);
    // Parenting the watcher to context means destroying the context deletes the watcher, and no
    // answer is delivered.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, answered = std::move(answered)] {
                         // deleteLater is used because the watcher is still emitting its signal
                         // here. The reply is read before the deferred deletion takes effect.
                         watcher->deleteLater();
                         answered(watcher->reply());
                     });
}

void askActivatable(const QDBusConnection &bus, const QString &name, QObject *context, const Done &done)
{
    askBus(bus, QStringLiteral("ListActivatableNames"), {}, context, [name, done](const QDBusMessage &reply) {
        // An error reply yields an unreachable result whose reason is the bus's error text.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            done({false, false, reply.errorMessage()});
            return;
        }
        // A missing or malformed argument becomes an empty list, which is treated as not
        // activatable.
        if (reply.arguments().value(0).toStringList().contains(name))
            done({true, false, {}});
        else
            done({false, false, QStringLiteral("%1 is neither running nor startable on the bus").arg(name)});
    });
}

} // namespace

void probe(const QDBusConnection &bus, const QString &name, QObject *context, std::function<void(const Result &)> done)
{
    if (!bus.isConnected()) {
        const QString why = bus.lastError().isValid() ? bus.lastError().message() : QStringLiteral("not connected");
        // The call is queued so done never runs inside probe(), even when the answer is already
        // known. It is dropped if context is destroyed first.
        QMetaObject::invokeMethod(context, [done = std::move(done), why] { done({false, false, QStringLiteral("no bus: %1").arg(why)}); },
                                  Qt::QueuedConnection);
        return;
    }
    askBus(bus, QStringLiteral("NameHasOwner"), {name}, context,
           [bus, name, context = QPointer<QObject>(context), done = std::move(done)](const QDBusMessage &reply) {
               if (reply.type() != QDBusMessage::ReplyMessage) {
                   done({false, false, reply.errorMessage()});
                   return;
               }
               if (reply.arguments().value(0).toBool()) {
                   // An owned name is both reachable and running, so the activatable list is not
                   // consulted.
                   done({true, true, {}});
                   return;
               }
               // When the context is gone, done is not called at all.
               if (context)
                   askActivatable(bus, name, context, done);
           });
}

} // namespace KCBusNameProbe
