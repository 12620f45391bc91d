/*
 * Formats errors and dictionaries for log lines. An error becomes its localised description
 * followed, in parentheses, by domain, code and any failure reason. A dictionary becomes compact
 * JSON.
 */
#include "KCSignInErrorText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace KCSignInErrorText {

QString printed(const KCError &error)
{
    const QString reason = error.failureReason();
    // An error of domain D, code -18 and reason "no answer" prints as "description (D -18: no
    // answer)"; without a reason, the colon part is left out.
    QString details = QStringLiteral("%1 %2").arg(error.domain).arg(error.code);
    if (!reason.isEmpty())
        details += QStringLiteral(": ") + reason;
    return QStringLiteral("%1 (%2)").arg(error.localizedDescription(), details);
}

QString printed(const QVariantMap &dictionary)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson(QJsonDocument::Compact));
}

} // namespace KCSignInErrorText
