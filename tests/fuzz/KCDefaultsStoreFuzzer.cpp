// The daemon's settings file as the defaults store finds it on disk at start.
//
// Input: the file's bytes, written as "<domain>.json" in a folder of its own.
//
// Invariants: no crash; the store either loads the file, which then stays exactly as it was and
// every entry of its values can be read, or keeps it aside under a ".damaged-" name, byte for
// byte, and starts empty: never both, never neither. A store that loaded saves a file that loads
// again with the same values; a store that started empty saves a file that loads.

#include "KCFuzzSupport.h"

#include "KCJsonDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString Domain = QStringLiteral("com.fendrel.kovra.connect");
const QString MarkerKey = QStringLiteral("fuzz-marker");

using KCFuzz::contentOf;

QStringList damagedCopies(const QString &folder)
{
    return KCFuzz::damagedCopies(folder, Domain + QStringLiteral(".json"));
}

// The entries the file's "values" object names, as any JSON reader sees them: what a store that
// loaded it must answer for.
QStringList keysNamedIn(const QByteArray &content)
{
    const QJsonDocument document = QJsonDocument::fromJson(content);
    return document.object().value(QStringLiteral("values")).toObject().keys();
}

// Equal and of the same kind all the way down (QVariant's own == takes 1 and 1.0 as equal).
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        return x.size() == y.size() && std::equal(x.cbegin(), x.cend(), y.cbegin(), sameValue);
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        return x.keys() == y.keys() && std::equal(x.cbegin(), x.cend(), y.cbegin(), sameValue);
    }
    return a == b;
}

QString describe(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact));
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
    const QString path = QDir(folder).filePath(Domain + QStringLiteral(".json"));
    {
        QFile file(path);
        KC_FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(content) == content.size(), file.errorString());
    }

    KCJsonDefaultsStore store(folder, Domain);
    const bool stillThere = QFile::exists(path);
    const QStringList copies = damagedCopies(folder);
    const QStringList keys = keysNamedIn(content);

    if (stillThere) {
        KC_FUZZ_CHECK(copies.isEmpty(), QStringLiteral("loaded and kept aside as %1").arg(copies.join(QLatin1Char(' '))));
        KC_FUZZ_CHECK(contentOf(path) == content, QStringLiteral("loading changed the file"));
        for (const QString &key : keys)
            KC_FUZZ_CHECK(store.objectForKey(key).isValid(), QStringLiteral("loaded, yet \"%1\" has no value").arg(key));
    } else {
        KC_FUZZ_CHECK(copies.size() == 1, QStringLiteral("the file is gone with %1 copies kept").arg(copies.size()));
        KC_FUZZ_CHECK(contentOf(QDir(folder).filePath(copies.front())) == content, QStringLiteral("the copy kept aside differs"));
        for (const QString &key : keys)
            KC_FUZZ_CHECK(!store.objectForKey(key).isValid(), QStringLiteral("kept aside, yet \"%1\" has a value").arg(key));
    }

    // Any change writes the whole store; what it wrote must load again as it was.
    KC_FUZZ_CHECK(store.setObject(true, MarkerKey), QStringLiteral("cannot save"));
    KCJsonDefaultsStore reloaded(folder, Domain);
    KC_FUZZ_CHECK(damagedCopies(folder).size() == copies.size(), QStringLiteral("the store's own file did not load: %1").arg(QString::fromUtf8(contentOf(path))));
    KC_FUZZ_CHECK(reloaded.objectForKey(MarkerKey) == QVariant(true), QStringLiteral("the change was not saved"));
    for (const QString &key : keys) {
        if (key == MarkerKey)
            continue;
        const QVariant before = store.objectForKey(key);
        const QVariant after = reloaded.objectForKey(key);
        KC_FUZZ_CHECK(sameValue(before, after),
                      QStringLiteral("\"%1\" was %2 and reads back as %3").arg(key, describe(before), describe(after)));
    }
    return 0;
}
