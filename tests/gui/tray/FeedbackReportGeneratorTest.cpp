// The support report: a page that holds what it was given and shows every text as text, whatever
// the log, the router or the account service put into it.

#include "FeedbackReportGenerator.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// A fixed version, system and UTC time, so the page's contents, including the time in ISO form,
// can be matched exactly.
const FeedbackReportGenerator::About About{QStringLiteral("3.9.0 (39000)"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                           QDateTime(QDate(2024, 6, 3), QTime(12, 30), Qt::UTC)};

// Builds the page with status OK and the given sections; a missing page fails the test and gives
// an empty string, so the later checks fail instead of crashing.
QString report(const QVariantMap &extra)
{
    const auto page = FeedbackReportGenerator::diagnosticReport(QStringLiteral("OK"), extra, About);
    EXPECT_TRUE(page.has_value());
    return page.value_or(QString());
}

// The elements of the page, in order; the page must be well-formed XML (its markup is XHTML-clean).
QStringList elements(const QString &page)
{
    // &nbsp; is not an XML entity and would stop the reader, so it becomes a space, and the
    // doctype line is dropped before parsing.
    QXmlStreamReader xml(QString(page).remove(QStringLiteral("<!DOCTYPE html>")).replace(QStringLiteral("&nbsp;"), QStringLiteral(" ")));
    QStringList names;
    while (!xml.atEnd()) {
        // Only start elements are collected, in document order; text and end tags are skipped.
        if (xml.readNext() == QXmlStreamReader::StartElement)
            names.append(xml.name().toString());
    }
    // Any parse error fails the test, so an unescaped < or an unbalanced tag coming from the input
    // shows up here.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return names;
}

} // namespace

TEST(FeedbackReportGenerator, HoldsTheStatusTheSettingsAndTheLogExcerpt)
{
    // Each top-level key is a section and each inner key a row heading; multi-line values, such as
    // the router text, are expected inside pre blocks with their newlines kept.
    const QString page = report({{QStringLiteral("Settings"),
                                  QVariantMap{{QStringLiteral("Account"), QStringLiteral("N/A")},
                                              {QStringLiteral("Router Information"), QStringLiteral("Manufacturer: Fendrel Lab\nIP Address: 192.168.77.1\nHardware Address: N/A")},
                                              {QStringLiteral("FileVault"), QStringLiteral("No")}}},
                                 {QStringLiteral("debug information"),
                                  QVariantMap{{QStringLiteral("Log Files Content"), QStringLiteral("line one\nline two")}}}});
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<th>Status</th><td>OK</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Kovra Connect 3.9.0 (39000)")));
    EXPECT_TRUE(page.contains(QStringLiteral("<th>Account</th><td>N/A</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<pre>Manufacturer: Fendrel Lab\nIP Address: 192.168.77.1\nHardware Address: N/A</pre>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<pre>line one\nline two</pre>")));
    EXPECT_TRUE(page.contains(QStringLiteral("2024-06-03T12:30:00Z")));
    // The page's policy must forbid loading anything.
    EXPECT_TRUE(page.contains(QStringLiteral("default-src 'none'"))) << "the page fetches and runs nothing";
}

TEST(FeedbackReportGenerator, TextFromOutsideStaysTextAndThePageStaysWellFormed)
{
    // text is fed in raw; shown is the form the page must contain: markup escaped, control
    // characters written as \x escapes, and broken characters replaced with the replacement
    // character.
    const struct {
        const char *name;
        QString text;
        QString shown;
    } cases[] = {
        {"markup", QStringLiteral("<script>alert(1)</script><img src=x onerror=y>"),
         QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x onerror=y&gt;")},
        {"closing the block", QStringLiteral("</pre></td></table><h1>fake</h1>"),
         QStringLiteral("&lt;/pre&gt;&lt;/td&gt;&lt;/table&gt;&lt;h1&gt;fake&lt;/h1&gt;")},
        {"quotes and ampersands", QStringLiteral("a \"b\" 'c' & d &amp;"), QStringLiteral("a &quot;b&quot; &#39;c&#39; &amp; d &amp;amp;")},
        {"control characters", QStringLiteral("bell\x07 escape\x1b[31m nul") + QChar(0) + QStringLiteral("end"),
         QStringLiteral("bell\\x07 escape\\x1b[31m nul\\x00end")},
        {"invalid UTF-8", QString::fromUtf8("caf\xc3\xa9 \xff\xfe bad"), QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd bad")},
        {"half a character", QStringLiteral("cut ") + QChar(0xd83d), QStringLiteral("cut ") + QChar(QChar::ReplacementCharacter)},
        {"whole characters", QString::fromUtf8("ok \xf0\x9f\x98\x80 \xe2\x80\xa6"), QString::fromUtf8("ok \xf0\x9f\x98\x80 \xe2\x80\xa6")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same text goes into the log excerpt after a first line, and becomes both the key and
        // the value of a row of its own.
        const QString page = report({{QStringLiteral("debug information"),
                                      QVariantMap{{QStringLiteral("Log Files Content"), QStringLiteral("first\n") + c.text},
                                                  {c.text, c.text}}}});
        EXPECT_TRUE(page.contains(QStringLiteral("first\n") + c.shown));
        EXPECT_TRUE(page.contains(QStringLiteral("<th>%1</th>").arg(c.shown))) << "keys are escaped too";
        const QStringList tags = elements(page);
        EXPECT_FALSE(tags.contains(QStringLiteral("script")));
        EXPECT_FALSE(tags.contains(QStringLiteral("img")));
        // The page has exactly one h1 and one pre whatever the input, so the fake h1 and the
        // closing pre from the "closing the block" case must have stayed text.
        EXPECT_EQ(tags.count(QStringLiteral("h1")), 1);
        EXPECT_EQ(tags.count(QStringLiteral("pre")), 1);
        // The UTF-8 of the page decodes back to the same page: nothing a writer would mangle.
        EXPECT_EQ(QString::fromUtf8(page.toUtf8()), page);
    }
}

TEST(FeedbackReportGenerator, NothingToReportGivesNoPageAndTheFileNameIsHtml)
{
    // An empty status with no sections gives no page at all.
    EXPECT_FALSE(FeedbackReportGenerator::diagnosticReport(QString(), {}, About).has_value());
    // The name is built from the local time down to the second: 15:30:07 becomes 153007 after the
    // date.
    EXPECT_EQ(FeedbackReportGenerator::defaultDiagnosticsReportFilename(QDateTime(QDate(2024, 5, 1), QTime(15, 30, 7))),
              QStringLiteral("kovra-connect-report-2024-05-01-153007.html"));
}
