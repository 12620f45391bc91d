// The daemon's credential file as the keychain finds it on disk.
//
// Input: the file's bytes, written as "system-keychain.json" in a folder of its own.
//
// Invariants: no crash; the file is never changed, removed or replaced by reading it. Either the
// keychain opens it, lists accounts it can look up, and a change saves a file that opens again
// with every account and password as they were; or it is damaged: one copy of it, byte for byte,
// is kept beside it, every operation answers InvalidKeychain without touching it, and a keychain
// opened afresh (a restart) says the same without keeping a second copy.

#include "KCFuzzSupport.h"

#include "KCFileKeychain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

const QString FileName = QStringLiteral("system-keychain.json");
const QString FuzzService = QStringLiteral("fuzz-service");

using KCFuzz::contentOf;

QStringList damagedCopies(const QString &folder)
{
    return KCFuzz::damagedCopies(folder, FileName);
}

// The services the file's items name, as any JSON reader sees them.
QSet<QString> servicesNamedIn(const QByteArray &content)
{
    QSet<QString> services;
    const QJsonArray items = QJsonDocument::fromJson(content).object().value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items)
        services.insert(item.toObject().value(QStringLiteral("service")).toString());
    return services;
}

// Every account of each service with its password, as the keychain answers.
QMap<QString, QMap<QString, QString>> itemsOf(KCKeychain &keychain, const QSet<QString> &services)
{
    QMap<QString, QMap<QString, QString>> items;
    for (const QString &service : services) {
        QStringList accounts;
        const KCKeychainStatus listed = keychain.copyAccounts(service, &accounts);
        KC_FUZZ_CHECK(listed == KCKeychainStatusCode::Success, QStringLiteral("listing %1 gave %2").arg(service).arg(listed));
        for (const QString &account : accounts) {
            QString password;
            const KCKeychainStatus found = keychain.findGenericPassword(service, account, &password);
            KC_FUZZ_CHECK(found == KCKeychainStatusCode::Success, QStringLiteral("a listed account is not found: %1").arg(found));
            KC_FUZZ_CHECK(!items[service].contains(account), QStringLiteral("account %1 listed twice").arg(account));
            items[service].insert(account, password);
        }
    }
    return items;
}

void checkDamaged(KCKeychain &keychain, const QString &path, const QByteArray &content)
{
    constexpr KCKeychainStatus Invalid = KCKeychainStatusCode::InvalidKeychain;
    QStringList accounts;
    QString password;
    KC_FUZZ_CHECK(keychain.copyAccounts(FuzzService, &accounts) == Invalid && accounts.isEmpty(), QStringLiteral("listed from a damaged file"));
    KC_FUZZ_CHECK(keychain.addGenericPassword(FuzzService, QStringLiteral("a"), QStringLiteral("p")) == Invalid, QStringLiteral("added to a damaged file"));
    KC_FUZZ_CHECK(keychain.findGenericPassword(FuzzService, QStringLiteral("a"), &password) == Invalid, QStringLiteral("found in a damaged file"));
    KC_FUZZ_CHECK(keychain.deleteGenericPassword(FuzzService, QStringLiteral("a")) == Invalid, QStringLiteral("deleted from a damaged file"));
    KC_FUZZ_CHECK(contentOf(path) == content && QFile::exists(path), QStringLiteral("the damaged file was changed"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KCFuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = KCFuzz::scratchDirectory();
    KCFuzz::emptyDirectory(folder);
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = QDir(folder).filePath(FileName);
    {
        QFile file(path);
        KC_FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(content) == content.size(), file.errorString());
    }

    KCFileKeychain keychain(folder);
    const KCKeychainStatus opened = keychain.open();
    KC_FUZZ_CHECK(contentOf(path) == content && QFile::exists(path), QStringLiteral("opening changed the file"));
    const QStringList copies = damagedCopies(folder);

    if (opened == KCKeychainStatusCode::InvalidKeychain) {
        KC_FUZZ_CHECK(copies.size() == 1, QStringLiteral("damaged with %1 copies kept").arg(copies.size()));
        KC_FUZZ_CHECK(contentOf(QDir(folder).filePath(copies.front())) == content, QStringLiteral("the copy kept differs"));
        checkDamaged(keychain, path, content);
        KCFileKeychain restarted(folder);
        KC_FUZZ_CHECK(restarted.open() == KCKeychainStatusCode::InvalidKeychain, QStringLiteral("damaged, then not after a restart"));
        checkDamaged(restarted, path, content);
        KC_FUZZ_CHECK(damagedCopies(folder).size() == 1, QStringLiteral("a restart kept a second copy"));
        return 0;
    }

    KC_FUZZ_CHECK(opened == KCKeychainStatusCode::Success, QStringLiteral("opening gave %1").arg(opened));
    KC_FUZZ_CHECK(copies.isEmpty(), QStringLiteral("opened and kept a damaged copy"));
    const QSet<QString> services = servicesNamedIn(content);
    const auto items = itemsOf(keychain, services);

    // A change writes the whole file; what it wrote must open again with the same items.
    KC_FUZZ_CHECK(keychain.addGenericPassword(FuzzService, QStringLiteral("added"), QStringLiteral("secret")) != KCKeychainStatusCode::IOError,
                  QStringLiteral("cannot save"));
    KCFileKeychain restarted(folder);
    KC_FUZZ_CHECK(restarted.open() == KCKeychainStatusCode::Success, QStringLiteral("the keychain's own file does not open: %1").arg(QString::fromUtf8(contentOf(path))));
    QSet<QString> withAdded = services;
    withAdded.insert(FuzzService);
    auto expected = items;
    expected[FuzzService].insert(QStringLiteral("added"), items.value(FuzzService).value(QStringLiteral("added"), QStringLiteral("secret")));
    KC_FUZZ_CHECK(itemsOf(restarted, withAdded) == expected, QStringLiteral("the items changed on the way through the file"));
    return 0;
}
