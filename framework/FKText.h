#pragma once

#include "FKExport.h"

class QLabel;
class QLineEdit;

// Whether a field's text is wider than the field, measured with the field's own font.
namespace FKText {

FK_EXPORT bool isTextTruncated(const QLabel *label);
FK_EXPORT bool isTextTruncated(const QLineEdit *field);

} // namespace FKText
