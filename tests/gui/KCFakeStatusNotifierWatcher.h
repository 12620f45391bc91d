#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

// A panel's view of the tray, for tests: a StatusNotifierWatcher with a host registered
// (org.kde.StatusNotifierWatcher on the session bus, as a desktop's panel provides it), which
// records the StatusNotifierItems that register, and reads an item and its menu the way a panel
// does: the item's properties, then the menu over com.canonical.dbusmenu (AboutToShow, then
// GetLayout), and can click an entry (Event "clicked").
//
// The watcher answers from a thread of its own, so an application in the same process can ask it
// with blocking calls (Qt asks whether a host is registered that way); every reading is made with
// asynchronous calls while the caller's event loop runs, so that application can answer.
class KCFakeStatusNotifierWatcher {
public:
    // One menu entry as the panel receives it.
    struct MenuEntry {
        int id = 0;
        QString type;  // "standard" or "separator"
        QString label; // without the mnemonic marks
        QString iconName;
        bool hasIconData = false;
        bool visible = true;
        bool enabled = true;
        QString toggleType;
        int toggleState = -1;
        QList<MenuEntry> children;

        // The visible entries with a label, in order (separators and hidden ones left out),
        // looking into submenus; submenu entries are named "Parent › Child".
        QStringList visibleLabels() const;
        // The first entry, at any depth, whose label is this one.
        const MenuEntry *find(const QString &label) const;
    };
    struct Item {
        QString service;
        QString path;
        QString iconName;
        QString status;
        QString title;
        QString id;
        QString category;
        QString menuPath;
        bool itemIsMenu = false;
        QString toolTipTitle;
    };

    // The watcher on this connection (the session bus); start() registers it.
    explicit KCFakeStatusNotifierWatcher(QString sessionBusAddress);
    ~KCFakeStatusNotifierWatcher();

    bool start(QString *error);
    void stop();

    QStringList registeredItems() const;
    // Waits until an item registered (or the time ran out).
    std::optional<QString> waitForItem(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    std::optional<Item> readItem(const QString &service, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The whole menu, after telling the item the menu is about to show.
    std::optional<MenuEntry> readMenu(const Item &item, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool click(const Item &item, int id, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The item's Activate (a left click on the icon).
    bool activate(const Item &item, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    class Watcher;
    QString m_address;
    QDBusConnection m_reader{QString()};
    QThread m_thread;
    Watcher *m_watcher = nullptr;
};
