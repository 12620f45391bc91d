#include "FKSystemInformation.h"

#include "FKPortProbe.h"
#include "FKTcpConnections.h"
#include "KCDaemonSystemInformation.h"
#include "KCDefaultsStore.h"
#include "KCLinuxHardwareIdentity.h"
#include "KCSystemFiles.h"

#include <QCryptographicHash>

#include <arpa/inet.h>

namespace {

// A process's short name is at most 15 bytes; a model name a few dozen.
constexpr qsizetype maxCommandNameSize = 64;
constexpr qsizetype maxModelSize = 256;

std::optional<KCHardwareAddress> en0HardwareAddress(const FKSystemSources &sources)
{
    const QStringList primaries = KCDaemonSystemInformation::primaryInterfaceNames(sources.machine);
    if (!primaries.isEmpty()) {
        if (auto address = KCDaemonSystemInformation::macAddressForInterfaceNamed(primaries.first(), sources.machine))
            return address;
    }
    return KCDaemonSystemInformation::primaryMACAddress(sources.machine);
}

std::optional<QString> firmwareText(const FKSystemSources &sources, const char *path)
{
    const KCSystemFiles::Contents contents
        = KCSystemFiles::read(KCSystemFiles::under(sources.root, QString::fromLatin1(path)), maxModelSize);
    if (!contents.ok())
        return std::nullopt;
    return KCLinuxHardwareIdentity::meaningfulValue(contents.data);
}

struct GSettingsKey {
    const char *schema;
    const char *key;
    const char *askingValue; // as "gsettings get" prints it
};

} // namespace

std::optional<QByteArray> FKSystemInformation::MACAddress(const Sources &sources)
{
    const auto address = en0HardwareAddress(sources);
    if (!address)
        return std::nullopt;
    return address->bytes();
}

std::optional<QString> FKSystemInformation::MACAddressDisplayString(bool withSeparators, const Sources &sources)
{
    const auto address = en0HardwareAddress(sources);
    if (!address)
        return std::nullopt;
    return (withSeparators ? address->colonText() : address->hexText()).toLower();
}

QString FKSystemInformation::computerSerialNumber(const Sources &sources)
{
    return macSerialNumber(sources).value_or(QStringLiteral("null"));
}

std::optional<QString> FKSystemInformation::macSerialNumber(const Sources &sources)
{
    return KCLinuxHardwareIdentity(sources.root).serialNumber();
}

QString FKSystemInformation::machineModel(const Sources &sources)
{
    for (const char *path : {"/sys/class/dmi/id/product_name", "/proc/device-tree/model", "/sys/firmware/devicetree/base/model"}) {
        if (auto model = firmwareText(sources, path))
            return *model;
    }
    return QStringLiteral("0");
}

QVariantMap FKSystemInformation::processList(const Sources &sources)
{
    QVariantMap processes;
    const QString proc = KCSystemFiles::under(sources.root, QStringLiteral("/proc"));
    const KCSystemFiles::Listing listing = KCSystemFiles::list(proc);
    QList<qint64> ids;
    for (const QString &name : listing.names) {
        bool ok = false;
        const qint64 id = name.toLongLong(&ok);
        if (ok && id > 0)
            ids.append(id);
    }
    std::sort(ids.begin(), ids.end());
    for (const qint64 id : std::as_const(ids)) {
        // A process that ended since the listing has no file any more and is left out.
        const KCSystemFiles::Contents comm
            = KCSystemFiles::read(QStringLiteral("%1/%2/comm").arg(proc).arg(id), maxCommandNameSize);
        if (!comm.ok())
            continue;
        QByteArray name = comm.data;
        if (name.endsWith('\n'))
            name.chop(1);
        if (!name.isEmpty())
            processes.insert(QString::fromUtf8(name), QVariantMap{{QStringLiteral("pid"), id}});
    }
    return processes;
}

QString FKSystemInformation::md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

bool FKSystemInformation::isIpAddressValid(const QString &text)
{
    if (text.isEmpty())
        return false;
    in_addr address{};
    return ::inet_pton(AF_INET, text.toUtf8().constData(), &address) == 1;
}

qint32 FKSystemInformation::sshdListeningPort(const Sources &sources)
{
    return KCDaemonSystemInformation::sshListeningPort(sources.machine);
}

qint32 FKSystemInformation::vncListeningPort(const Sources &sources)
{
    return KCDaemonSystemInformation::vncListeningPort(sources.machine);
}

bool FKSystemInformation::isListeningOnPort(quint16 port)
{
    return FKPortProbe::isListeningOnPort(port);
}

bool FKSystemInformation::isRemoteLoginEnabled(const Sources &sources)
{
    return isListeningOnPort(quint16(sshdListeningPort(sources)));
}

bool FKSystemInformation::isScreenSharingRunning(const Sources &sources)
{
    return isListeningOnPort(quint16(vncListeningPort(sources)));
}

bool FKSystemInformation::establishedConnectionOnPort(quint16 port, const Sources &sources)
{
    return FKTcpConnections::hasEstablishedConnectionOnLocalPort(sources.root, port);
}

bool FKSystemInformation::screenSharingConnectionEstablished(const Sources &sources)
{
    return establishedConnectionOnPort(quint16(vncListeningPort(sources)), sources);
}

// The VNC servers of the desktops keep their "ask before accepting" choice in GSettings: GNOME's
// remote desktop (authentication by prompt rather than by password) and, on older GNOME, Vino.
// The first schema that is installed decides; with neither (other VNC servers keep no such
// setting where we could read it) the answer is false. gsettings itself reads the values, so the
// library needs no GLib.
bool FKSystemInformation::isScreenSharingReqPermEnabled(const Sources &sources)
{
    using namespace std::chrono_literals;
    static const GSettingsKey keys[] = {
        {"org.gnome.desktop.remote-desktop.vnc", "auth-method", "'prompt'"},
        {"org.gnome.Vino", "prompt-enabled", "true"},
    };
    if (!sources.commands)
        return false;
    for (const GSettingsKey &entry : keys) {
        const auto result = sources.commands->run(
            QStringLiteral("gsettings"),
            {QStringLiteral("get"), QString::fromLatin1(entry.schema), QString::fromLatin1(entry.key)}, 2s);
        // A schema that is not installed makes gsettings fail: the next one is asked.
        if (result.finished && result.exitCode == 0)
            return result.standardOutput.trimmed() == entry.askingValue;
    }
    return false;
}

QString FKSystemInformation::hideDockIconKey(const QString &bundleIdentifier)
{
    return bundleIdentifier + QStringLiteral(".hideDockIcon");
}

bool FKSystemInformation::shoudDockIconBeHidden(const KCDefaultsStore &standardDefaults, const QString &bundleIdentifier)
{
    const QVariant value = standardDefaults.objectForKey(hideDockIconKey(bundleIdentifier));
    // Read as a boolean, as the store's other readers do: any non-zero number is true.
    return KCValue::isNumber(value) && KCValue::integerValue(value) != 0;
}
