/*
 * Tests of image, size and text helpers. They check that model names and chassis kinds map to
 * computer icon names, and that every icon resource renders with transparent corners at the size
 * asked. They also check that proportional scaling centres the image with transparent bands, the
 * fit and fill size arithmetic, and truncation detection on a label and a line edit. The icon test
 * also lays every icon out on a sheet and saves a screenshot of it.
 */
#include "FKImage.h"
#include "FKSize.h"
#include "FKText.h"
#include "KCScreenshots.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The thirteen icon names the resource test walks through; every name the mapping test expects is
// among them.
const QStringList allIcons = {
    QStringLiteral("computer-laptop"), QStringLiteral("computer-imac"), QStringLiteral("computer-macpro"),
    QStringLiteral("computer-macmini"), QStringLiteral("computer-xserve"), QStringLiteral("computer-vm"),
    QStringLiteral("computer-server"), QStringLiteral("computer-desktop"), QStringLiteral("computer-tablet"),
    QStringLiteral("computer-handset"), QStringLiteral("computer-embedded"), QStringLiteral("computer-mac"),
    QStringLiteral("computer-generic"),
};

} // namespace

TEST(FKImage, ComputerIconForModelNamesAndMachineKinds)
{
    // Pairs of model or chassis string and the expected icon name; an empty string and
    // unrecognised models fall back to the generic icon.
    const std::pair<const char *, const char *> cases[] = {
        {"MacBookPro18,3", "computer-laptop"},
        {"MacBookAir10,1", "computer-laptop"},
        {"iMac21,1", "computer-imac"},
        {"Macmini9,1", "computer-macmini"},
        {"MacPro7,1", "computer-macpro"},
        {"Xserve3,1", "computer-xserve"},
        {"Mac12,3", "computer-mac"},
        {"Mac Studio", "computer-mac"},
        {"ThinkPad X1 Carbon Gen 9", "computer-generic"},
        {"", "computer-generic"},
        // systemd-hostnamed's chassis kinds
        {"laptop", "computer-laptop"},
        {"convertible", "computer-laptop"},
        {"desktop", "computer-desktop"},
        {"server", "computer-server"},
        {"vm", "computer-vm"},
        {"container", "computer-vm"},
        {"tablet", "computer-tablet"},
        {"handset", "computer-handset"},
        {"watch", "computer-handset"},
        {"embedded", "computer-embedded"},
        // what the firmware calls some machines
        {"VMware Virtual Platform", "computer-vm"},
        {"Standard PC (Q35 + ICH9, 2009) QEMU", "computer-vm"},
        {"Raspberry Pi 4 Model B Rev 1.4", "computer-embedded"},
    };
    // The model is streamed into the failure message so a failing case names itself.
    for (const auto &[model, icon] : cases)
        EXPECT_EQ(FKImage::computerIconName(QString::fromLatin1(model)), QLatin1String(icon)) << model;
}

TEST(FKImage, EveryComputerIconIsAScalableResource)
{
    QWidget sheet;
    // The grid and every label are parented to the sheet, so they go away with it at the end of
    // the test.
    auto *grid = new QGridLayout(&sheet);
    int cell = 0;
    for (const QString &name : allIcons) {
        ASSERT_TRUE(QFile::exists(FKImage::computerIconPath(name))) << name.toStdString();
        const QIcon icon(FKImage::computerIconPath(name));
        // An icon's pixmap may come out smaller than asked, so getting exactly 128x128 is what
        // shows the resource scales.
        const QPixmap large = icon.pixmap(QSize(128, 128));
        ASSERT_FALSE(large.isNull()) << name.toStdString();
        EXPECT_EQ(large.size(), QSize(128, 128)) << name.toStdString() << " scales";
        const QImage pixels = large.toImage();
        // Pixel (1,1), next to the corner, must be fully transparent, while the centre (64,64)
        // must have been drawn on.
        EXPECT_EQ(pixels.pixelColor(1, 1).alpha(), 0) << name.toStdString() << " has a transparent background";
        EXPECT_GT(pixels.pixelColor(64, 64).alpha(), 0) << name.toStdString() << " draws something in the middle";

        auto *picture = new QLabel(&sheet);
        picture->setPixmap(icon.pixmap(QSize(64, 64)));
        picture->setAlignment(Qt::AlignCenter);
        auto *caption = new QLabel(name, &sheet);
        caption->setAlignment(Qt::AlignCenter);
        // Five icons per row, each using two grid rows with the caption under its picture; for
        // example, cell 7 puts its picture at row 2, column 2 and its caption at row 3.
        grid->addWidget(picture, (cell / 5) * 2, cell % 5);
        grid->addWidget(caption, (cell / 5) * 2 + 1, cell % 5);
        ++cell;
    }
    EXPECT_FALSE(FKImage::computerIcon(QStringLiteral("MacBookPro18,3")).isNull());
    sheet.show();
    // The sheet must be on screen and drawn before the screenshot is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    KCScreenshots::save(&sheet, QStringLiteral("computer-icons"));
}

TEST(FKImage, ScalingProportionallyCentresAlongTheAxisItDoesNotFill)
{
    QImage wide(200, 100, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    // 200x100 fitted into 100x100 becomes 100x50 centred, leaving transparent bands in rows 0 to
    // 24 and 75 to 99; rows 10 and 90 fall in the bands and row 50 in the image.
    const QImage scaledWide = FKImage::scalingProportionally(wide, QSize(100, 100));
    ASSERT_EQ(scaledWide.size(), QSize(100, 100));
    EXPECT_EQ(scaledWide.pixelColor(50, 10).alpha(), 0) << "band above";
    EXPECT_EQ(scaledWide.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(scaledWide.pixelColor(50, 90).alpha(), 0) << "band below";

    QImage tall(100, 200, QImage::Format_ARGB32);
    tall.fill(Qt::blue);
    const QImage scaledTall = FKImage::scalingProportionally(tall, QSize(100, 100));
    EXPECT_EQ(scaledTall.pixelColor(10, 50).alpha(), 0) << "band left";
    EXPECT_EQ(scaledTall.pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(scaledTall.pixelColor(90, 50).alpha(), 0) << "band right";

    // With a target of the same size, both corners stay red, so nothing is banded or cropped.
    const QImage same = FKImage::scalingProportionally(wide, QSize(200, 100));
    EXPECT_EQ(same.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(same.pixelColor(199, 99), QColor(Qt::red));

    // A null image or a target with a zero side gives a null result; the QPixmap overload also
    // honours the target size.
    EXPECT_TRUE(FKImage::scalingProportionally(QImage(), QSize(10, 10)).isNull());
    EXPECT_TRUE(FKImage::scalingProportionally(wide, QSize(0, 10)).isNull());
    EXPECT_EQ(FKImage::scalingProportionally(QPixmap::fromImage(wide), QSize(50, 50)).size(), QSize(50, 50));
}

TEST(FKSize, FitsAndFills)
{
    struct Case {
        QSizeF size;
        QSizeF target;
        QSizeF fits;
        QSizeF fills;
    };
    // Fits scales the size to lie within the target and fills scales it to cover the target, both
    // keeping its proportions. For 50x25 into 100x100, fits doubles it to 100x50 and fills
    // quadruples it to 200x100; a zero side gives 0x0 for both.
    const Case cases[] = {
        {{200, 100}, {100, 100}, {100, 50}, {200, 100}},
        {{100, 200}, {100, 100}, {50, 100}, {100, 200}},
        {{50, 25}, {100, 100}, {100, 50}, {200, 100}},
        {{100, 100}, {100, 100}, {100, 100}, {100, 100}},
        {{0, 100}, {100, 100}, {0, 0}, {0, 0}},
        {{100, 0}, {100, 100}, {0, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FKSize::sizeThatFitsSize(c.size, c.target), c.fits) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(FKSize::sizeThatFillsSize(c.size, c.target), c.fills) << c.size.width() << "x" << c.size.height();
    }
}

TEST(FKText, TruncationComparesTheTextsWidthWithTheFields)
{
    const QString text = QStringLiteral("kovra-connect-user@example.com");
    QLabel label(text);
    QLineEdit field(text);
    // Widths come from the label's own font: half the text's width must count as truncated, and
    // the width plus 40 pixels must not.
    const int textWidth = label.fontMetrics().horizontalAdvance(text);
    label.resize(textWidth / 2, 20);
    field.resize(textWidth / 2, 20);
    EXPECT_TRUE(FKText::isTextTruncated(&label));
    EXPECT_TRUE(FKText::isTextTruncated(&field));
    label.resize(textWidth + 40, 20);
    field.resize(textWidth + 40, 20);
    EXPECT_FALSE(FKText::isTextTruncated(&label));
    EXPECT_FALSE(FKText::isTextTruncated(&field));
}
