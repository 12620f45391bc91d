/*
 * Loads the library's translations from the resource folder and installs them on the application.
 * The English file must load, or nothing is installed and install() returns false. A second
 * translator for the locale is added on top only when one exists. Both translators are parented to
 * the application, so they live as long as it does.
 */
#include "FKTranslations.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {

const QString resourceFolder = QStringLiteral(":/fendrelkit/i18n");
const QString baseName = QStringLiteral("fendrelkit");

} // namespace

namespace FKTranslations {

bool install(const QLocale &locale)
{
    auto *english = new QTranslator(QCoreApplication::instance());
    if (!english->load(baseName + QStringLiteral("_en"), resourceFolder)) {
        delete english;
        return false;
    }
    QCoreApplication::installTranslator(english);
    // Installed last, asked first.
    auto *localised = new QTranslator(QCoreApplication::instance());
    // An English locale needs no second translator, because its texts are already installed.
    // Otherwise load() tries the locale's names, such as "fendrelkit_de_DE" and then
    // "fendrelkit_de". A missing file only drops that translator, and install() still returns
    // true.
    if (locale.language() != QLocale::English
        && localised->load(locale, baseName, QStringLiteral("_"), resourceFolder)) {
        QCoreApplication::installTranslator(localised);
    } else {
        delete localised;
    }
    return true;
}

} // namespace FKTranslations
