#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class StatusMenuItemView;

// The tray's menu: its entries, the tags the application finds them by, and the two status
// entries. The menu is built here once; the application decides what shows (menuNeedsUpdate).
//
//   [light] status in words                      statusBarStatusMenuItem (statusMenuItemView)
//           More info… / Fix…
//   public address and port                      5001
//   ───
//   Signed in as …                               1001
//   Account ▸ [light] status, help              statusAccountMenuItem (statusAccountMenuItemView)
//             Manage Account…                    2000
//             Sign Out                           3000
//   Sign In…                                     1000
//   Create Kovra Account…                        2001
//   ───
//   Welcome Guide…  Preferences… (6000)
//   ───
//   User Guide  Privacy Policy  Send Support Request…  Save Support Report As…
//   ───
//   About Kovra Connect  Uninstall…  Quit Kovra Connect
class KCStatusMenu final : public QObject {
    Q_OBJECT
public:
    enum Tag {
        SignIn = 1000,
        SignedInAs = 1001,
        ManageAccount = 2000,
        CreateAccount = 2001,
        SignOut = 3000,
        ExternalInfo = 5001,
        Preferences = 6000,
    };
    // The actions of the menu, each connected to the handler of the same name.
    struct Handlers {
        std::function<void()> showErrorInfo;
        std::function<void()> signIn;
        std::function<void()> manageAccount;
        std::function<void()> createKovraID;
        std::function<void()> signOut;
        std::function<void()> showWelcomeGuide;
        std::function<void()> showPreferences;
        std::function<void()> showUserGuide;
        std::function<void()> showPrivacyPolicy;
        std::function<void()> createSupportRequest;
        std::function<void()> saveReportAs;
        std::function<void()> showAboutPanel;
        std::function<void()> uninstall;
        std::function<void()> quit;
    };

    explicit KCStatusMenu(Handlers handlers, QObject *parent = nullptr);
    ~KCStatusMenu() override;

    QMenu *menu() const { return _menu.get(); }
    QMenu *accountMenu() const { return _accountMenu; }
    // The entry with the tag, anywhere in the menu; null when there is none.
    QAction *itemWithTag(int tag) const;
    // The entries without a tag, by name: "welcomeGuide", "userGuide", "privacyPolicy",
    // "supportRequest", "saveReport", "about", "uninstall", "quit", and "account" (the submenu).
    QAction *item(const QString &name) const { return _named.value(name); }

    StatusMenuItemView *statusMenuItemView() const { return _statusMenuItemView; }
    StatusMenuItemView *statusAccountMenuItemView() const { return _statusAccountMenuItemView; }

    // Sets every text again (after the translations changed).
    void retranslate();

private:
    QAction *add(QMenu *menu, const QString &name, std::function<void()> handler);

    std::unique_ptr<QMenu> _menu;
    QMenu *_accountMenu = nullptr;
    QHash<QString, QAction *> _named;
    QHash<int, QAction *> _tagged;
    StatusMenuItemView *_statusMenuItemView = nullptr;
    StatusMenuItemView *_statusAccountMenuItemView = nullptr;
};
