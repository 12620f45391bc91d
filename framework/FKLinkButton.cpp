/*
 * Gives a push button that carries a URL the pointing-hand cursor.
 */
#include "FKLinkButton.h"

FKLinkButton::FKLinkButton(QWidget *parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}
