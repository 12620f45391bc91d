#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <chrono>
#include <memory>

class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;
class QTimer;

// The status item: a tray icon with the application's menu, its picture set by its name in the
// icon theme (the panel receives the name, not pixels).
//
// Qt decides once per process how to reach the tray: as a StatusNotifierItem when a
// StatusNotifierWatcher is on the session bus the first time it asks, else through the X11 tray
// (which Qt follows when it comes and goes). At login the panel often starts after us, so the
// icon is not made until the watcher is there, or until a short wait for it ran out. A panel that
// restarts later gets the item again from Qt itself.
class KCTrayIcon final : public QObject {
    Q_OBJECT
public:
    static constexpr char WatcherService[] = "org.kde.StatusNotifierWatcher";

    // waitForWatcher: how long to wait for a StatusNotifierWatcher that is not there yet.
    explicit KCTrayIcon(QMenu *menu, std::chrono::milliseconds waitForWatcher = std::chrono::seconds(10),
                        const QDBusConnection &sessionBus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~KCTrayIcon() override;

    // Shows the icon (once the tray is known) or takes it away.
    void setVisible(bool visible);
    bool isVisible() const { return _visible; }
    // The picture, by its name in the icon theme; kept while the icon is hidden.
    void setIconName(const QString &name);
    QString iconName() const { return _iconName; }
    void setToolTip(const QString &toolTip);

    // Whether the way to the tray is known yet, and whether there is a tray at all.
    bool isTrayKnown() const { return _trayKnown; }
    bool hasTray() const;
    // Where the icon is on screen, when the tray says so (an X11 tray does; a StatusNotifierItem
    // host does not).
    QRect geometry() const;

Q_SIGNALS:
    // The way to the tray is known: hasTray() answers from now on.
    void trayKnown(bool available);
    // The icon was clicked (or activated from the keyboard).
    void activated();

private:
    void makeIcon();

    QMenu *_menu;
    QDBusConnection _bus;
    std::unique_ptr<QSystemTrayIcon> _icon;
    QDBusServiceWatcher *_watcher = nullptr;
    QTimer *_waitTimer = nullptr;
    QString _iconName;
    QString _toolTip;
    bool _visible = false;
    bool _trayKnown = false;
};
