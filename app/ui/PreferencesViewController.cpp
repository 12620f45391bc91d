/*
 * Builds the Preferences tab container. It holds a General page and an Advanced page, both made
 * from the same environment, names each page with its translation key, and opens on General.
 */
#include "PreferencesViewController.h"

#include "AdvancedPreferencesViewController.h"
#include "GeneralPreferencesViewController.h"

PreferencesViewController::PreferencesViewController(const KCGuideEnvironment &environment, QWidget *parent)
    : FKResizableTabViewController(parent)
    , _general(new GeneralPreferencesViewController(environment))
    , _advanced(new AdvancedPreferencesViewController(environment))
{
    // The identifiers are the tabs' translation keys; their texts become the labels.
    _general->setObjectName(QStringLiteral("PREFS_TAB_GENERAL"));
    _advanced->setObjectName(QStringLiteral("PREFS_TAB_ADVANCED"));
    // The addTab order puts General at index 0, which setCurrentIndex then selects; the labels are
    // left empty here.
    addTab(_general, QString());
    addTab(_advanced, QString());
    setCurrentIndex(0);
}
