#include "FKSize.h"

#include <algorithm>

namespace FKSize {

QSizeF sizeThatFitsSize(const QSizeF &size, const QSizeF &target)
{
    if (size.width() == 0 || size.height() == 0)
        return {0, 0};
    const qreal scale = std::min(target.height() / size.height(), target.width() / size.width());
    return {size.width() * scale, size.height() * scale};
}

// Without area nothing covers anything: the scale would be a division by zero.
QSizeF sizeThatFillsSize(const QSizeF &size, const QSizeF &target)
{
    if (size.width() == 0 || size.height() == 0)
        return {0, 0};
    const qreal scale = std::max(target.width() / size.width(), target.height() / size.height());
    return {size.width() * scale, size.height() * scale};
}

} // namespace FKSize
