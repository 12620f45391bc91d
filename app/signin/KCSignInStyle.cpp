#include "KCSignInStyle.h"

#include <QLabel>
#include <QPalette>

namespace KCSignInStyle {

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor secondaryText(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // Two thirds of the way from the background to the text: still well above the contrast a
    // small text needs, on either kind of theme.
    return QColor::fromRgbF(window.redF() + (text.redF() - window.redF()) * 0.68f, window.greenF() + (text.greenF() - window.greenF()) * 0.68f,
                            window.blueF() + (text.blueF() - window.blueF()) * 0.68f);
}

QColor errorText(const QPalette &palette)
{
    return isDark(palette) ? QColor(0xff, 0x80, 0x7a) : QColor(0xc0, 0x1c, 0x28);
}

namespace {

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

void makeSecondary(QLabel *label, const QPalette &window)
{
    setTextColour(label, secondaryText(window));
}

void makeError(QLabel *label, const QPalette &window)
{
    setTextColour(label, errorText(window));
}

void scaleFont(QWidget *widget, qreal factor, bool bold)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace KCSignInStyle
