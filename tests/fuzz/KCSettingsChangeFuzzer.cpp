// The settings-change dictionary a client sends with userSettingsChanged. The input is decoded
// into the values D-Bus can carry, passed through the daemon's bus conversion both ways (what a
// client sends, what the service hands on) and given to the real handler of a daemon whose
// settings live in a real store file (everything else about it faked).
//
// Input: entries until the input ends, each a key and a value. A key is a byte: below 13 one of
// the settings-dictionary keys, else a length-prefixed (u8) UTF-8 name. A value starts with its
// D-Bus type code, taken modulo the codes below:
//   b boolean (u8)      y byte (u8)        n int16   q uint16   i int32   u uint32
//   x int64             t uint64           d double (its eight bytes as they are)
//   s string (length u8, UTF-8)            ay bytes (length u8)
//   v a variant holding a value            av a list (count u8) of values
//   a{sv} a dictionary (count u8) of name (length u8, UTF-8) and value
// Containers nest at most eight deep; below that they come out empty.
//
// Invariants: no crash; every setting the daemon holds afterwards is of its kind and in range;
// what it saved loads again (the store keeps no file aside) into exactly the settings it holds,
// after the corrections loading always makes (manual mode with no port means the service's port).

#include "KCFuzzSupport.h"

#include "KCDBusValue.h"
#include "KCDaemonKeychainAccess.h"
#include "KCDaemonTestBed.h"
#include "KCJsonDefaultsStore.h"

#include <QDBusVariant>
#include <QDir>
#include <QFile>

#include <cstring>

namespace {

const QString Domain = QStringLiteral("com.fendrel.kovra.connect");
constexpr int MaxDepth = 8;

const QStringList SettingsKeys = {
    KCDaemonSettingsUseSSH,        KCDaemonSettingsPreventSleep,       KCDaemonSettingsManualMode,
    KCDaemonSettingsCustomAddress, KCDaemonSettingsCustomPort,         KCDaemonSettingsKCServiceLastLocalPorts,
    KCDaemonSettingsLastKeyboardLocale, KCDaemonSettingsHotKeys,       KCDaemonSettingsLocalVncPort,
    KCDaemonSettingsLocalSshPort,  KCDaemonSettingsVersionInfo,        KCDaemonSettingsRouterInfo,
    KCDaemonSettingsUUID,
};

// Text as D-Bus carries it: valid UTF-8 without NUL characters.
QString text(KCFuzz::Input &input)
{
    return QString::fromUtf8(input.shortBytes()).remove(QChar(0));
}

template <typename T>
T scalar(KCFuzz::Input &input)
{
    const uint64_t bits = input.u64();
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

QVariant value(KCFuzz::Input &input, int depth);

QVariantMap dictionary(KCFuzz::Input &input, int depth)
{
    QVariantMap map;
    for (int n = input.u8(); n > 0 && !input.atEnd() && depth < MaxDepth; --n) {
        const QString name = text(input);
        map.insert(name, value(input, depth + 1));
    }
    return map;
}

QVariant value(KCFuzz::Input &input, int depth)
{
    switch (input.u8() % 15) {
    case 0:
        return bool(input.u8() & 1);
    case 1:
        return QVariant::fromValue(uchar(input.u8()));
    case 2:
        return QVariant::fromValue(qint16(input.u16()));
    case 3:
        return QVariant::fromValue(quint16(input.u16()));
    case 4:
        return QVariant::fromValue(qint32(input.u32()));
    case 5:
        return QVariant::fromValue(quint32(input.u32()));
    case 6:
        return QVariant::fromValue(qint64(input.u64()));
    case 7:
        return QVariant::fromValue(quint64(input.u64()));
    case 8:
        return scalar<double>(input);
    case 9:
        return text(input);
    case 10:
        return input.shortBytes();
    case 11:
        return depth < MaxDepth ? QVariant::fromValue(QDBusVariant(value(input, depth + 1))) : QVariant(false);
    case 12: {
        QVariantList list;
        for (int n = input.u8(); n > 0 && !input.atEnd() && depth < MaxDepth; --n)
            list.append(value(input, depth + 1));
        return list;
    }
    default:
        return dictionary(input, depth);
    }
}

QVariantMap change(KCFuzz::Input &input)
{
    QVariantMap map;
    while (!input.atEnd()) {
        const uint8_t key = input.u8();
        const QString name = key < SettingsKeys.size() ? SettingsKeys.at(key) : text(input);
        map.insert(name, value(input, 0));
    }
    return map;
}

// The settings as a store would hand them back after a restart: what loading corrects.
QVariantMap asLoaded(QVariantMap settings)
{
    const bool manual = settings.value(KCDaemonSettingsManualMode).toLongLong() == qint64(KCPortMappingMode::Manual);
    if (manual && settings.value(KCDaemonSettingsCustomPort).toLongLong() == 0)
        settings.insert(KCDaemonSettingsCustomPort, qint64(settings.value(KCDaemonSettingsUseSSH).toBool() ? 22 : 5900));
    return settings;
}

QString describe(const QVariantMap &settings)
{
    QStringList lines;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        lines << QStringLiteral("%1=%2(%3)").arg(it.key(), it.value().toString(), QString::fromLatin1(it.value().typeName()));
    return lines.join(QLatin1Char(' '));
}

void checkHeld(const KCDaemonSettings &settings)
{
    const QString all = describe(settings.allSettings());
    KC_FUZZ_CHECK(settings.manualMode() == qint64(KCPortMappingMode::Manual)
                      || settings.manualMode() == qint64(KCPortMappingMode::Automatic), all);
    KC_FUZZ_CHECK(settings.customPort() >= 0 && settings.customPort() <= 65535, all);
    KC_FUZZ_CHECK(settings.vncPort() >= 1 && settings.vncPort() <= 65535, all);
    KC_FUZZ_CHECK(settings.sshPort() >= 1 && settings.sshPort() <= 65535, all);
    KC_FUZZ_CHECK(KCDaemonSettings::isValidUniqueIdentifier(settings.UUID()), all);
}

// What stays from one input to the next: the faked machine, and the settings file a daemon of
// this machine writes when it first starts, which every input starts from.
struct Rig {
    KCDaemonTestBed bed;
    QString folder = KCFuzz::scratchDirectory();
    QByteArray firstStart;

    Rig()
    {
        KCJsonDefaultsStore store(folder, Domain);
        KCDaemonKeychainAccessAddAccount(bed.keychain, store, QStringLiteral("alice@example.com"), QStringLiteral("alice-password"));
        {
            KCDaemonEnvironment environment = bed.environment();
            environment.store = &store;
            KCDaemonApplicationMain daemon(environment);
        }
        QFile file(QDir(folder).filePath(Domain + QStringLiteral(".json")));
        KC_FUZZ_CHECK(file.open(QIODevice::ReadOnly), file.errorString());
        firstStart = file.readAll();
    }

    void resetFolder() const
    {
        KCFuzz::emptyDirectory(folder);
        QFile file(QDir(folder).filePath(Domain + QStringLiteral(".json")));
        KC_FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(firstStart) == firstStart.size(), file.errorString());
    }
};

Rig &rig()
{
    static Rig *made = new Rig;
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KCFuzz::initialize();
    rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KCFuzz::Input input(data, size);
    const QVariantMap sent = KCDBusValue::toDBus(change(input));
    const QVariantMap received = KCDBusValue::fromDBus(sent);

    Rig &r = rig();
    r.resetFolder();
    r.bed.client.clear();
    KCJsonDefaultsStore store(r.folder, Domain);
    KCDaemonEnvironment environment = r.bed.environment();
    environment.store = &store;
    QVariantMap held;
    {
        KCDaemonApplicationMain daemon(environment);
        KC_FUZZ_CHECK(daemon.userSettingsChanged(received), QStringLiteral("the change was refused"));
        KCDaemonTestBed::processQueuedCalls();
        checkHeld(daemon.settings());
        held = daemon.settings().allSettings();
    }

    KCJsonDefaultsStore reloaded(r.folder, Domain);
    KC_FUZZ_CHECK(QDir(r.folder).entryList({Domain + QStringLiteral(".json.damaged-*")}, QDir::Files).isEmpty(),
                  QStringLiteral("the saved settings did not load"));
    const KCDaemonSettings loaded(reloaded, r.bed.hardware);
    checkHeld(loaded);
    const QVariantMap expected = asLoaded(held);
    KC_FUZZ_CHECK(loaded.allSettings() == expected,
                  QStringLiteral("held %1\nloaded %2").arg(describe(expected), describe(loaded.allSettings())));
    return 0;
}
