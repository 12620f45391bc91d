/*
 * Builds the tray menu once, in the constructor, in the order the header draws. Its actions are
 * indexed two ways: by tag, for the entries the application finds by number, and by object name
 * for the rest. Each handler is bound to its action's triggered signal. retranslate later sets the
 * texts by looking up each name of the Entries table, so the same table gives both the first texts
 * and those after a language change.
 */
#include "KCStatusMenu.h"

#include "StatusMenuItemView.h"

#include <QAction>
#include <QMenu>

namespace {

// The names of the entries and the keys of their texts.
struct Entry {
    const char *name;
    const char *textKey;
};
// QT_TRID_NOOP only marks the ids for the translation tools; qtTrId turns them into text in
// retranslate. A name here with no action in _named is skipped. An action whose name is missing
// here, such as signedInAs, keeps whatever text it is given elsewhere.
const Entry Entries[] = {
    {"account", QT_TRID_NOOP("MENU_ACCOUNT")},
    {"manageAccount", QT_TRID_NOOP("MENU_MANAGE_ACCOUNT")},
    {"signOut", QT_TRID_NOOP("MENU_SIGN_OUT")},
    {"signIn", QT_TRID_NOOP("MENU_SIGN_IN")},
    {"createAccount", QT_TRID_NOOP("MENU_CREATE_ACCOUNT")},
    {"welcomeGuide", QT_TRID_NOOP("MENU_WELCOME_GUIDE")},
    {"preferences", QT_TRID_NOOP("MENU_PREFERENCES")},
    {"userGuide", QT_TRID_NOOP("MENU_USER_GUIDE")},
    {"privacyPolicy", QT_TRID_NOOP("MENU_PRIVACY_POLICY")},
    {"supportRequest", QT_TRID_NOOP("MENU_SUPPORT_REQUEST")},
    {"saveReport", QT_TRID_NOOP("MENU_SAVE_REPORT")},
    {"about", QT_TRID_NOOP("MENU_ABOUT")},
    {"uninstall", QT_TRID_NOOP("MENU_UNINSTALL")},
    {"quit", QT_TRID_NOOP("MENU_QUIT")},
};

} // namespace

KCStatusMenu::KCStatusMenu(Handlers handlers, QObject *parent)
    : QObject(parent)
    , _menu(std::make_unique<QMenu>())
{
    QMenu *menu = _menu.get();
    // A null 'before' appends the status pair to the still-empty menu, so the pair comes first.
    // Both views are children of this object.
    _statusMenuItemView = new StatusMenuItemView(menu, nullptr, handlers.showErrorInfo, this);
    // This line has neither a name nor a handler; it is reached only through its ExternalInfo tag.
    QAction *externalInfo = menu->addAction(QString());
    externalInfo->setEnabled(false);
    _tagged.insert(ExternalInfo, externalInfo);
    menu->addSeparator();

    QAction *signedInAs = add(menu, QStringLiteral("signedInAs"), {});
    signedInAs->setEnabled(false);
    _tagged.insert(SignedInAs, signedInAs);
    // The submenu's own action is stored in _named under "account", so retranslate sets the
    // submenu's title like any other entry.
    _accountMenu = menu->addMenu(QString());
    _named.insert(QStringLiteral("account"), _accountMenu->menuAction());
    // Made before the separator and the account actions, so the status pair heads the submenu.
    _statusAccountMenuItemView = new StatusMenuItemView(_accountMenu, nullptr, handlers.showErrorInfo, this);
    _accountMenu->addSeparator();
    _tagged.insert(ManageAccount, add(_accountMenu, QStringLiteral("manageAccount"), handlers.manageAccount));
    _tagged.insert(SignOut, add(_accountMenu, QStringLiteral("signOut"), handlers.signOut));
    _tagged.insert(SignIn, add(menu, QStringLiteral("signIn"), handlers.signIn));
    _tagged.insert(CreateAccount, add(menu, QStringLiteral("createAccount"), handlers.createKovraID));
    menu->addSeparator();

    add(menu, QStringLiteral("welcomeGuide"), handlers.showWelcomeGuide);
    _tagged.insert(Preferences, add(menu, QStringLiteral("preferences"), handlers.showPreferences));
    menu->addSeparator();

    add(menu, QStringLiteral("userGuide"), handlers.showUserGuide);
    add(menu, QStringLiteral("privacyPolicy"), handlers.showPrivacyPolicy);
    add(menu, QStringLiteral("supportRequest"), handlers.createSupportRequest);
    add(menu, QStringLiteral("saveReport"), handlers.saveReportAs);
    menu->addSeparator();

    add(menu, QStringLiteral("about"), handlers.showAboutPanel);
    add(menu, QStringLiteral("uninstall"), handlers.uninstall);
    add(menu, QStringLiteral("quit"), handlers.quit);
    retranslate();
}

KCStatusMenu::~KCStatusMenu() = default;

QAction *KCStatusMenu::add(QMenu *menu, const QString &name, std::function<void()> handler)
{
    QAction *action = menu->addAction(QString());
    action->setObjectName(name);
    if (handler)
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    // A name added twice would replace the earlier action in _named.
    _named.insert(name, action);
    return action;
}

QAction *KCStatusMenu::itemWithTag(int tag) const
{
    // QHash::value returns null for a tag that was never inserted.
    return _tagged.value(tag);
}

void KCStatusMenu::retranslate()
{
    // The signed-in entry's text names the account; it is set when the menu is brought up to date.
    for (const Entry &entry : Entries) {
        if (QAction *action = _named.value(QString::fromLatin1(entry.name)))
            action->setText(qtTrId(entry.textKey));
    }
}
