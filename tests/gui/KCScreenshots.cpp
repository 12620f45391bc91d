/*
 * Saves a widget's rendering as a PNG under the build directory's screenshots folder and returns
 * its path, or an empty string on failure.
 */
#include "KCScreenshots.h"

#include "KCTestUtils.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace KCScreenshots {

QString save(QWidget *widget, const QString &name)
{
    const QDir folder(QDir(KCTest::buildDir()).filePath(QStringLiteral("screenshots")));
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(folder.path()))
        return {};
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}

} // namespace KCScreenshots
