/*
 * Records every Notify call in an append-only list and hands out identifiers from a counter,
 * reusing an identifier only when the call replaces a notification that is still open. find
 * searches that list from its end, so replaced and closed entries stay in the history while the
 * latest entry with an identifier decides whether it is open. The standard interface and the test
 * interface both come through handleMessage: the test one lists the record, sends ActionInvoked,
 * or closes a notification with a chosen reason. serve must succeed before calls arrive, and only
 * then does the destructor give the name and object up.
 */
#include "KCFakeNotificationServer.h"

#include "KCFakeBusPeer.h"

#include <QDBusArgument>

namespace {
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString TestInterface = QStringLiteral("com.fendrel.kovra.connect.test.FakeNotifications");
} // namespace

KCFakeNotificationServer::KCFakeNotificationServer(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

KCFakeNotificationServer::~KCFakeNotificationServer()
{
    // Only a successful serve is undone, so a server that never served leaves the bus alone.
    if (!m_serving)
        return;
    m_bus.unregisterService(QLatin1String(Service));
    m_bus.unregisterObject(QLatin1String(Path));
}

bool KCFakeNotificationServer::serve()
{
    // Registered without SubPath, so only calls on the exact path reach handleMessage.
    m_serving = m_bus.registerVirtualObject(QLatin1String(Path), this) && m_bus.registerService(QLatin1String(Service));
    return m_serving;
}

QString KCFakeNotificationServer::introspect(const QString &) const
{
    return {};
}

// The pointer points into m_notifications and holds only until that list next changes, since an
// append can move its elements.
KCFakeNotificationServer::Notification *KCFakeNotificationServer::find(quint32 id)
{
    // The latest showing under that identifier is the one on screen.
    for (auto it = m_notifications.rbegin(); it != m_notifications.rend(); ++it) {
        if (it->id == id)
            return &*it;
    }
    return nullptr;
}

bool KCFakeNotificationServer::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    const QString member = message.member();
    if (message.interface() == Interface) {
        // Notify is handled only with exactly this signature; a call with other types, such as an
        // unsigned timeout, is left unhandled and gets no reply from here.
        if (member == QLatin1String("Notify") && message.signature() == QLatin1String("susssasa{sv}i")) {
            notify(message);
            return true;
        }
        if (member == QLatin1String("CloseNotification") && message.signature() == QLatin1String("u")) {
            // Closed with reason 3, and answered even when the identifier is unknown or already
            // closed.
            close(message.arguments().at(0).toUInt(), 3);
            m_bus.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("GetCapabilities")) {
            m_bus.send(message.createReply(QStringList{QStringLiteral("actions"), QStringLiteral("body")}));
            return true;
        }
        if (member == QLatin1String("GetServerInformation")) {
            // Sent as four separate string arguments, as the notification specification's
            // GetServerInformation returns them.
            m_bus.send(message.createReply(QVariantList{QStringLiteral("kc-fake-notifications"), QStringLiteral("Kovra"),
                                                        QStringLiteral("1.0"), QStringLiteral("1.2")}));
            return true;
        }
        // Any other member of the standard interface is left unhandled.
        return false;
    }
    if (message.interface() != TestInterface)
        return false;
    if (member == QLatin1String("Notifications")) {
        // One map per Notify call in order, including entries that were replaced or closed, whose
        // open is false.
        QVariantList list;
        for (const Notification &n : std::as_const(m_notifications)) {
            list.append(QVariantMap{{QStringLiteral("id"), n.id}, {QStringLiteral("appName"), n.appName},
                                    {QStringLiteral("replacesId"), n.replacesId}, {QStringLiteral("appIcon"), n.appIcon},
                                    {QStringLiteral("summary"), n.summary}, {QStringLiteral("body"), n.body},
                                    {QStringLiteral("actions"), n.actions}, {QStringLiteral("hints"), n.hints},
                                    {QStringLiteral("expireTimeout"), n.expireTimeout}, {QStringLiteral("open"), n.open}});
        }
        m_bus.send(message.createReply(QVariant(list)));
        return true;
    }
    // Both test calls check their signature, so missing or mistyped arguments never reach at().
    if (member == QLatin1String("InvokeAction") && message.signature() == QLatin1String("us")) {
        invokeAction(message.arguments().at(0).toUInt(), message.arguments().at(1).toString());
        m_bus.send(message.createReply());
        return true;
    }
    if (member == QLatin1String("Close") && message.signature() == QLatin1String("uu")) {
        close(message.arguments().at(0).toUInt(), message.arguments().at(1).toUInt());
        m_bus.send(message.createReply());
        return true;
    }
    return false;
}

void KCFakeNotificationServer::notify(const QDBusMessage &message)
{
    // A refused call is not recorded and uses up no identifier.
    if (m_refusing) {
        m_bus.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("notifications are refused")));
        return;
    }
    const QVariantList arguments = message.arguments();
    Notification n;
    n.appName = arguments.at(0).toString();
    n.replacesId = arguments.at(1).toUInt();
    n.appIcon = arguments.at(2).toString();
    n.summary = arguments.at(3).toString();
    n.body = arguments.at(4).toString();
    n.actions = arguments.at(5).toStringList();
    // The hints arrive as a QDBusArgument, which qdbus_cast turns into a map.
    n.hints = qdbus_cast<QVariantMap>(arguments.at(6));
    n.expireTimeout = arguments.at(7).toInt();
    // A replaces_id of 0 always asks for a new notification.
    Notification *replaced = n.replacesId != 0 ? find(n.replacesId) : nullptr;
    // With 5 open, Notify replacing 5 marks the old entry closed without a NotificationClosed
    // signal and answers 5; with 5 closed or unknown it takes the next counter value, while
    // replacesId still records 5.
    if (replaced && replaced->open) {
        replaced->open = false;
        n.id = n.replacesId;
    } else {
        n.id = ++m_lastId;
    }
    // Appended even when replacing, so the history keeps the old entry next to the new one.
    m_notifications.append(n);
    m_bus.send(message.createReply(QVariant::fromValue(n.id)));
    if (m_printing)
        kcFakePrintLine(QStringLiteral("notify %1 %2 %3").arg(n.id).arg(n.replacesId).arg(n.summary));
    // notified is emitted after the reply has been sent.
    Q_EMIT notified(n.id);
}

void KCFakeNotificationServer::invokeAction(quint32 id, const QString &action)
{
    // ActionInvoked is sent for any identifier, whether or not it was shown or is still open.
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(Path), Interface, QStringLiteral("ActionInvoked"));
    signal << id << action;
    m_bus.send(signal);
}

void KCFakeNotificationServer::close(quint32 id, quint32 reason)
{
    Notification *n = find(id);
    // An unknown or already closed notification sends no signal, so closing twice announces it
    // only once.
    if (!n || !n->open)
        return;
    n->open = false;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(Path), Interface, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    m_bus.send(signal);
}
