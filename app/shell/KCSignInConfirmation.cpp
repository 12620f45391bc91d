/*
 * Builds the sign-in confirmation popup: a Designer form filled with a painted check mark and the
 * given text, drawn as a rounded panel. showAt places it relative to the tray icon's rectangle.
 * The popup deletes itself when closed and reports clicks through its clicked signal.
 */
#include "KCSignInConfirmation.h"

#include "ui_KCSignInConfirmationView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {

// A check mark in the system's green, drawn so it needs no image of any icon theme.
QPixmap checkMark(int size, qreal devicePixelRatio)
{
    // Allocated in device pixels and then given its ratio. At ratio 2, a 16-unit mark is a 32x32
    // bitmap drawn with 16-unit coordinates, so it stays sharp on dense screens.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is a seventh of the size, about 2.3 at size 16. The path's points below are
    // fractions of the size, so the mark scales with the font.
    QPen pen(QColor(0x2d, 0xa4, 0x4e), size / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    path.moveTo(size * 0.18, size * 0.55);
    path.lineTo(size * 0.42, size * 0.78);
    path.lineTo(size * 0.84, size * 0.26);
    painter.drawPath(path);
    return pixmap;
}

} // namespace

KCSignInConfirmationView::KCSignInConfirmationView(const QString &text, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , ui(std::make_unique<Ui::KCSignInConfirmationView>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    // The mark is exactly one line of text tall.
    const int size = fontMetrics().height();
    ui->checkMark->setPixmap(checkMark(size, devicePixelRatioF()));
    ui->checkMark->setFixedSize(size, size);
    ui->label->setText(text);
    adjustSize();
}

KCSignInConfirmationView::~KCSignInConfirmationView() = default;

QString KCSignInConfirmationView::text() const
{
    return ui->label->text();
}

void KCSignInConfirmationView::showAt(const QRect &iconGeometry)
{
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(iconGeometry.center());
    // With no screen at the icon's centre, the area is the popup's own size placed at that centre.
    // The checks below then put the popup above the icon, with its left edge at the icon's centre.
    const QRect area = screen ? screen->availableGeometry() : QRect(iconGeometry.center(), size());
    // The first try is horizontally centred under the icon, 4 pixels below its bottom edge.
    QPoint position(iconGeometry.center().x() - width() / 2, iconGeometry.bottom() + 4);
    // A panel at the bottom of the screen: above the icon instead.
    if (position.y() + height() > area.bottom())
        position.setY(iconGeometry.top() - height() - 4);
    // Keeps the popup within the area horizontally. The max keeps the upper bound from falling
    // below the lower one when the popup is wider than the area; the popup then sits at the area's
    // left edge.
    position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() - width())));
    move(position);
    show();
}

void KCSignInConfirmationView::mousePressEvent(QMouseEvent *)
{
    Q_EMIT clicked();
}

void KCSignInConfirmationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Window));
    // Inset by half a pixel, so the one-pixel antialiased border falls on whole pixels instead of
    // being cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}
