#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;

// One status entry of the tray menu. A tray menu reaches the panel over DBusMenu, which carries
// actions but no widgets of ours, so the entry is a pair of actions kept in step with `status`:
// the status itself (the status light as its icon, the status in words as its text) and, right
// after it, the help for that status ("More info…", or "Fix…" when the screen-sharing service is
// off), shown only where the status has help.
class StatusMenuItemView final : public QObject {
    Q_OBJECT
public:
    // Puts both actions into the menu before `before` (at the end when it is null). The help
    // action, and the status action while the status has help, call showErrorInfo.
    StatusMenuItemView(QMenu *menu, QAction *before, std::function<void()> showErrorInfo, QObject *parent = nullptr);

    qint64 status() const { return _status; }
    void setStatus(qint64 status) { _status = status; }
    // Applies the status table; signedIn decides how 0 and unknown values read.
    void update(bool signedIn);

    // The status light and text.
    QAction *statusLabel() const { return _statusLabel; }
    // The help for the status.
    QAction *moreInfoButton() const { return _moreInfoButton; }
    // Hides both actions (the status item's menu shown without status), or shows them again.
    void setVisible(bool visible);

private:
    QPointer<QAction> _statusLabel;
    QPointer<QAction> _moreInfoButton;
    qint64 _status = 0;
    bool _visible = true;
    bool _hasHelp = false;
};
