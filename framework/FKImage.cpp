/*
 * Chooses a computer icon by matching a lower-cased model name against an ordered table of words,
 * turns the icon name into a resource path and an icon, and scales pictures into a transparent
 * canvas of exactly the target size while keeping their proportions. The pixmap overload goes
 * through the image one.
 */
#include "FKImage.h"

#include <QPainter>

namespace {

// An icon and the words that select it. Words match as substrings anywhere in the name, so "vm"
// matches any name that contains those two letters.
struct IconEntry {
    const char *iconName;
    QList<const char *> words;
};

// Searched in order, and each entry's words in order. The machine kinds come before the bare
// "mac", so a virtual machine's model name ("VMware Virtual Platform") is no Mac.
const QList<IconEntry> &iconTable()
{
    static const QList<IconEntry> table = {
        {"computer-laptop", {"macbook", "laptop", "portable", "mac-book", "mac book", "powerbook", "macbook pro",
                             "macbookpro", "notebook", "convertible"}},
        {"computer-imac", {"i-mac", "imac"}},
        {"computer-macpro", {"macpro", "mac pro", "mac-pro"}},
        {"computer-macmini", {"macmini", "mac mini", "mac-mini"}},
        {"computer-xserve", {"xserve", "x-serve"}},
        {"computer-vm", {"vm", "container", "virtual", "kvm", "qemu"}},
        {"computer-server", {"server"}},
        {"computer-desktop", {"desktop", "tower"}},
        {"computer-tablet", {"tablet"}},
        {"computer-handset", {"handset", "phone", "watch"}},
        {"computer-embedded", {"embedded", "raspberry pi"}},
        {"computer-mac", {"mac", "macintosh"}},
    };
    return table;
}

} // namespace

namespace FKImage {

QString computerIconName(const QString &modelName)
{
    // The table's words are all lower case, so lower-casing only the name is enough to make the
    // match case-insensitive.
    const QString name = modelName.toLower();
    // The first hit in table order wins: "MacBook Pro" hits "macbook" in the laptop entry long
    // before the bare "mac" entry. An empty name matches nothing and falls through to the generic
    // icon.
    for (const IconEntry &entry : iconTable()) {
        for (const char *word : entry.words) {
            if (name.contains(QLatin1String(word)))
                return QLatin1String(entry.iconName);
        }
    }
    return QStringLiteral("computer-generic");
}

QString computerIconPath(const QString &iconName)
{
    return QStringLiteral(":/fendrelkit/icons/%1.svg").arg(iconName);
}

QIcon computerIcon(const QString &modelName)
{
    return QIcon(computerIconPath(computerIconName(modelName)));
}

QImage scalingProportionally(const QImage &image, const QSize &target)
{
    if (image.isNull() || target.isEmpty())
        return {};
    // Starts as the whole target, which is what is drawn unchanged when the image already has the
    // target size.
    QRectF drawn(QPointF(0, 0), target);
    if (image.size() != target) {
        const qreal rh = qreal(target.height()) / image.height();
        const qreal rw = qreal(target.width()) / image.width();
        // The smaller ratio limits. For 200x100 into 100x100, rh is 1.0 and rw is 0.5, so the
        // image is drawn at 100x50 with its top at (100-50)/2 = 25.
        if (rh > rw) {
            drawn.setSize(QSizeF(image.size()) * rw);
            drawn.moveTop((target.height() - drawn.height()) / 2);
        } else {
            // Height limits, or the ratios are equal. For 100x200 into 100x100 the scale is 0.5,
            // giving 50x100 at left 25; equal ratios give a left offset of 0.
            drawn.setSize(QSizeF(image.size()) * rh);
            drawn.moveLeft((target.width() - drawn.width()) / 2);
        }
    }
    // Filled with transparency so that whatever lies outside the drawn rectangle stays clear after
    // SourceOver painting.
    QImage scaled(target, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(drawn, image);
    return scaled;
}

QPixmap scalingProportionally(const QPixmap &pixmap, const QSize &target)
{
    const QImage scaled = scalingProportionally(pixmap.toImage(), target);
    // A null image from the guard becomes a null pixmap, so both overloads keep the same
    // empty-input rule.
    return scaled.isNull() ? QPixmap() : QPixmap::fromImage(scaled);
}

} // namespace FKImage
