#pragma once

// The application's texts: installs the English texts of every localisation key, so that
// qtTrId("KEY") gives the text and never the key. Call once, after the application object exists.
namespace KCTranslations {
bool install();
} // namespace KCTranslations
