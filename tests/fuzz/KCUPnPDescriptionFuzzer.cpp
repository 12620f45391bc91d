// The router's UPnP root description, as the discovery hands the fetched document to the parser.
//
// Input: the document's bytes.
//
// Invariants: no crash (nor a stack exhausted by nesting, nor memory by entities); an empty or
// oversized document is refused; what comes out names at most the maker, the model and its
// number, each a non-blank trimmed string. (What a refused document leaves behind is the
// caller's to ignore, and the discovery does.)

#include "KCFuzzSupport.h"

#include "KCDaemonUPNPIGDDescriptionParser.h"

#include <QSet>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KCFuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QSet<QString> keys = {QStringLiteral("manufacturer"), QStringLiteral("modelName"),
                                       QStringLiteral("modelNumber")};
    const QByteArrayView document(data, qsizetype(size));
    KCDaemonUPNPIGDDescriptionParser parser;
    const bool parsed = parser.parse(document);
    const QVariantMap information = parser.routerInformation();

    if (size == 0 || size > size_t(KCDaemonUPNPIGDDescriptionParser::kMaximumDocumentSize))
        KC_FUZZ_CHECK(!parsed && information.isEmpty(), QStringLiteral("an empty or oversized document was read"));
    for (auto it = information.cbegin(); it != information.cend(); ++it) {
        KC_FUZZ_CHECK(keys.contains(it.key()), QStringLiteral("unexpected key %1").arg(it.key()));
        KC_FUZZ_CHECK(it.value().typeId() == QMetaType::QString, QStringLiteral("%1 is not a string").arg(it.key()));
        const QString value = it.value().toString();
        KC_FUZZ_CHECK(!value.isEmpty() && value == value.trimmed(), QStringLiteral("%1 is blank or untrimmed: \"%2\"").arg(it.key(), value));
    }
    return 0;
}
