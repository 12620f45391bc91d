/*
 * Builds the support report as a single HTML string. Fixed head and CSS, with the title filled in.
 * Next comes a table of status, version, system and creation time, followed by one section per key
 * of the extra information. tableHtml and valueHtml call each other: maps become tables, lists
 * become bullet lists, and texts with line feeds become pre blocks. Every key and value passes
 * through escapedText, which is the only path any given text takes into the page.
 */
#include "FeedbackReportGenerator.h"

#include <QStringList>

namespace {

const QString Title = QStringLiteral("Kovra Connect Support Report");

// The page loads nothing and runs nothing: even a reader that somehow met markup in it would
// fetch no resource and run no script.
const QString Head = QStringLiteral(
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\" />\n"
    "<title>%1</title>\n<style>\n"
    "body { font-family: sans-serif; margin: 2em; color: #1f2328; background: #ffffff; }\n"
    "h1 { font-size: 1.5em; } h2 { font-size: 1.15em; margin-top: 1.6em; }\n"
    "table { border-collapse: collapse; margin: 0.4em 0; }\n"
    "th, td { text-align: left; vertical-align: top; padding: 0.3em 0.8em; border: 1px solid #d0d7de; }\n"
    "th { background: #f6f8fa; font-weight: 600; white-space: nowrap; }\n"
    "pre { background: #f6f8fa; border: 1px solid #d0d7de; padding: 0.8em; white-space: pre-wrap; "
    "word-break: break-all; font-size: 0.85em; }\n"
    "</style>\n</head>\n<body>\n");

// Declared ahead of use because tableHtml and valueHtml recurse into each other for nested maps
// and lists.
QString valueHtml(const QVariant &value);

QString tableHtml(const QVariantMap &map)
{
    // An empty map is shown as "None" rather than as an empty table.
    if (map.isEmpty())
        return QStringLiteral("<p>None</p>\n");
    QString html = QStringLiteral("<table>\n");
    // QVariantMap is ordered by key, so rows come out sorted alphabetically, not in insertion
    // order.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        html += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n")
                    .arg(FeedbackReportGenerator::escapedText(it.key()), valueHtml(it.value()));
    }
    return html + QStringLiteral("</table>\n");
}

QString valueHtml(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return tableHtml(value.toMap());
    // String lists take this branch too, and toList turns each string into a QVariant item that
    // recurses as text.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(QStringLiteral("<li>%1</li>").arg(valueHtml(item)));
        return QStringLiteral("<ul>%1</ul>").arg(items.join(QString()));
    }
    const QString text = value.toString();
    // Texts of several lines (addresses, the log) keep their lines.
    if (text.contains(QLatin1Char('\n')))
        return QStringLiteral("<pre>%1</pre>").arg(FeedbackReportGenerator::escapedText(text));
    return FeedbackReportGenerator::escapedText(text);
}

} // namespace

QString FeedbackReportGenerator::escapedText(const QString &text)
{
    QString escaped;
    // The extra eighth leaves room for entities, which are longer than the characters they
    // replace, so a typical text needs no reallocation.
    escaped.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        switch (u) {
        case u'<': escaped += QStringLiteral("&lt;"); break;
        case u'>': escaped += QStringLiteral("&gt;"); break;
        case u'&': escaped += QStringLiteral("&amp;"); break;
        case u'"': escaped += QStringLiteral("&quot;"); break;
        case u'\'': escaped += QStringLiteral("&#39;"); break;
        // Tab and line feed are the only control characters kept as they are; the line feed is
        // what lets valueHtml choose a pre block.
        case u'\t':
        case u'\n':
            escaped += c;
            break;
        default:
            // C0 controls (below 0x20), DEL, and C1 controls (0x7f to 0x9f) are written as two hex
            // digits, so the escape character becomes "\x1b".
            if (u < 0x20 || (u >= 0x7f && u < 0xa0)) {
                // Control characters are not text a page may hold.
                escaped += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
            } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                // A valid surrogate pair is copied whole, and the index skips the low half so it
                // is not examined again.
                escaped += c;
                escaped += text.at(++i);
            } else if (c.isSurrogate()) {
                // Half of a character (a log cut in the middle of one) is no character at all.
                escaped += QChar(QChar::ReplacementCharacter);
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

std::optional<QString> FeedbackReportGenerator::diagnosticReport(const QString &status, const QVariantMap &extraInfo, const About &about)
{
    // Both must be empty for there to be no page; a status alone, or information alone, is enough
    // to make one.
    if (status.isEmpty() && extraInfo.isEmpty())
        return std::nullopt;
    // Title holds no markup characters, so it is inserted without escaping, unlike every other
    // text.
    QString html = Head.arg(Title);
    html += QStringLiteral("<h1>%1</h1>\n").arg(Title);
    // The four rows come out sorted by key: Application, Created, Status, System. Created is
    // written as ISO 8601 in UTC.
    html += tableHtml({{QStringLiteral("Status"), status},
                       {QStringLiteral("Application"), QStringLiteral("Kovra Connect %1").arg(about.applicationVersion)},
                       {QStringLiteral("System"), about.operatingSystem},
                       {QStringLiteral("Created"), about.created.toUTC().toString(Qt::ISODate)}});
    for (auto it = extraInfo.cbegin(); it != extraInfo.cend(); ++it) {
        html += QStringLiteral("<h2>%1</h2>\n").arg(escapedText(it.key()));
        // A map value becomes a table straight under its heading; any other value is wrapped in a
        // paragraph.
        html += it.value().typeId() == QMetaType::QVariantMap ? tableHtml(it.value().toMap())
                                                               : QStringLiteral("<p>%1</p>\n").arg(valueHtml(it.value()));
    }
    return html + QStringLiteral("</body>\n</html>\n");
}

QString FeedbackReportGenerator::defaultDiagnosticsReportFilename(const QDateTime &now)
{
    // Uses the time as given, with a 24-hour clock, so a report made at half past three in the
    // afternoon ends in "153000.html".
    return QStringLiteral("kovra-connect-report-%1.html").arg(now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}
