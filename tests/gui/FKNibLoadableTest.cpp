/*
 * Checks createFromNib for three cases. For FKTestStatusView the form name is the class name, and
 * the view comes back parented with its form's label set up. A view that names no form, or one
 * whose named form differs from the form it sets up, gives nullptr.
 */
#include "FKNibLoadable.h"
#include "FKTestStatusView.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

TEST(FKNibLoadable, ViewsAreMadeFromTheFormNamedAfterThem)
{
    EXPECT_EQ(FKNib::nibName<FKTestStatusView>(), QStringLiteral("FKTestStatusView"));
    QWidget parent;
    FKTestStatusView *view = createFromNib<FKTestStatusView>(&parent);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parent(), &parent);
    const auto *text = view->findChild<QLabel *>(QStringLiteral("statusText"));
    ASSERT_NE(text, nullptr) << "the form's content was set up";
    EXPECT_EQ(text->text(), QStringLiteral("Reachable"));
}

TEST(FKNibLoadable, NoViewWithoutItsForm)
{
    // Wrapping each result in unique_ptr deletes a wrongly returned view instead of leaking it.
    EXPECT_EQ(std::unique_ptr<FKTestFormlessView>(createFromNib<FKTestFormlessView>()), nullptr) << "no form named";
    EXPECT_EQ(std::unique_ptr<FKTestMisnamedView>(createFromNib<FKTestMisnamedView>()), nullptr)
        << "the form set up is not the one named";
}
