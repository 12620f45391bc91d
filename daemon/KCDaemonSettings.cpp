/*
 * Loads the daemon's settings from the defaults store once, at construction, and writes them back
 * in one batch through save(). Each key is read with a type check (numberForKey, stringForKey,
 * dictionaryForKey), then range-checked by the isValid helpers, and falls back to its default when
 * either check fails. The identifier and the last local ports are written to the store as soon as
 * they are set; the others only on save(). The identifier is an MD5 of a hardware value when one
 * is available, otherwise a random one that is kept in the store so that later runs reuse it.
 */
#include "KCDaemonSettings.h"

#include "KCDaemonVocabulary.h"

#include <QCryptographicHash>
#include <QUuid>

namespace Key = KCDaemonSettingsStoreKey;

namespace {
const QString NotAvailable = QStringLiteral("N/A");
constexpr qint64 DefaultManualMode = qint64(KCPortMappingMode::Automatic);
constexpr qint64 DefaultVncPort = 5900;
constexpr qint64 DefaultSshPort = 22;
} // namespace

KCDaemonSettings::KCDaemonSettings(KCDefaultsStore &store, const KCHardwareIdentity &hardware)
    : _store(store)
    , _hardware(hardware)
{
    // Registering first lets the store answer unset keys with the defaults; the explicit fallbacks
    // below still cover a stored value of the wrong type, which the typed readers reject.
    _store.registerDefaults(defaultUserDefaults());
    const QVariantMap fallbacks = defaultUserDefaults();

    _useSSH = numberForKey(Key::UseSSH, fallbacks.value(Key::UseSSH)).toBool();
    _preventSleep = numberForKey(Key::PreventSleep, fallbacks.value(Key::PreventSleep)).toBool();

    const QVariant mode = numberForKey(Key::ManualMode, fallbacks.value(Key::ManualMode));
    // Any stored mode other than Manual or Automatic, for example 7, falls back to Automatic.
    _manualMode = isValidPortMappingMode(mode) ? KCValue::integerValue(mode) : DefaultManualMode;

    _customAddress = stringForKey(Key::CustomAddress, fallbacks.value(Key::CustomAddress).toString());

    const QVariant customPort = numberForKey(Key::CustomPort, fallbacks.value(Key::CustomPort));
    // Zero is allowed here and means that no port was given; a value outside 1 to 65535 also
    // becomes 0. For example, Manual mode with no port and useSSH set ends with 22.
    _customPort = isValidPort(customPort, true) ? KCValue::integerValue(customPort) : 0;
    // Manual mode with no port given means the router forwards the standard port of the service.
    if (_customPort == 0 && _manualMode == qint64(KCPortMappingMode::Manual))
        _customPort = _useSSH ? DefaultSshPort : DefaultVncPort;

    _lastKeyboardLocale = stringForKey(Key::LastKeyboardLocale, fallbacks.value(Key::LastKeyboardLocale).toString());
    _hotKeys = stringForKey(Key::HotKeys, fallbacks.value(Key::HotKeys).toString());

    // The identifier has no registered default: an unset key gives an empty string, which fails
    // validation and leads to a newly generated identifier.
    const QString storedUUID = stringForKey(Key::UUID, QString());
    // setUUID validates again, trims the value and writes it back, so even a valid stored value is
    // rewritten to the store.
    if (isValidUniqueIdentifier(storedUUID))
        setUUID(storedUUID);
    else
        setUUID(generateUniqueIdentifier());

    const QVariant vncPort = numberForKey(Key::VncPort, fallbacks.value(Key::VncPort));
    // Unlike the custom port, 0 is rejected for the local ports, so a stored 0 becomes 5900 for
    // VNC or 22 for SSH.
    _vncPort = isValidPort(vncPort, false) ? KCValue::integerValue(vncPort) : DefaultVncPort;
    const QVariant sshPort = numberForKey(Key::SshPort, fallbacks.value(Key::SshPort));
    _sshPort = isValidPort(sshPort, false) ? KCValue::integerValue(sshPort) : DefaultSshPort;

    _versionInfo = stringForKey(Key::VersionInfo, fallbacks.value(Key::VersionInfo).toString());
    _routerInfo = stringForKey(Key::RouterInfo, fallbacks.value(Key::RouterInfo).toString());

    // Goes through the setter, so the map that was read (or an empty one when the stored value is
    // not a map) is written straight back to the store.
    setKcServiceLastLocalPorts(dictionaryForKey(Key::KCServiceLastLocalPorts, QVariantMap()));
}

// Holds no entry for the identifier, which is generated instead; the same map serves both to
// register the defaults and as the per-key fallbacks.
QVariantMap KCDaemonSettings::defaultUserDefaults()
{
    return {
        {Key::UseSSH, false},
        {Key::PreventSleep, false},
        {Key::ManualMode, DefaultManualMode},
        {Key::CustomPort, qint64(0)},
        {Key::KCServiceLastLocalPorts, QVariantMap()},
        {Key::LastKeyboardLocale, QString()},
        {Key::HotKeys, QString()},
        {Key::RouterInfo, NotAvailable},
        {Key::VersionInfo, NotAvailable},
        {Key::VncPort, DefaultVncPort},
        {Key::SshPort, DefaultSshPort},
        {Key::CustomAddress, QString()},
    };
}

// Keyed by the vocabulary's KCDaemonSettings names rather than the store keys, and it includes the
// identifier and the last local ports.
QVariantMap KCDaemonSettings::allSettings() const
{
    return {
        {KCDaemonSettingsUseSSH, _useSSH},
        {KCDaemonSettingsPreventSleep, _preventSleep},
        {KCDaemonSettingsManualMode, _manualMode},
        {KCDaemonSettingsCustomAddress, _customAddress},
        {KCDaemonSettingsCustomPort, _customPort},
        {KCDaemonSettingsKCServiceLastLocalPorts, _kcServiceLastLocalPorts},
        {KCDaemonSettingsLastKeyboardLocale, _lastKeyboardLocale},
        {KCDaemonSettingsHotKeys, _hotKeys},
        {KCDaemonSettingsLocalVncPort, _vncPort},
        {KCDaemonSettingsLocalSshPort, _sshPort},
        {KCDaemonSettingsVersionInfo, _versionInfo},
        {KCDaemonSettingsRouterInfo, _routerInfo},
        {KCDaemonSettingsUUID, _UUID},
    };
}

// Leaves out the last local ports, which their setter has already written.
void KCDaemonSettings::save()
{
    // One write for all of them: the daemon saves at every start, before its first mapping.
    _store.setObjects({
        {Key::UseSSH, _useSSH},
        {Key::PreventSleep, _preventSleep},
        {Key::ManualMode, _manualMode},
        {Key::CustomAddress, _customAddress},
        {Key::CustomPort, _customPort},
        {Key::LastKeyboardLocale, _lastKeyboardLocale},
        {Key::HotKeys, _hotKeys},
        {Key::UUID, _UUID},
        {Key::RouterInfo, _routerInfo},
        {Key::VncPort, _vncPort},
        {Key::SshPort, _sshPort},
        {Key::VersionInfo, _versionInfo},
    });
}

void KCDaemonSettings::setKcServiceLastLocalPorts(const QVariantMap &ports)
{
    _kcServiceLastLocalPorts = ports;
    // Written at once, unlike the fields that wait for save().
    _store.setObject(_kcServiceLastLocalPorts, Key::KCServiceLastLocalPorts);
}

// Accepts any variant: a value that is not a string, or is not 32 hex digits once trimmed, is
// never stored as given. For example, " abc " trims to three characters and is replaced by a
// generated identifier.
void KCDaemonSettings::setUUID(const QVariant &value)
{
    const QString trimmed = KCValue::isString(value) ? value.toString().trimmed() : QString();
    _UUID = isValidUniqueIdentifier(trimmed) ? trimmed : generateUniqueIdentifier();
    _store.setObject(_UUID, Key::UUID);
}

QVariant KCDaemonSettings::numberForKey(const QString &key, const QVariant &defaultValue) const
{
    // Only the type is checked here; ranges are left to the isValid helpers.
    const QVariant value = _store.objectForKey(key);
    return KCValue::isNumber(value) ? value : defaultValue;
}

QString KCDaemonSettings::stringForKey(const QString &key, const QString &defaultValue) const
{
    const QVariant value = _store.objectForKey(key);
    return KCValue::isString(value) ? value.toString() : defaultValue;
}

QVariantMap KCDaemonSettings::dictionaryForKey(const QString &key, const QVariantMap &defaultValue) const
{
    const QVariant value = _store.objectForKey(key);
    return KCValue::isMap(value) ? value.toMap() : defaultValue;
}

// Tries in order: the MD5 of the system UUID, then the MD5 of the serial number, then a random
// identifier already kept under the unique-identifier key, and finally a new random one, which is
// stored under that key so that later calls return the same value.
QString KCDaemonSettings::generateUniqueIdentifier()
{
    // An MD5 in hex is 32 characters, so a hash of a present hardware value always passes the
    // final check.
    QString candidate = md5(getSystemUUID().value_or(QString()));
    if (candidate.isEmpty())
        candidate = md5(getSerialNumber().value_or(QString()));
    if (candidate.isEmpty()) {
        const QVariant stored = _store.objectForKey(Key::UniqueIdentifier);
        candidate = KCValue::isString(stored) ? stored.toString().trimmed() : QString();
        if (!isValidUniqueIdentifier(candidate)) {
            candidate = newRandomUniqueIdentifier();
            _store.setObject(candidate, Key::UniqueIdentifier);
        }
    }
    // The final check guards a candidate that still failed validation by replacing it with a fresh
    // random identifier, which is not stored.
    return isValidUniqueIdentifier(candidate) ? candidate : newRandomUniqueIdentifier();
}

QString KCDaemonSettings::md5(const QString &text)
{
    // Empty input gives empty output, so the caller can tell that a hardware value is missing
    // rather than hashing nothing.
    if (text.isEmpty())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

bool KCDaemonSettings::isValidPortMappingMode(const QVariant &number)
{
    if (!KCValue::isNumber(number))
        return false;
    const qint64 mode = KCValue::integerValue(number);
    return mode == qint64(KCPortMappingMode::Manual) || mode == qint64(KCPortMappingMode::Automatic);
}

bool KCDaemonSettings::isValidPort(const QVariant &number, bool allowZero)
{
    if (!KCValue::isNumber(number))
        return false;
    const qint64 port = KCValue::integerValue(number);
    // With allowZero false, 0 is rejected; 70000 and -1 fail the range check either way.
    if (port == 0)
        return allowZero;
    return port >= 1 && port <= 65535;
}

bool KCDaemonSettings::isValidUniqueIdentifier(const QVariant &value)
{
    if (!KCValue::isString(value))
        return false;
    const QString trimmed = value.toString().trimmed();
    // Exactly 32 hex digits, in either case: the shape both the MD5 text and the dashless UUID
    // have.
    if (trimmed.size() != 32)
        return false;
    for (const QChar c : trimmed) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex)
            return false;
    }
    return true;
}

QString KCDaemonSettings::newRandomUniqueIdentifier()
{
    // A 36-character UUID minus its four dashes leaves 32 uppercase hex digits.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toUpper();
}
