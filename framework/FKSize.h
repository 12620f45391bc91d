#pragma once

#include "FKExport.h"

#include <QSizeF>

// Sizes scaled without changing their proportions.
namespace FKSize {

// As large as fits inside the target; (0, 0) for a size without area.
FK_EXPORT QSizeF sizeThatFitsSize(const QSizeF &size, const QSizeF &target);
// As small as covers the target; (0, 0) for a size without area.
FK_EXPORT QSizeF sizeThatFillsSize(const QSizeF &size, const QSizeF &target);

} // namespace FKSize
