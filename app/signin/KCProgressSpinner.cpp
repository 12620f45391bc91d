/*
 * Draws twelve spokes around the widget's centre and advances a step counter on a timer,
 * repainting on each tick, so the darkest spoke goes round about once a second. Starting and
 * stopping switch the timer and the visibility together, and the widget starts hidden.
 */
#include "KCProgressSpinner.h"

#include <QPainter>

namespace {

constexpr int Spokes = 12;
// Integer division gives 83 ms, so one turn takes 996 ms.
constexpr int FrameMilliseconds = 1000 / Spokes;

} // namespace

KCProgressSpinner::KCProgressSpinner(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setVisible(false);
    _timer.setInterval(FrameMilliseconds);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _step = (_step + 1) % Spokes;
        update();
    });
}

void KCProgressSpinner::startAnimation()
{
    _timer.start();
    setVisible(true);
}

void KCProgressSpinner::stopAnimation()
{
    _timer.stop();
    setVisible(false);
}

void KCProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the 16 by 16 size hint, side is 16: the pen is max(1.5, 1.6) = 1.6 wide and each spoke
    // runs from 3.52 to 7.2 pixels out from the centre.
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor colour = palette().color(QPalette::WindowText);
    QPen pen(colour, std::max(1.5, side / 10.0), Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < Spokes; ++spoke) {
        // The spoke at the current step is darkest; the ones behind it fade.
        const int age = (_step - spoke + Spokes) % Spokes;
        // Alpha falls from 1.0 at age 0 to 1 - 0.75 * 11 / 12 = 0.3125 at age 11, so no spoke
        // vanishes.
        colour.setAlphaF(1.0 - 0.75 * age / Spokes);
        pen.setColor(colour);
        painter.setPen(pen);
        // save and restore give each spoke its own rotation from upright instead of adding up.
        painter.save();
        painter.rotate(spoke * 360.0 / Spokes);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.restore();
    }
}
