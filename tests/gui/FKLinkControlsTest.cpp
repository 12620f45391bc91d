/*
 * Exercises the link controls through real Qt events on a shown widget. The LinkLabel fixture
 * builds an FKLinkLabel, replaces its URL opener with one that records each URL it is given, and
 * watches its clicked signal with a spy. Tests can then check hover underlining, the cursor, the
 * palette colour, mouse and keyboard activation, disabled behaviour and URL storage without any
 * real opening. Hover is driven by sending enter and leave events straight to the label rather
 * than by moving a pointer. The last test checks that FKLinkButton and FKLinkMenuItem keep their
 * URL both through the accessor and as a property named URL.
 */
#include "FKLinkButton.h"
#include "FKLinkLabel.h"
#include "FKLinkMenuItem.h"
#include "KCScreenshots.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Every fixture label points here, so a recorded open can be compared with it; the host ends in
// the reserved .invalid name, so it can never resolve.
const QUrl helpPage(QStringLiteral("https://help.kovra.invalid/screen-sharing"));

// Fields are declared label, clicks, opened, so the spy is built after the label it watches and is
// destroyed before it.
struct LinkLabel {
    LinkLabel()
        : label(QStringLiteral("How to switch on screen sharing"))
        , clicks(&label, &FKLinkLabel::clicked)
    {
        label.setURL(helpPage);
        // The lambda captures this, so a copied or moved fixture would still record into the
        // original's list.
        label.setUrlOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        label.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&label));
        // The offscreen platform's pointer may start over the new window.
        leave();
    }
    void enter()
    {
        // The same point serves as the local, window and screen position; the label sees an enter
        // event with no real pointer movement.
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(&label, &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&label, &event);
    }

    FKLinkLabel label;
    QSignalSpy clicks;
    QList<QUrl> opened;
};

} // namespace

// The label starts unhovered with a pointing-hand cursor and the link colour, underlines only
// between enter and leave, and a left click hands helpPage to the opener and emits clicked once.
TEST(FKLinkLabel, HoverUnderlinesAndAClickOpensTheURL)
{
    LinkLabel link;
    EXPECT_FALSE(link.label.isUnderlined());
    EXPECT_EQ(link.label.cursor().shape(), Qt::PointingHandCursor);
    // color() must also be what the palette paints text with, and by default it equals the
    // application's Link role.
    EXPECT_EQ(link.label.palette().color(QPalette::Active, QPalette::WindowText), link.label.color());
    EXPECT_EQ(link.label.color(), QApplication::palette().color(QPalette::Active, QPalette::Link))
        << "the desktop's link colour unless one is set";

    link.enter();
    EXPECT_TRUE(link.label.isUnderlined());
    link.leave();
    EXPECT_FALSE(link.label.isUnderlined());

    // mouseClick presses and releases at the widget's centre, so the release falls inside the
    // label.
    QTest::mouseClick(&link.label, Qt::LeftButton);
    EXPECT_EQ(link.opened, QList<QUrl>{helpPage});
    EXPECT_EQ(link.clicks.count(), 1) << "the action follows the opening";

    // setColor must write through to the palette's WindowText role as well.
    link.label.setColor(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(link.label.palette().color(QPalette::Active, QPalette::WindowText), QColor(0x12, 0x34, 0x56));
}

// A disabled label loses the pointing-hand cursor, takes the standard disabled text colour, and
// ignores hover, mouse and Return. Re-enabling while the last enter event still stands must bring
// back both the underline and the cursor.
TEST(FKLinkLabel, DisabledIgnoresClicksAndNeverUnderlines)
{
    LinkLabel link;
    link.label.setEnabled(false);
    EXPECT_NE(link.label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link.label.palette().color(QPalette::Disabled, QPalette::WindowText),
              QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    link.enter();
    EXPECT_FALSE(link.label.isUnderlined());
    QTest::mouseClick(&link.label, Qt::LeftButton);
    QTest::keyClick(&link.label, Qt::Key_Return);
    EXPECT_TRUE(link.opened.isEmpty());
    EXPECT_EQ(link.clicks.count(), 0);

    link.label.setEnabled(true);
    EXPECT_TRUE(link.label.isUnderlined()) << "enabled again under the pointer";
    EXPECT_EQ(link.label.cursor().shape(), Qt::PointingHandCursor);
}

// The press is at (3, 3) and the release 20 pixels past the right edge, so a click counts only
// when the release lands inside the label. A right click must neither open nor emit.
TEST(FKLinkLabel, APressThatLeavesTheLinkIsNoClick)
{
    LinkLabel link;
    QTest::mousePress(&link.label, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(&link.label, Qt::LeftButton, {}, QPoint(link.label.width() + 20, 3));
    EXPECT_TRUE(link.opened.isEmpty());
    EXPECT_EQ(link.clicks.count(), 0);
    QTest::mouseClick(&link.label, Qt::RightButton);
    EXPECT_EQ(link.clicks.count(), 0);
}

// A line edit placed before the label lets Tab from the field land on the label. Space and Return
// each follow the link, so helpPage is expected twice, and tabbing away drops the focus underline.
TEST(FKLinkLabel, TheKeyboardReachesAndFollowsTheLink)
{
    QWidget panel;
    auto *layout = new QVBoxLayout(&panel);
    auto *field = new QLineEdit(&panel);
    auto *label = new FKLinkLabel(QStringLiteral("Privacy policy"), &panel);
    layout->addWidget(field);
    layout->addWidget(label);
    label->setURL(helpPage);
    QList<QUrl> opened;
    label->setUrlOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    field->setFocus();
    // Focus arrives through the event loop once the window is shown, hence the wait before
    // checking that the label starts without an underline.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    EXPECT_FALSE(label->isUnderlined());

    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(label->hasFocus()) << "a link is in the tab order";
    EXPECT_TRUE(label->isUnderlined()) << "a link the keyboard moved to shows it";
    QTest::keyClick(label, Qt::Key_Space);
    QTest::keyClick(label, Qt::Key_Return);
    EXPECT_EQ(opened, (QList<QUrl>{helpPage, helpPage}));
    QTest::keyClick(label, Qt::Key_Tab);
    EXPECT_FALSE(label->isUnderlined());
}

// With an empty URL string, URL() is invalid and a click opens nothing but still emits clicked.
// setUrlString must parse the string so that URL() and urlString() agree. setStringValue must
// force plain text, so markup-like input shows literally.
TEST(FKLinkLabel, LabelsWithoutURLAndPlainText)
{
    LinkLabel link;
    link.label.setUrlString(QString());
    EXPECT_FALSE(link.label.URL().isValid());
    QTest::mouseClick(&link.label, Qt::LeftButton);
    EXPECT_TRUE(link.opened.isEmpty()) << "nothing to open";
    EXPECT_EQ(link.clicks.count(), 1) << "the action still runs";

    link.label.setUrlString(QStringLiteral("https://kovra.invalid/privacy"));
    EXPECT_EQ(link.label.URL(), QUrl(QStringLiteral("https://kovra.invalid/privacy")));
    EXPECT_EQ(link.label.urlString(), QStringLiteral("https://kovra.invalid/privacy"));

    link.label.setStringValue(QStringLiteral("<b>not markup</b>"));
    EXPECT_EQ(link.label.textFormat(), Qt::PlainText);
}

// Three labels, one plain, one hovered by a sent enter event and one disabled, are saved as one
// image; only a non-empty result from save is checked.
TEST(FKLinkLabel, Screenshot)
{
    QWidget panel;
    auto *layout = new QVBoxLayout(&panel);
    auto *plain = new FKLinkLabel(QStringLiteral("Open the user guide"), &panel);
    auto *hovered = new FKLinkLabel(QStringLiteral("Open the user guide (pointer over it)"), &panel);
    auto *disabled = new FKLinkLabel(QStringLiteral("Open the user guide (disabled)"), &panel);
    disabled->setEnabled(false);
    for (FKLinkLabel *label : {plain, hovered, disabled})
        layout->addWidget(label);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(hovered, &enter);
    EXPECT_FALSE(KCScreenshots::save(&panel, QStringLiteral("link-labels")).isEmpty());
}

// The button shows a pointing-hand cursor and exposes its URL as a property named URL. The menu
// item takes its title and URL in the constructor, and setURL updates the same property.
TEST(FKLinkButtonAndMenuItem, CarryTheirURL)
{
    FKLinkButton button;
    button.setURL(QStringLiteral("https://kovra.invalid/account"));
    EXPECT_EQ(button.URL(), QStringLiteral("https://kovra.invalid/account"));
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button.property("URL").toString(), QStringLiteral("https://kovra.invalid/account"));

    FKLinkMenuItem item(QStringLiteral("Help"), QStringLiteral("https://kovra.invalid/help"));
    EXPECT_EQ(item.text(), QStringLiteral("Help"));
    EXPECT_EQ(item.URL(), QStringLiteral("https://kovra.invalid/help"));
    item.setURL(QStringLiteral("https://kovra.invalid/support"));
    EXPECT_EQ(item.property("URL").toString(), QStringLiteral("https://kovra.invalid/support"));
}
