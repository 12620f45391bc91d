#pragma once

#include <QWidget>

// A Preferences tab whose settings must be applied before the window may close: the window asks
// applySettings() and stays open when it answers false.
class KCTabViewController : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual bool applySettings() { return true; }
};
