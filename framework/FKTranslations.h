#pragma once

#include "FKExport.h"

#include <QLocale>

// The texts of FendrelKit's translation keys ("WG_BACK" and the like; the code looks them up with
// qtTrId, and .ui files name them as ids). The English texts are always installed, so no key ever
// shows on screen; the locale's texts, where we have them, take precedence.
namespace FKTranslations {

// Installs the translators on the application; call once, after the application object exists.
// False when not even the English texts could be loaded.
FK_EXPORT bool install(const QLocale &locale = QLocale());

} // namespace FKTranslations
