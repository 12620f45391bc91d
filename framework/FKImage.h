#pragma once

#include "FKExport.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// Pictures: the computer icons and proportional scaling.
namespace FKImage {

// The name of the icon for a model name or a machine kind: the first entry of the table whose
// word the lower-cased name contains ("MacBookPro18,3" -> "computer-laptop", "laptop" ->
// "computer-laptop", "vm" -> "computer-vm", "Mac12,3" -> "computer-mac"), else "computer-generic".
// The kinds are systemd-hostnamed's chassis names.
FK_EXPORT QString computerIconName(const QString &modelName);
// That icon, from FendrelKit's own resources (scalable).
FK_EXPORT QIcon computerIcon(const QString &modelName);
// Where the icon of that name is among the resources.
FK_EXPORT QString computerIconPath(const QString &iconName);

// A new image of exactly the target size with the image drawn into it as large as fits without
// changing its proportions, centred along the axis it does not fill; transparent elsewhere. A null
// image when the image or the target size is empty.
FK_EXPORT QImage scalingProportionally(const QImage &image, const QSize &target);
FK_EXPORT QPixmap scalingProportionally(const QPixmap &pixmap, const QSize &target);

} // namespace FKImage
