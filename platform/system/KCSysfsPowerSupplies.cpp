/*
 * Decides whether the machine runs on external power by listing the power_supply folder under the
 * given sysfs root and reading each supply's type, scope and online files through KCSystemFiles.
 * The folder path is fixed at construction, and each call reads the files afresh.
 */
#include "KCSysfsPowerSupplies.h"

#include "KCSystemFiles.h"

#include <QDir>

KCSysfsPowerSupplies::KCSysfsPowerSupplies(const QString &sysfsRoot)
    : m_folder(QDir(sysfsRoot).filePath(QStringLiteral("class/power_supply")))
{
}

bool KCSysfsPowerSupplies::onMainsPower() const
{
    const auto listing = KCSystemFiles::list(m_folder);
    // A folder that cannot be listed reports battery power, while a folder that lists no supplies
    // at all reports mains power.
    if (listing.error != 0)
        return false;
    bool hasSystemBattery = false;
    for (const QString &name : listing.names) {
        const QDir supply(QDir(m_folder).filePath(name));
        const QString type = KCSystemFiles::firstLine(supply.filePath(QStringLiteral("type")));
        const bool peripheral = KCSystemFiles::firstLine(supply.filePath(QStringLiteral("scope"))) == QLatin1String("Device");
        if (peripheral)
            continue;
        // The online file must read exactly "1"; a missing or unreadable file gives an empty line
        // and does not count.
        if ((type == QLatin1String("Mains") || type == QLatin1String("USB"))
            && KCSystemFiles::firstLine(supply.filePath(QStringLiteral("online"))) == QLatin1String("1"))
            return true;
        if (type == QLatin1String("Battery"))
            hasSystemBattery = true;
    }
    // Reached only when no Mains or USB supply is online. It is true only if no system battery was
    // seen, as on a desktop whose only battery belongs to a wireless mouse.
    return !hasSystemBattery;
}
