#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

// The support report: one self-contained HTML page that whoever helps the user opens in any
// browser. It holds the status it was made for, the application's version and system, and the
// extra information given (a dictionary: nested dictionaries become tables, texts of several
// lines keep their lines). Every text in it is treated as text: escaped, control characters made
// visible, so a log line, a router's name or an account name can never become markup.
class FeedbackReportGenerator {
public:
    struct About {
        // "3.9.0 (39000)"
        QString applicationVersion;
        QString operatingSystem;
        QDateTime created = QDateTime::currentDateTimeUtc();
    };

    FeedbackReportGenerator() = delete;

    // The page, or none when there is nothing to report (an empty status and no information).
    static std::optional<QString> diagnosticReport(const QString &status, const QVariantMap &extraInfo, const About &about);
    // "kovra-connect-report-2024-05-01-153000.html", from the local time.
    static QString defaultDiagnosticsReportFilename(const QDateTime &now = QDateTime::currentDateTime());
    // The text as it appears in the page: HTML-escaped, with control characters other than tab and
    // line feed written as "\x1b" and the like.
    static QString escapedText(const QString &text);
};
