#pragma once

#include <QImage>
#include <QString>

class QMenu;
class QWidget;

// Pictures of the tray for a reviewer, in <build>/screenshots.
namespace KCTrayScreenshots {
// The menu as it opens under its tray icon: a strip of a dark and a light panel with the icon,
// and the menu below.
QString saveMenu(QMenu *menu, const QString &iconName, const QString &name);
// A window as it is on screen.
QString saveWindow(QWidget *window, const QString &name);
QString saveImage(const QImage &image, const QString &name);
} // namespace KCTrayScreenshots
