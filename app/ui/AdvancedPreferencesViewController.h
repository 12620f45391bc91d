#pragma once

#include "KCGuideEnvironment.h"
#include "KCTabViewController.h"

#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class AdvancedPreferencesViewController;
}
class KCDefaultsStore;
class KCWidgetAlertPresenter;
class QButtonGroup;
class QLineEdit;
class QRadioButton;

// Preferences' Advanced tab: automatic port mapping, or manual with the public address and port
// the user forwarded by hand. The settings reach the daemon when the tab disappears and when the
// window is asked to close, and only when they differ from what the daemon holds; an invalid or
// private address is refused with an alert and keeps the window open.
class AdvancedPreferencesViewController final : public KCTabViewController {
    Q_OBJECT
public:
    // The port-mapping modes, the radio buttons' tags.
    static constexpr qint64 manualMode = 1;
    static constexpr qint64 automaticMode = 2;
    // Before the daemon's settings arrived.
    static constexpr qint64 notLoaded = -1;

    explicit AdvancedPreferencesViewController(const KCGuideEnvironment &environment, QWidget *parent = nullptr);
    ~AdvancedPreferencesViewController() override;

    // Sends the tab's settings to the daemon when they changed; false (after an alert) when the
    // manual address is not a public address.
    bool applySettings() override;

    qint64 portMappingMode() const { return _portMappingMode; }
    void setPortMappingMode(qint64 mode);
    std::optional<QString> customAddress() const { return _customAddress; }
    quint32 customPortNumber() const { return _customPortNumber; }
    bool showCustomPortNumberTextField() const { return _portMappingMode != automaticMode; }
    bool isSignedIn() const { return _isSignedIn; }

    QRadioButton *automaticRadioButton() const;
    QRadioButton *manualRadioButton() const;
    QLineEdit *customAddressField() const;
    QLineEdit *customPortField() const;

public Q_SLOTS:
    void togglePortMappingMode(int tag);
    void clearCustomFields();
    void controlTextDidEndEditing();

Q_SIGNALS:
    // The daemon's settings were fetched (or the fetch failed) when the tab loaded.
    void settingsLoaded(bool success);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct DaemonSettings {
        qint64 mode = notLoaded;
        QString address;
        quint32 port = 0;
    };

    void loadFromDaemonClient();
    void showAddressAndPort(const QString &address, quint32 port);
    void refreshSignedIn();
    void refreshPlaceholders();
    void refresh();
    bool validateAddress();
    // The port the daemon uses for 0: the client's default for the service in use.
    quint32 effectivePort(quint32 port) const;

    std::unique_ptr<Ui::AdvancedPreferencesViewController> _ui;
    KCGuideEnvironment _env;
    std::unique_ptr<KCWidgetAlertPresenter> _alerts;
    QButtonGroup *_modes;
    qint64 _portMappingMode = notLoaded;
    std::optional<QString> _customAddress;
    quint32 _customPortNumber = 0;
    bool _isSignedIn = false;
    bool _alertShown = false;
    // What the daemon holds, as far as this tab knows: what it last read or sent.
    DaemonSettings _daemon;
};
