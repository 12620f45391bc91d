/*
 * Delays making the QSystemTrayIcon until it is known how Qt will reach the tray. Three paths race
 * to call makeIcon: an asynchronous NameHasOwner query for the watcher service, a service watcher
 * that fires when that service registers, and a single-shot timer that ends the wait. makeIcon
 * does its work only once, guarded by _trayKnown. It applies the icon name, tooltip and visibility
 * that the setters stored in the meantime.
 */
#include "KCTrayIcon.h"

#include "KCAppLog.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

KCTrayIcon::KCTrayIcon(QMenu *menu, std::chrono::milliseconds waitForWatcher, const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent)
    , _menu(menu)
    , _bus(sessionBus)
{
    // Without a usable session bus there is nothing to wait for, so the icon is made at once.
    if (!_bus.isConnected() || !_bus.interface()) {
        makeIcon();
        return;
    }
    // Covers a watcher that appears before the wait runs out. Later registrations do nothing,
    // because _trayKnown is set by then.
    _watcher = new QDBusServiceWatcher(QString::fromLatin1(WatcherService), _bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (!_trayKnown)
            makeIcon();
    });
    _waitTimer = new QTimer(this);
    _waitTimer->setSingleShot(true);
    connect(_waitTimer, &QTimer::timeout, this, [this] {
        if (_trayKnown)
            return;
        KC_APP_LOG(QStringLiteral("No StatusNotifierWatcher on the session bus; using the X11 tray if there is one"));
        makeIcon();
    });
    // Started before the query is sent, so a reply that never comes still ends the wait.
    _waitTimer->start(waitForWatcher);
    // Asked without blocking: a panel that is there already gets the icon at once.
    auto *call = new QDBusPendingCallWatcher(_bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), QString::fromLatin1(WatcherService)), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
        // The pending-call watcher is parented to this object; deleteLater frees it once the reply
        // has been handled.
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        // An error reply, or an answer of false, does nothing here; the service watcher or the
        // timer then decides.
        if (!_trayKnown && reply.isValid() && reply.value())
            makeIcon();
    });
}

KCTrayIcon::~KCTrayIcon() = default;

void KCTrayIcon::makeIcon()
{
    if (_trayKnown)
        return;
    // Set before anything else, so a path that arrives later returns at the check above. The timer
    // is stopped so it cannot log a fallback that did not happen.
    _trayKnown = true;
    if (_waitTimer)
        _waitTimer->stop();
    _icon = std::make_unique<QSystemTrayIcon>();
    // QSystemTrayIcon does not take ownership of the context menu; _menu must outlive the icon.
    _icon->setContextMenu(_menu);
    if (!_iconName.isEmpty())
        _icon->setIcon(QIcon::fromTheme(_iconName));
    _icon->setToolTip(_toolTip);
    connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Context clicks are left to the menu; only a primary click or a double click becomes
        // activated.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT activated();
    });
    _icon->setVisible(_visible);
    // Logged and emitted after the icon exists, so a listener can call hasTray and geometry
    // straight away.
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    KC_APP_LOG(QStringLiteral("Tray: %1").arg(available ? QStringLiteral("available") : QStringLiteral("none on this desktop")));
    Q_EMIT trayKnown(available);
}

void KCTrayIcon::setVisible(bool visible)
{
    _visible = visible;
    if (_icon)
        _icon->setVisible(visible);
}

void KCTrayIcon::setIconName(const QString &name)
{
    // An equal name returns early, so the theme lookup is not repeated.
    if (name == _iconName)
        return;
    _iconName = name;
    if (_icon)
        _icon->setIcon(QIcon::fromTheme(name));
}

void KCTrayIcon::setToolTip(const QString &toolTip)
{
    if (toolTip == _toolTip)
        return;
    _toolTip = toolTip;
    if (_icon)
        _icon->setToolTip(toolTip);
}

bool KCTrayIcon::hasTray() const
{
    return _trayKnown && QSystemTrayIcon::isSystemTrayAvailable();
}

QRect KCTrayIcon::geometry() const
{
    // Returns an empty rectangle while there is no icon yet or while the icon is hidden.
    return _icon && _icon->isVisible() ? _icon->geometry() : QRect();
}
