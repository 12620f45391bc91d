/*
 * Reads the pretty host name from hostnamed with a blocking Properties.Get call. The constructor
 * subscribes to PropertiesChanged, and propertiesChanged() turns matching notifications into
 * prettyHostnameChanged(), after which listeners call prettyHostname() again.
 */
#include "KCDBusHostnamed.h"

#include "KCLog.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString service = QStringLiteral("org.freedesktop.hostname1");
const QString path = QStringLiteral("/org/freedesktop/hostname1");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString prettyHostnameProperty = QStringLiteral("PrettyHostname");
// Covers the service being started on demand; a bus that takes longer is not answering.
constexpr int callTimeoutMs = 3000;

} // namespace

KCDBusHostnamed::KCDBusHostnamed(const QDBusConnection &bus, QObject *parent)
    : KCHostnamed(parent)
    , m_bus(bus)
{
    // The subscription is made only when the bus is connected. Otherwise prettyHostnameChanged()
    // is never emitted.
    if (m_bus.isConnected())
        m_bus.connect(service, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                      SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

std::optional<QString> KCDBusHostnamed::prettyHostname()
{
    if (!m_bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    // Get takes the interface name, here the same string as the service, followed by the property
    // name.
    call << service << prettyHostnameProperty;
    // This blocks the calling thread for up to three seconds.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcKC).noquote() << QStringLiteral("No pretty host name from %1: %2").arg(service, reply.errorMessage());
        return std::nullopt;
    }
    // The property value arrives wrapped in a D-Bus variant, which is unwrapped here.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    // A value of any type other than a string counts as no host name.
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    // A blank name trims to an empty string, which is returned rather than none.
    return value.toString().trimmed();
}

void KCDBusHostnamed::propertiesChanged(const QString &interfaceName, const QVariantMap &changed, const QStringList &invalidated)
{
    // A property listed as invalidated comes without its new value. It still emits, so that
    // listeners ask again.
    if (interfaceName == service && (changed.contains(prettyHostnameProperty) || invalidated.contains(prettyHostnameProperty)))
        Q_EMIT prettyHostnameChanged();
}
