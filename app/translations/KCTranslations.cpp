/*
 * Loads the bundled English translation once and installs it on the application.
 */
#include "KCTranslations.h"

#include <QCoreApplication>
#include <QTranslator>

namespace KCTranslations {

bool install()
{
    // Set only after a successful load, so repeated calls return true at once, while a failed load
    // can be tried again.
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    // Parented to the application instance, so the translator lives as long as the application
    // does.
    auto *loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QStringLiteral(":/i18n/kovra-connect_en.qm"))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

} // namespace KCTranslations
