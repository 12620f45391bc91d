/*
 * Adds :/icons to Qt's icon theme search paths at most once, after the paths already there.
 */
#include "KCAppResources.h"

#include <QIcon>
#include <QStringList>

namespace KCAppResources {

void useBuiltInIcons()
{
    const QString builtIn = QStringLiteral(":/icons");
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(builtIn)) {
        paths.append(builtIn);
        QIcon::setThemeSearchPaths(paths);
    }
}

} // namespace KCAppResources
