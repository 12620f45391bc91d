/*
 * Compares the text's horizontal advance in the widget's own font with the widget's full width;
 * any excess counts as truncated.
 */
#include "FKText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

namespace FKText {

bool isTextTruncated(const QLabel *label)
{
    return label->fontMetrics().horizontalAdvance(label->text()) > label->width();
}

bool isTextTruncated(const QLineEdit *field)
{
    return field->fontMetrics().horizontalAdvance(field->text()) > field->width();
}

} // namespace FKText
