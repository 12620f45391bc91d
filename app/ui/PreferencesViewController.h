#pragma once

#include "FKResizableTabViewController.h"

struct KCGuideEnvironment;
class AdvancedPreferencesViewController;
class GeneralPreferencesViewController;

// Preferences' two tabs, General and Advanced; the window takes each tab's size and its label as
// title.
class PreferencesViewController final : public FKResizableTabViewController {
    Q_OBJECT
public:
    explicit PreferencesViewController(const KCGuideEnvironment &environment, QWidget *parent = nullptr);

    GeneralPreferencesViewController *general() const { return _general; }
    AdvancedPreferencesViewController *advanced() const { return _advanced; }

private:
    GeneralPreferencesViewController *_general;
    AdvancedPreferencesViewController *_advanced;
};
