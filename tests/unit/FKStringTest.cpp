#include "FKString.h"

#include <gtest/gtest.h>

TEST(FKString, EmailCheckFindsAnAddressAnywhereWithTheLoosePattern)
{
    struct Case {
        const char *text;
        bool valid;
        const char *why;
    };
    const Case cases[] = {
        {"anna@example.com", true, "plain address"},
        {"Anna.Berg-Lund@mail.example.org", true, "dots and dashes"},
        {"a@b.io", true, "two-letter top-level domain"},
        {"write to anna@example.com today", true, "not anchored: an address inside a sentence"},
        {"anna@example.museum", true, "the first three letters of a longer top-level domain suffice"},
        {"anna@example", false, "no dot in the domain"},
        {"anna@example.c", false, "one letter after the dot"},
        {"anna@example.123", false, "digits after the dot"},
        {"anna.example.com", false, "no at sign"},
        {"@example.com", false, "empty local part"},
        {"anna@..com", true, "the domain class also takes dots"},
        {"]@example.com", true, "\".-_\" is a range: \"]\" lies between \".\" and \"_\""},
        {"/:;<=>?[\\]^@example.com", true, "everything between \".\" and \"_\" is a local-part character"},
        {"+@example.com", false, "\"+\" lies outside the range"},
        {"~@example.com", false, "\"~\" lies outside the range"},
        {"anna+tag@example.com", true, "\"+\" cannot start the match, but \"tag@...\" matches"},
        {"anna@exam_ple.com", false, "\"_\" is not a domain character"},
        {"@@example.com", true, "\"@\" itself lies in the range"},
        {"", false, "empty"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FKString::isValidEmailAddress(QString::fromUtf8(c.text)), c.valid) << c.text << ": " << c.why;
}

TEST(FKString, RemovingNewLineCharacters)
{
    EXPECT_EQ(FKString::removingNewLineCharacters(QStringLiteral("a\nb\r\nc\td e")), QStringLiteral("abcd e"));
    EXPECT_EQ(FKString::removingNewLineCharacters(QString()), QString());
}

TEST(FKString, OccurrencesCountCharactersNotCodeUnits)
{
    // "é" as "e" and a combining accent, and an emoji outside the 16-bit range: one character each.
    const QString text = QStringLiteral("e\u0301-ab-\U0001F600-ab-abab");
    EXPECT_EQ(FKString::indices(text, QStringLiteral("ab")), (QList<qsizetype>{2, 7, 10, 12}));
    const QList<std::pair<qsizetype, qsizetype>> expected = {{2, 4}, {7, 9}, {10, 12}, {12, 14}};
    EXPECT_EQ(FKString::ranges(text, QStringLiteral("ab")), expected);
    EXPECT_EQ(FKString::indices(text, QStringLiteral("\U0001F600")), (QList<qsizetype>{5}));

    EXPECT_EQ(FKString::indices(QStringLiteral("aaaa"), QStringLiteral("aa")), (QList<qsizetype>{0, 2})) << "no overlaps";
    EXPECT_TRUE(FKString::indices(text, QString()).isEmpty());
    EXPECT_TRUE(FKString::indices(text, QStringLiteral("xyz")).isEmpty());
    EXPECT_TRUE(FKString::indices(text, QStringLiteral("e")).isEmpty()) << "an \"e\" that carries an accent is another character";
}

TEST(FKString, SubstringsByCharacterOffsets)
{
    const QString text = QStringLiteral("e\u0301t\U0001F600!");
    struct Case {
        qsizetype from;
        std::optional<qsizetype> to;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {0, 1, QStringLiteral("e\u0301")},
        {1, 3, QStringLiteral("t\U0001F600")},
        {2, std::nullopt, QStringLiteral("\U0001F600!")},
        {4, std::nullopt, QString()},
        {4, 4, QString()},
        {0, 5, std::nullopt},
        {5, std::nullopt, std::nullopt},
        {-1, 2, std::nullopt},
        {3, 2, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto result = c.to ? FKString::substring(text, c.from, *c.to) : FKString::substring(text, c.from);
        EXPECT_EQ(result, c.expected) << c.from << ".." << c.to.value_or(-1);
    }
    EXPECT_EQ(FKString::substring(QString(), 0), QString());
}
