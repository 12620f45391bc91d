#pragma once

#include <QWidget>

#include <functional>

struct KCGuideEnvironment;
class PreferencesViewController;

// The Preferences window. Closing it first applies every tab's settings that must be applied; a
// tab that refuses (an invalid manual address) keeps the window open. The window deletes itself
// once closed: a new one is made each time Preferences are opened.
class PreferencesWindowController final : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesWindowController(const KCGuideEnvironment &environment, QWidget *parent = nullptr);
    ~PreferencesWindowController() override;

    PreferencesViewController *contentViewController() const { return _tabs; }

    // Whether the window may close now; asks the tabs in order and stops at the first refusal.
    bool windowShouldClose();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    PreferencesViewController *_tabs;
    std::function<void(bool)> _hideDockIcon;
    bool _placed = false;
};
