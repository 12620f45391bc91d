#include "KCGuideStyle.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

// Keeps a label's text between the text and the background colours of its parent, so it reads as
// secondary yet keeps enough contrast on light and dark themes (the placeholder colour of many
// themes has too little), also when the theme changes.
class SecondaryText final : public QObject {
public:
    explicit SecondaryText(QLabel *label)
        : QObject(label)
    {
        label->installEventFilter(this);
        apply(label);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange)
            apply(static_cast<QLabel *>(watched));
        return false;
    }

private:
    static void apply(QLabel *label)
    {
        const QPalette source = label->parentWidget() ? label->parentWidget()->palette() : QPalette();
        const QColor text = source.color(QPalette::WindowText);
        const QColor background = source.color(QPalette::Window);
        const auto mix = [](int a, int b) { return (a * 60 + b * 40) / 100; };
        const QColor secondary(mix(text.red(), background.red()), mix(text.green(), background.green()),
                               mix(text.blue(), background.blue()));
        if (label->palette().color(QPalette::WindowText) == secondary)
            return;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondary);
        label->setPalette(palette);
    }
};

} // namespace

namespace KCGuideStyle {

QIcon image(const QString &name)
{
    const QString path = QStringLiteral(":/kcui/images/%1.svg").arg(name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon caution()
{
    return image(QStringLiteral("caution"));
}

QPixmap pixmap(const QIcon &icon, const QSize &size, const QWidget *on)
{
    return icon.pixmap(size, on ? on->devicePixelRatioF() : 1.0);
}

QPixmap tinted(const QString &name, const QSize &size, const QColor &color, const QWidget *on)
{
    QPixmap shape = pixmap(image(name), size, on);
    if (shape.isNull())
        return shape;
    QPainter painter(&shape);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shape.rect(), color);
    return shape;
}

void makeTitle(QLabel *label, int extraPoints)
{
    QFont font = label->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + extraPoints);
    font.setBold(true);
    label->setFont(font);
}

void makeSecondary(QLabel *label)
{
    new SecondaryText(label);
}

QString prominentButtonStyleSheet()
{
    // Pressed: the background shrinks by a tenth (the margin) while the text keeps its place
    // (the padding shrinks by as much), and the blue darkens.
    return QStringLiteral(
        "QPushButton { color: white; background-color: palette(highlight); border: none; border-radius: 6px;"
        " padding: 6px 14px; margin: 0px; }"
        "QPushButton:pressed { background-color: rgba(0, 84, 204, 204); margin: 2px 3px; padding: 4px 11px; }");
}

void makeProminent(QAbstractButton *button)
{
    button->setStyleSheet(prominentButtonStyleSheet());
    button->setCursor(Qt::PointingHandCursor);
}

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace KCGuideStyle
