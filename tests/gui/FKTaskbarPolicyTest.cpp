/*
 * Tests the process-wide taskbar policy. Switching to Accessory turns plain top-level windows into
 * tool windows and shows them again at their old geometry, leaves dialogs as they are, and lets
 * apply() give a new window the current policy. Switching back to Regular restores the windows the
 * policy changed but not a window created as a tool. hideDockIcon is checked to decide from the
 * stored preference rather than from its flag. RegularAfterwards resets the policy at scope end,
 * even when an ASSERT leaves a test early.
 */
#include "FKSystemInformation.h"
#include "FKTaskbarPolicy.h"
#include "KCMemoryDefaultsStore.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The policy is process-wide: every test leaves it regular.
struct RegularAfterwards {
    ~RegularAfterwards() { FKTaskbarPolicy::setPolicy(FKTaskbarPolicy::Policy::Regular); }
};

} // namespace

TEST(FKTaskbarPolicy, AccessoryWindowsAreToolWindowsShownInPlace)
{
    RegularAfterwards reset;
    QWidget window;
    window.setGeometry(120, 140, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect geometry = window.geometry();
    QDialog dialog;
    // This window is a tool window before the policy changes, so switching back must tell it apart
    // from the windows the policy converted.
    QWidget ownTool(nullptr, Qt::Tool);

    FKTaskbarPolicy::setPolicy(FKTaskbarPolicy::Policy::Accessory);
    EXPECT_EQ(window.windowType(), Qt::Tool);
    EXPECT_TRUE(window.isVisible()) << "shown again after the change";
    EXPECT_EQ(window.geometry(), geometry);
    EXPECT_EQ(dialog.windowType(), Qt::Dialog) << "dialogs are left alone";

    QWidget later;
    FKTaskbarPolicy::apply(&later);
    EXPECT_EQ(later.windowType(), Qt::Tool) << "a new window takes the policy";

    FKTaskbarPolicy::setPolicy(FKTaskbarPolicy::Policy::Regular);
    EXPECT_EQ(window.windowType(), Qt::Window);
    EXPECT_EQ(later.windowType(), Qt::Window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ownTool.windowType(), Qt::Tool) << "the application's own tool windows stay tool windows";
}

TEST(FKTaskbarPolicy, HideDockIconAppliesTheStoredPreference)
{
    RegularAfterwards reset;
    KCMemoryDefaultsStore store;
    QWidget window;
    window.show();

    store.setObject(true, FKSystemInformation::hideDockIconKey());
    FKTaskbarPolicy::hideDockIcon(false, store);
    EXPECT_EQ(FKTaskbarPolicy::policy(), FKTaskbarPolicy::Policy::Accessory) << "the stored preference decides, not the flag";
    EXPECT_EQ(window.windowType(), Qt::Tool);

    store.setObject(false, FKSystemInformation::hideDockIconKey());
    FKTaskbarPolicy::hideDockIcon(true, store);
    EXPECT_EQ(FKTaskbarPolicy::policy(), FKTaskbarPolicy::Policy::Regular);
    EXPECT_EQ(window.windowType(), Qt::Window);
}
