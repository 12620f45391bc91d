#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

class QPalette;

// The sign-in windows' images, SVGs of our own: "icon_128" (the application), "apple-icon",
// "google-icon" and "mail". Images drawn in one colour take the palette's text colour, so they
// read as well on a dark desktop as on a light one; the others keep their colours.
namespace KCSignInImages {

bool exists(const QString &name);
QPixmap pixmap(const QString &name, const QSize &size, const QPalette &palette, qreal devicePixelRatio);
// For a button: the image at the size, sharp at 1x and 2x.
QIcon icon(const QString &name, const QSize &size, const QPalette &palette);

} // namespace KCSignInImages
