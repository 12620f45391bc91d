// The Enable Screen Sharing window on the offscreen platform: one notification when a VNC server
// starts, then it closes; none when the user closed it first; the steps in this desktop's words.

#include "EnableScreenSharingView.h"
#include "InstructionView.h"
#include "KCGuideTestClients.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// Checks that no look starts before the view is shown and that the first answer is false while no
// VNC server listens. Once the fake server listens, the center must emit exactly once and the view
// must delete itself.
TEST(EnableScreenSharingView, PostsOnceAndClosesWhenAVNCServerStarts)
{
    KCGuideTestClients clients;
    QSignalSpy enabled(&clients.center, &KCNotificationCenter::screenSharingEnabled);
    // QPointer clears itself when the view is destroyed, which the final wait relies on;
    // WA_DeleteOnClose ties that destruction to closing.
    QPointer<EnableScreenSharingView> view = new EnableScreenSharingView(*clients.helper, clients.center, *clients.services);
    view->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_FALSE(view->isChecking()) << "nothing is asked before the window shows";
    view->show();
    EXPECT_TRUE(view->isChecking());
    QSignalSpy checked(view.data(), &EnableScreenSharingView::checked);
    ASSERT_TRUE(checked.wait(5000));
    // The checked signal's first argument is the outcome of one look, false here because the fake
    // VNC server is not listening yet.
    EXPECT_FALSE(checked.last().at(0).toBool());
    EXPECT_TRUE(enabled.isEmpty());

    view->findChild<QPushButton *>(QStringLiteral("openSettingsButton"))->click();
    view->findChild<QPushButton *>(QStringLiteral("screenSharingButton"))->click();
    // The fake clients count each request to open the sharing settings, so one click on each
    // button gives 2.
    EXPECT_EQ(clients.sharingSettingsOpened, 2) << "both buttons open the sharing settings";

    ASSERT_TRUE(clients.vncServer.listen());
    // The QPointer only becomes null once the view has closed itself and been deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, 5000)) << "the window closes itself (and goes)";
    EXPECT_EQ(enabled.count(), 1);
}

TEST(EnableScreenSharingView, ClosedByTheUserItTellsNobody)
{
    KCGuideTestClients clients;
    QSignalSpy enabled(&clients.center, &KCNotificationCenter::screenSharingEnabled);
    // On the stack and without WA_DeleteOnClose, so close() only hides it and the object outlives
    // the checks below.
    EnableScreenSharingView view(*clients.helper, clients.center, *clients.services);
    view.show();
    QSignalSpy checked(&view, &EnableScreenSharingView::checked);
    ASSERT_TRUE(checked.wait(5000));
    // The server starts just as the user closes the window: a look already under way may still
    // answer, but a closed window posts nothing.
    ASSERT_TRUE(clients.vncServer.listen());
    view.close();
    // Checking stops as soon as the window closes, not at the next interval.
    EXPECT_FALSE(view.isChecking());
    // Two check intervals leave time for a look already under way, and for one more that might
    // have been scheduled, to finish; the spy must still be empty.
    QTest::qWait(2 * EnableScreenSharingView::checkInterval);
    EXPECT_TRUE(enabled.isEmpty());
}

// Each desktop value must pick its matching subtitle keys: "ubuntu:GNOME" and "KDE" get their own,
// while "XFCE" and an empty value get the generic ones. Titles, icons and the window title are the
// same in every case.
TEST(EnableScreenSharingView, TheStepsNameThePlacesOfThisDesktop)
{
    KCGuideTestClients clients;
    const struct {
        const char *desktop;
        const char *openSubtitle;
        const char *enableSubtitle;
    } cases[] = {
        {"ubuntu:GNOME", "STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB_GNOME", "STR_INSTR_ENABLE_SCREEEN_SHARING_SUB_GNOME"},
        {"KDE", "STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB_KDE", "STR_INSTR_ENABLE_SCREEEN_SHARING_SUB_KDE"},
        {"XFCE", "STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB", "STR_INSTR_ENABLE_SCREEEN_SHARING_SUB"},
        {"", "STR_INSTR_OPEN_SYSTEM_SETTINGS_SUB", "STR_INSTR_ENABLE_SCREEEN_SHARING_SUB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desktop);
        // The view is never shown, so its steps are read without any check starting.
        EnableScreenSharingView view(*clients.helper, clients.center, *clients.services, {QString::fromLatin1(c.desktop), {}});
        const QList<InstructionView *> steps = view.instructions();
        ASSERT_EQ(steps.size(), 2);
        EXPECT_EQ(steps[0]->title(), qtTrId("STR_INSTR_OPEN_SYSTEM_SETTINGS"));
        EXPECT_EQ(steps[0]->subtitle(), qtTrId(c.openSubtitle));
        EXPECT_EQ(steps[0]->icon(), QStringLiteral("gear"));
        EXPECT_EQ(steps[1]->title(), qtTrId("STR_INSTR_ENABLE_SCREEEN_SHARING"));
        EXPECT_EQ(steps[1]->subtitle(), qtTrId(c.enableSubtitle));
        EXPECT_EQ(steps[1]->icon(), QStringLiteral("switch.2"));
        EXPECT_EQ(view.windowTitle(), qtTrId("STR_ENABLE_SCREEN_SHARING_TITLE"));
    }
}
