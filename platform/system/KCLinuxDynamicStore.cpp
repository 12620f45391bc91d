/*
 * Keeps the computer name, the local host name and the default IPv4 route cached, and reads them
 * again after a short settle delay when hostnamed, the route watch or the configuration folder
 * report a possible change. Events only set a dirty flag and start the single-shot timer if it is
 * idle. settle() then reads only the dirty parts, compares them with the cached values, emits
 * keysChanged with the keys that differ, and always emits settled. Folder events are filtered by
 * comparing stat stamps of the two configuration files, so unrelated edits in the folder trigger
 * no read.
 */
#include "KCLinuxDynamicStore.h"

#include "KCDBusHostnamed.h"
#include "KCRtnetlinkRouteWatch.h"
#include "KCSystemInformationSources.h"
#include "KCSystemFiles.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// Both files are watched and stamped, but only hostname is read here. Stamps are compared position
// by position, so this order fixes the layout of m_fileStamps.
const QStringList configurationFiles = {QStringLiteral("hostname"), QStringLiteral("machine-info")};

// The static host name: the first line of the file that is neither empty nor a comment. A line
// that cannot be a host name (white space or control characters in it, or too long) is no name.
std::optional<QString> readStaticHostname(const QString &path)
{
    // A missing or unreadable file gives no name. At most 4096 bytes are read.
    const auto contents = KCSystemFiles::read(path, 4096);
    if (!contents.ok())
        return std::nullopt;
    for (const QByteArray &rawLine : contents.data.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first candidate line decides the result: a bad line returns none rather than moving
        // on to the next line.
        if (line.size() > 253)
            return std::nullopt;
        for (const QChar c : line) {
            if (c.isSpace() || c.category() == QChar::Other_Control)
                return std::nullopt;
        }
        // For example, "# comment\n\nbox.example.org\n" gives "box.example.org".
        return line;
    }
    return std::nullopt;
}

} // namespace

KCLinuxDynamicStore::KCLinuxDynamicStore(std::unique_ptr<KCHostnamed> hostnamed, const KCRoutingTables &routing,
                                         std::unique_ptr<KCRouteWatch> routeWatch, const QString &configurationFolder,
                                         KCTimerSource &timers, QObject *parent)
    : KCDynamicStore(parent)
    , m_hostnamed(std::move(hostnamed))
    , m_routing(routing)
    , m_routeWatch(std::move(routeWatch))
    , m_configurationFolder(configurationFolder)
{
    // The timer is created before the connections below, because their handlers start it.
    m_settleTimer = timers.createTimer(KCTimerKind::SingleShot, [this] { settle(); });
    connect(m_hostnamed.get(), &KCHostnamed::prettyHostnameChanged, this, &KCLinuxDynamicStore::namesMayHaveChanged);
    connect(m_routeWatch.get(), &KCRouteWatch::routingChanged, this, &KCLinuxDynamicStore::routingMayHaveChanged);
    // Editors and hostnamectl replace the file instead of writing into it, which only the
    // folder sees; a write in place is only seen by a watch on the file itself.
    m_folderWatch.addPath(m_configurationFolder);
    // Only files that exist can be watched; a file created later gets its watch in
    // configurationFolderChanged.
    watchConfigurationFiles();
    connect(&m_folderWatch, &QFileSystemWatcher::directoryChanged, this, &KCLinuxDynamicStore::configurationFolderChanged);
    connect(&m_folderWatch, &QFileSystemWatcher::fileChanged, this, &KCLinuxDynamicStore::configurationFolderChanged);

    // These stamps, names and route are the baseline that the first settle compares against, so
    // startup itself reports nothing.
    m_fileStamps = stampConfigurationFiles();
    m_names = readNames();
    m_globalIPv4 = m_routing.defaultIPv4Route();
}

KCLinuxDynamicStore::~KCLinuxDynamicStore() = default;

std::unique_ptr<KCLinuxDynamicStore> KCLinuxDynamicStore::createSystemStore(QObject *parent)
{
    return std::make_unique<KCLinuxDynamicStore>(std::make_unique<KCDBusHostnamed>(QDBusConnection::systemBus()),
                                                 *KCSystemInformationSources::system().routing,
                                                 std::make_unique<KCRtnetlinkRouteWatch>(), QStringLiteral("/etc"),
                                                 KCTimerSource::system(), parent);
}

KCLinuxDynamicStore::Names KCLinuxDynamicStore::readNames() const
{
    Names names;
    const auto staticHostname = readStaticHostname(QDir(m_configurationFolder).filePath(QStringLiteral("hostname")));
    if (staticHostname) {
        // The first label: "box.example.org" gives "box". A name starting with "." gives an empty
        // label, so localHostName stays none.
        const QString label = staticHostname->section(QLatin1Char('.'), 0, 0);
        if (!label.isEmpty())
            names.localHostName = label;
    }
    const auto pretty = m_hostnamed->prettyHostname();
    // An empty pretty name falls back to the whole static name, for example "box.example.org", not
    // just its first label.
    if (pretty && !pretty->isEmpty())
        names.computerName = *pretty;
    else
        names.computerName = staticHostname;
    return names;
}

QList<KCLinuxDynamicStore::FileStamp> KCLinuxDynamicStore::stampConfigurationFiles() const
{
    QList<FileStamp> stamps;
    for (const QString &name : configurationFiles) {
        FileStamp stamp;
        struct stat info{};
        // When stat fails the stamp stays all default, so a deleted file compares unequal to its
        // earlier stamp.
        if (::stat(QFile::encodeName(QDir(m_configurationFolder).filePath(name)).constData(), &info) == 0) {
            stamp.exists = true;
            // The inode catches a file replaced by rename, even when its size and time match the
            // old one.
            stamp.inode = info.st_ino;
            stamp.size = info.st_size;
            // For example, tv_sec 10 and tv_nsec 5 give 10000000005.
            stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        }
        stamps.append(stamp);
    }
    return stamps;
}

void KCLinuxDynamicStore::watchConfigurationFiles()
{
    const QStringList watched = m_folderWatch.files();
    for (const QString &name : configurationFiles) {
        const QString path = QDir(m_configurationFolder).filePath(name);
        // This runs again on each folder change, so a file that appears or is recreated gets its
        // own watch; the contains check keeps a path from being added twice.
        if (!watched.contains(path) && QFile::exists(path))
            m_folderWatch.addPath(path);
    }
}

void KCLinuxDynamicStore::configurationFolderChanged()
{
    watchConfigurationFiles();
    // The folder changes for many reasons (resolv.conf, mtab); only our two files matter.
    const QList<FileStamp> stamps = stampConfigurationFiles();
    // Equal stamps mean neither file changed, so no read is scheduled.
    if (stamps == m_fileStamps)
        return;
    m_fileStamps = stamps;
    namesMayHaveChanged();
}

void KCLinuxDynamicStore::namesMayHaveChanged()
{
    m_namesDirty = true;
    // Only the first event of a burst starts the timer. Later events just set flags, so settle
    // runs once, settleTime after the first event.
    if (!m_settleTimer->isActive())
        m_settleTimer->start(settleTime);
}

void KCLinuxDynamicStore::routingMayHaveChanged()
{
    m_routingDirty = true;
    if (!m_settleTimer->isActive())
        m_settleTimer->start(settleTime);
}

void KCLinuxDynamicStore::settle()
{
    KCDynamicStoreKeys changed;
    // The flag is cleared as it is read; an event arriving after this sets it again and restarts
    // the idle timer.
    if (std::exchange(m_namesDirty, false)) {
        const Names names = readNames();
        if (names.computerName != m_names.computerName)
            changed |= KCDynamicStoreKey::ComputerName;
        if (names.localHostName != m_names.localHostName)
            changed |= KCDynamicStoreKey::HostNames;
        m_names = names;
    }
    if (std::exchange(m_routingDirty, false)) {
        const auto globalIPv4 = m_routing.defaultIPv4Route();
        if (globalIPv4 != m_globalIPv4)
            changed |= KCDynamicStoreKey::GlobalIPv4;
        m_globalIPv4 = globalIPv4;
    }
    // settled is emitted even when no key changed.
    if (changed)
        Q_EMIT keysChanged(changed);
    Q_EMIT settled();
}
