/*
 * Writes PNG pictures of tray menus and windows into the build folder's screenshots directory.
 * saveWindow and saveMenu each compose an image with QPainter and pass it to saveImage. saveImage
 * returns the written path, or an empty string when the folder cannot be made or the write fails.
 */
#include "KCTrayScreenshots.h"

#include "KCTestUtils.h"

#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QTest>

namespace KCTrayScreenshots {

QString saveImage(const QImage &image, const QString &name)
{
    const QDir folder(QDir(KCTest::buildDir()).filePath(QStringLiteral("screenshots")));
    // Callers get an empty path instead of a picture when the folder cannot be made.
    if (!QDir().mkpath(folder.path()))
        return {};
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    return image.save(path, "PNG") ? path : QString();
}

QString saveWindow(QWidget *window, const QString &name)
{
    // The test's X server has no window manager: the title bar one would draw is added here, so
    // a window's title (a message box's message) shows in the picture.
    const QImage content = window->grab().toImage();
    // A 30-pixel title bar is added only for titled windows that are not tooltips. For example, a
    // titled 200×100 window gives a 200×130 image, with the content drawn at y=30.
    const int bar = window->windowTitle().isEmpty() || window->windowType() == Qt::ToolTip ? 0 : 30;
    QImage image(content.width(), content.height() + bar, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xd8, 0xd8, 0xd8));
    QPainter painter(&image);
    if (bar > 0) {
        QFont font = window->font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0x22, 0x22, 0x22));
        painter.drawText(QRect(0, 0, image.width(), bar), Qt::AlignCenter, window->windowTitle());
    }
    painter.drawImage(QPoint(0, bar), content);
    painter.end();
    return saveImage(image, name);
}

QString saveMenu(QMenu *menu, const QString &iconName, const QString &name)
{
    // The menu is shown and must be exposed before grab can capture it. It is hidden again once
    // captured.
    menu->popup(QPoint(40, 60));
    if (!QTest::qWaitForWindowExposed(menu))
        return {};
    const QImage menuImage = menu->grab().toImage();
    menu->hide();

    const int stripHeight = 30;
    // The image is at least 220 wide. A 180-wide menu gives 180+24=204, so the width becomes 220.
    // The menu is drawn against the right edge, 12 px in, and 6 px below the two strips.
    const int width = std::max(menuImage.width() + 24, 220);
    QImage image(width, stripHeight * 2 + menuImage.height() + 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xf3, 0xf3, 0xf3));
    QPainter painter(&image);
    const QIcon icon = QIcon::fromTheme(iconName);
    const struct {
        QColor background;
        QColor text;
    } panels[] = {{QColor(0x24, 0x24, 0x24), QColor(0xee, 0xee, 0xee)}, {QColor(0xfa, 0xfa, 0xfa), QColor(0x22, 0x22, 0x22)}};
    for (int i = 0; i < 2; ++i) {
        const QRect strip(0, i * stripHeight, width, stripHeight);
        painter.fillRect(strip, panels[i].background);
        painter.setPen(panels[i].text);
        painter.drawText(strip.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("12:00"));
        icon.paint(&painter, QRect(width - 34, strip.top() + 4, 22, 22));
    }
    painter.setPen(QColor(0xbb, 0xbb, 0xbb));
    painter.drawLine(0, stripHeight * 2, width, stripHeight * 2);
    painter.drawImage(QPoint(width - menuImage.width() - 12, stripHeight * 2 + 6), menuImage);
    painter.end();
    return saveImage(image, name);
}

} // namespace KCTrayScreenshots
