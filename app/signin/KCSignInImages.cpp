#include "KCSignInImages.h"

#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

// The images are compiled into this static library; its resources are registered on first use.
static void registerResources()
{
    Q_INIT_RESOURCE(signin);
}

namespace {

// The colour single-colour images are drawn in, replaced by the palette's.
const QByteArray InkColour = "#000000";

QString pathOf(const QString &name)
{
    static const bool registered = (registerResources(), true);
    Q_UNUSED(registered);
    return QStringLiteral(":/signin/%1.svg").arg(name);
}

} // namespace

namespace KCSignInImages {

bool exists(const QString &name)
{
    return QFile::exists(pathOf(name));
}

QPixmap pixmap(const QString &name, const QSize &size, const QPalette &palette, qreal devicePixelRatio)
{
    QFile file(pathOf(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    svg.replace(InkColour, palette.color(QPalette::ButtonText).name().toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap image(size * devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon icon(const QString &name, const QSize &size, const QPalette &palette)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(pixmap(name, size, palette, ratio));
    return icon;
}

} // namespace KCSignInImages
