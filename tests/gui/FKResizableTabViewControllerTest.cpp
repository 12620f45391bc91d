/*
 * Drives FKResizableTabViewController with pages whose labels have fixed sizes, so each tab asks
 * for a different size. The main test checks that tab labels are translated by identifier through
 * FKTestTranslations and that each page gets back its recorded size when its tab is selected. It
 * also checks that the window grows and shrinks while its top-left corner stays put, and that the
 * window title is the tab label with each word capitalised. A table test pins down
 * capitalisedWords on repeated whitespace, a hyphen, an accented letter and the empty string.
 */
#include "FKResizableTabViewController.h"
#include "FKTestTranslations.h"
#include "KCScreenshots.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A page that asks for a size of its own: its content is fixed at that size.
QWidget *pageOfSize(const QString &identifier, const QSize &content, const QString &text)
{
    auto *page = new QWidget;
    // The object name is the key that originalSizes() is looked up by below, not the tab label.
    page->setObjectName(identifier);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    // Fixing the label's size fixes the page's wanted size as that size plus the layout margins.
    label->setFixedSize(content);
    layout->addWidget(label);
    return page;
}

} // namespace

TEST(FKResizableTabViewController, WindowFollowsEachTabsSizeKeepingItsTopEdge)
{
    FKTestTranslations translations;
    FKResizableTabViewController tabs;
    QWidget *general = pageOfSize(QStringLiteral("general"), {320, 120}, QStringLiteral("General"));
    QWidget *network = pageOfSize(QStringLiteral("PREFS_NETWORK"), {420, 300}, QStringLiteral("Network"));
    tabs.addTab(general, QStringLiteral("general settings"));
    tabs.addTab(network, QStringLiteral("PREFS_NETWORK"));
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("general settings")) << "no translation: the label stays";
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("network and VNC")) << "the identifier's translation";

    // The window is placed at (100, 200) before showing so its top-left corner can be compared
    // after each tab switch.
    tabs.move(100, 200);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    const QPoint topLeft = tabs.geometry().topLeft();
    const QSize generalRecorded = tabs.originalSizes().value(QStringLiteral("general"));
    // Resizing completes on later events rather than inside show(), hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return general->size() == generalRecorded; })) << "the page gets its size";
    EXPECT_EQ(tabs.windowTitle(), QStringLiteral("General Settings"));
    const QSize generalWindow = tabs.size();
    KCScreenshots::save(&tabs, QStringLiteral("resizable-tabs-general"));

    tabs.setCurrentIndex(1);
    const QSize networkRecorded = tabs.originalSizes().value(QStringLiteral("PREFS_NETWORK"));
    // The network label is 300 high against 120 for general, so its recorded height must be the
    // larger.
    EXPECT_GT(networkRecorded.height(), generalRecorded.height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return network->size() == networkRecorded; }))
        << network->size().width() << "x" << network->size().height() << " vs " << networkRecorded.width() << "x" << networkRecorded.height()
        << " window " << tabs.size().width() << "x" << tabs.size().height();
    EXPECT_EQ(tabs.geometry().topLeft(), topLeft) << "the top edge stays";
    EXPECT_EQ(tabs.windowTitle(), QStringLiteral("Network And VNC")) << "each word capitalised, the rest as it was";
    KCScreenshots::save(&tabs, QStringLiteral("resizable-tabs-network"));

    tabs.setCurrentIndex(0);
    // Back on the first tab, the window must return to exactly its earlier size, and the first
    // page's recorded size must not be overwritten by the second visit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs.size() == generalWindow; })) << "the window shrinks back";
    EXPECT_EQ(tabs.geometry().topLeft(), topLeft);
    EXPECT_EQ(tabs.originalSizes().value(QStringLiteral("general")), generalRecorded) << "recorded once";
}

TEST(FKResizableTabViewController, CapitalisesEachWord)
{
    // Runs of spaces and the tab are kept as they are, and only the first letter of each word is
    // raised, so "vnc" becomes "Vnc" while other letters are left alone; the accented lowercase
    // letter is raised too.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("general"), QStringLiteral("General")},
        {QStringLiteral("remote  login\tand vnc"), QStringLiteral("Remote  Login\tAnd Vnc")},
        {QStringLiteral("Wi-Fi status"), QStringLiteral("Wi-Fi Status")},
        {QStringLiteral("\u00e9tat"), QStringLiteral("\u00c9tat")},
        {QString(), QString()},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(FKResizableTabViewController::capitalisedWords(text), expected) << text.toStdString();
}
