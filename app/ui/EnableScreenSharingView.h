#pragma once

#include "FKSystemSettings.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class EnableScreenSharingView;
}
class HelperToolClient;
class InstructionView;
class KCLocalServices;
class KCNotificationCenter;
class QLabel;

// The window that explains how to switch on screen sharing on this desktop, with a button that
// opens the desktop's sharing settings. While it is shown it looks once a second for a VNC server;
// as soon as one listens it posts "screenSharingEnabled", once, and closes. Closed by the user
// first, it posts nothing.
class EnableScreenSharingView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int checkInterval = 1000;

    EnableScreenSharingView(HelperToolClient &helper, KCNotificationCenter &center, KCLocalServices &services,
                            const FKSystemSettings::Desktop &desktop = FKSystemSettings::Desktop::current(), QWidget *parent = nullptr);
    ~EnableScreenSharingView() override;

    bool isChecking() const { return timer.isActive(); }
    QList<InstructionView *> instructions() const { return _instructions; }

public Q_SLOTS:
    void openSharingSettings();

Q_SIGNALS:
    // The VNC server was asked once more.
    void checked(bool screenSharing);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void tick();

    std::unique_ptr<Ui::EnableScreenSharingView> _ui;
    HelperToolClient &_helper;
    KCNotificationCenter &_center;
    KCLocalServices &_services;
    QLabel *_screenSharingLabel;
    QList<InstructionView *> _instructions;
    QTimer timer;
    bool _probing = false;
    bool _posted = false;
    bool _placed = false;
};
