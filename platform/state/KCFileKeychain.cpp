/*
 * Keeps generic passwords in memory, loaded from one JSON file and written back whole through
 * KCAtomicFile after each change. Every public call goes through open(), which does nothing once
 * the state is Open. While the state is Closed or Damaged, open() reloads, so a file that was
 * repaired, replaced or removed is picked up by the next call. load() checks the whole file before
 * it replaces m_items and sends any flaw to setDamaged. A failed save keeps the change in memory
 * and sets m_unsaved, which addGenericPassword uses to try again.
 */
#include "KCFileKeychain.h"

#include "KCAtomicFile.h"
#include "KCLog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

const QString FileName = QStringLiteral("system-keychain.json");
const QString VersionKey = QStringLiteral("version");
const QString ItemsKey = QStringLiteral("items");
const QString ClassKey = QStringLiteral("class");
const QString ServiceKey = QStringLiteral("service");
const QString AccountKey = QStringLiteral("account");
const QString PasswordKey = QStringLiteral("password");
const QString GenericPasswordClass = QStringLiteral("genp");
constexpr int FormatVersion = 1;

} // namespace

KCFileKeychain::KCFileKeychain(const QString &directory)
    : KCFileKeychain(directory, FileName)
{
}

KCFileKeychain::KCFileKeychain(const QString &directory, const QString &fileName)
    : m_path(QDir(directory).filePath(fileName))
{
}

KCKeychainStatus KCFileKeychain::open()
{
    if (m_state == State::Open)
        return KCKeychainStatusCode::Success;
    return load();
}

KCKeychainStatus KCFileKeychain::load()
{
    struct stat st {};
    FileIdentity identity;
    // lstat identifies a symbolic link itself rather than its target. Device, inode, size and
    // nanosecond modification time together tell a rewritten file from the one already found
    // damaged.
    if (::lstat(QFile::encodeName(m_path).constData(), &st) == 0)
        identity = {st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    // Still the file already found damaged: say so again without logging and copying again.
    if (m_state == State::Damaged && identity == m_damagedIdentity)
        return KCKeychainStatusCode::InvalidKeychain;

    // Temporaries left by a killed writer are cleared before reading.
    KCAtomicFile::removeStaleTemporaries(m_path);
    QByteArray data;
    QString error;
    switch (KCAtomicFile::read(m_path, MaxFileSize, &data, &error)) {
    case KCAtomicFile::ReadStatus::Missing:
        // A missing file is an empty keychain, not damage; the first change creates it.
        m_items.clear();
        m_state = State::Open;
        return KCKeychainStatusCode::Success;
    case KCAtomicFile::ReadStatus::TooLarge:
        // No content is passed, so no copy of an oversized file is kept.
        return setDamaged(identity, QStringLiteral("larger than %1 bytes").arg(MaxFileSize), nullptr);
    case KCAtomicFile::ReadStatus::Failed:
        // A read error is not damage: the state goes to Closed so the next call retries. The
        // message is logged only when it differs from the previous one, so repeated calls do not
        // flood the log.
        if (error != m_lastReadError)
            qCCritical(lcKC).noquote() << QStringLiteral("Cannot read the credential file: %1").arg(error);
        m_lastReadError = error;
        m_state = State::Closed;
        return KCKeychainStatusCode::NotAvailable;
    case KCAtomicFile::ReadStatus::Ok:
        break;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return setDamaged(identity, QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset), &data);
    // toInteger(-1) makes a missing or non-numeric version fail the check, as does any version
    // other than 1.
    if (!document.isObject() || document.object().value(VersionKey).toInteger(-1) != FormatVersion
        || !document.object().value(ItemsKey).isArray())
        return setDamaged(identity, QStringLiteral("not a credential file of a known version"), &data);

    QList<Item> items;
    const QJsonArray array = document.object().value(ItemsKey).toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        // The isObject check is needed because toObject on a non-object yields an empty object.
        // Requiring exactly four keys makes an item with extra fields count as damage too.
        const bool wellFormed = array.at(i).isObject() && object.size() == 4
            && object.value(ClassKey).toString() == GenericPasswordClass && object.value(ServiceKey).isString()
            && object.value(AccountKey).isString() && object.value(PasswordKey).isString();
        if (!wellFormed)
            return setDamaged(identity, QStringLiteral("item %1 is not a generic password").arg(i), &data);
        Item item{object.value(ServiceKey).toString(), object.value(AccountKey).toString(), object.value(PasswordKey).toString()};
        for (const Item &earlier : std::as_const(items)) {
            // Two passwords for one account: there is no telling which one is right.
            if (earlier.service == item.service && earlier.account == item.account)
                return setDamaged(identity, QStringLiteral("item %1 repeats an account").arg(i), &data);
        }
        items.append(item);
    }
    // m_items is replaced only after every item has passed, so a half-read file never becomes the
    // keychain. Clearing m_lastReadError lets a later identical read error be logged again.
    m_items = items;
    m_state = State::Open;
    m_lastReadError.clear();
    return KCKeychainStatusCode::Success;
}

KCKeychainStatus KCFileKeychain::setDamaged(const FileIdentity &identity, const QString &reason, const QByteArray *content)
{
    // Emptying the items means no account from an earlier good load is served while the file is
    // damaged.
    m_items.clear();
    m_state = State::Damaged;
    m_damagedIdentity = identity;
    QString kept = QStringLiteral("it is too large to copy");
    if (content) {
        QString error;
        const QString copy = keepCopy(*content, &error);
        kept = copy.isEmpty() ? QStringLiteral("no copy could be kept (%1)").arg(error) : QStringLiteral("a copy is kept as %1").arg(copy);
    }
    qCCritical(lcKC).noquote() << QStringLiteral("Credential file %1 is damaged (%2); %3. Accounts cannot be read or changed until the file is repaired, replaced or removed.")
                                      .arg(m_path, reason, kept);
    return KCKeychainStatusCode::InvalidKeychain;
}

QString KCFileKeychain::keepCopy(const QByteArray &content, QString *error) const
{
    const QFileInfo info(m_path);
    const QDir directory = info.absoluteDir();
    // The same damaged file seen again after a restart needs no second copy.
    const QStringList copies = directory.entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
    for (const QString &name : copies) {
        QByteArray existing;
        QString ignored;
        if (KCAtomicFile::read(directory.filePath(name), MaxFileSize, &existing, &ignored) == KCAtomicFile::ReadStatus::Ok && existing == content)
            return directory.filePath(name);
    }
    const QString base = KCAtomicFile::damagedName(m_path);
    QString target = base;
    // The first free name wins: if base and base-1 both exist, the copy goes to base-2.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = QStringLiteral("%1-%2").arg(base).arg(n);
    if (!KCAtomicFile::write(target, content, error))
        return {};
    return target;
}

KCKeychainStatus KCFileKeychain::persist()
{
    // Set before the write so that every failure path leaves it true.
    m_unsaved = true;
    QJsonArray items;
    for (const Item &item : std::as_const(m_items))
        items.append(QJsonObject{{ClassKey, GenericPasswordClass}, {ServiceKey, item.service}, {AccountKey, item.account}, {PasswordKey, item.password}});
    const QJsonObject top{{VersionKey, FormatVersion}, {ItemsKey, items}};
    QString error;
    // The folder is ensured on each save, so a removed folder is recreated 0700 before the file is
    // written.
    if (!KCAtomicFile::ensurePrivateDirectory(QFileInfo(m_path).absolutePath(), &error)
        || !KCAtomicFile::write(m_path, QJsonDocument(top).toJson(QJsonDocument::Indented), &error)) {
        qCCritical(lcKC).noquote() << QStringLiteral("Cannot save the credential file: %1; the change is kept in memory").arg(error);
        return KCKeychainStatusCode::IOError;
    }
    m_unsaved = false;
    return KCKeychainStatusCode::Success;
}

qsizetype KCFileKeychain::indexOf(const QString &service, const QString &account) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).service == service && m_items.at(i).account == account)
            return i;
    }
    // -1 means no item has this service and account.
    return -1;
}

KCKeychainStatus KCFileKeychain::copyAccounts(const QString &service, QStringList *accounts)
{
    // Cleared before open() so that a failed open leaves an empty list rather than stale names.
    accounts->clear();
    if (const KCKeychainStatus status = open())
        return status;
    for (const Item &item : std::as_const(m_items)) {
        if (item.service == service)
            accounts->append(item.account);
    }
    return KCKeychainStatusCode::Success;
}

KCKeychainStatus KCFileKeychain::addGenericPassword(const QString &service, const QString &account, const QString &password)
{
    if (const KCKeychainStatus status = open())
        return status;
    if (indexOf(service, account) >= 0) {
        // An item that exists only in memory is not really there yet: try to save it again.
        if (m_unsaved)
            if (const KCKeychainStatus status = persist())
                return status;
        return KCKeychainStatusCode::DuplicateItem;
    }
    m_items.append(Item{service, account, password});
    return persist();
}

KCKeychainStatus KCFileKeychain::setGenericPassword(const QString &service, const QString &account, const QString &password)
{
    if (const KCKeychainStatus status = open())
        return status;
    const qsizetype index = indexOf(service, account);
    // Adding and replacing both end in a single persist call, so either change costs one write.
    if (index < 0)
        m_items.append(Item{service, account, password});
    else
        m_items[index].password = password;
    return persist();
}

KCKeychainStatus KCFileKeychain::findGenericPassword(const QString &service, const QString &account, QString *password)
{
    if (const KCKeychainStatus status = open())
        return status;
    const qsizetype index = indexOf(service, account);
    if (index < 0)
        return KCKeychainStatusCode::ItemNotFound;
    if (password)
        *password = m_items.at(index).password;
    return KCKeychainStatusCode::Success;
}

KCKeychainStatus KCFileKeychain::deleteGenericPassword(const QString &service, const QString &account)
{
    if (const KCKeychainStatus status = open())
        return status;
    const qsizetype index = indexOf(service, account);
    if (index < 0)
        return KCKeychainStatusCode::ItemNotFound;
    // The removal stays in memory even if the save that follows fails.
    m_items.removeAt(index);
    return persist();
}
