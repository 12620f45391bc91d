/*
 * Answers keychain calls from the public items list, which a test can seed or inspect directly;
 * service and account are matched exactly. A duplicate add answers DuplicateItem before
 * writeStatus is checked, and deleting an absent item answers ItemNotFound before it. Those
 * answers therefore stay the same whatever failure a test injects.
 */
#include "KCFakeKeychain.h"

KCKeychainStatus KCFakeKeychain::copyAccounts(const QString &service, QStringList *accounts)
{
    accounts->clear();
    for (const Item &item : std::as_const(items)) {
        if (item.service == service)
            accounts->append(item.account);
    }
    return KCKeychainStatusCode::Success;
}

KCKeychainStatus KCFakeKeychain::addGenericPassword(const QString &service, const QString &account, const QString &password)
{
    for (const Item &item : std::as_const(items)) {
        if (item.service == service && item.account == account)
            return KCKeychainStatusCode::DuplicateItem;
    }
    if (writeStatus != KCKeychainStatusCode::Success)
        return writeStatus;
    // Only reached when no item has this service and account, so items never holds two entries for
    // one pair.
    items.append(Item{service, account, password});
    return KCKeychainStatusCode::Success;
}

KCKeychainStatus KCFakeKeychain::findGenericPassword(const QString &service, const QString &account, QString *password)
{
    for (const Item &item : std::as_const(items)) {
        if (item.service == service && item.account == account) {
            // A null password lets a caller only test whether the item exists.
            if (password)
                *password = item.password;
            return KCKeychainStatusCode::Success;
        }
    }
    return KCKeychainStatusCode::ItemNotFound;
}

KCKeychainStatus KCFakeKeychain::deleteGenericPassword(const QString &service, const QString &account)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).service == service && items.at(i).account == account) {
            if (writeStatus != KCKeychainStatusCode::Success)
                return writeStatus;
            // Removes the first match only; adding never creates a second one.
            items.removeAt(i);
            return KCKeychainStatusCode::Success;
        }
    }
    return KCKeychainStatusCode::ItemNotFound;
}
