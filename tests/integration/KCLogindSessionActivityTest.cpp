/*
 * Checks KCLogindSessionActivity against a fake logind on a private bus: which session of the
 * current user it follows, when it signals becameActive, and how it reports having nothing to
 * follow. Each test fills a fresh fake logind with sessions through KCFakeLogindControl. It then
 * builds the activity object with a bus connection and an optional session id, and waits for
 * isFollowing() before checking.
 */
#include "KCFakeLogindControl.h"
#include "KCLogCapture.h"
#include "KCLogindSessionActivity.h"
#include "KCPrivateSystemBus.h"

#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct Session {
    const char *id;
    // The leader pid that tells a session apart: 0 stands for this process, while 999990 and
    // 999991 give a session that does not hold this process.
    uint leaderPid; // 0: this test process
    bool active;
};

class KCLogindSessionActivityTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_bus.start()) << m_bus.error().toStdString(); }

    // A fake logind that knows these sessions of the user running the test.
    std::unique_ptr<KCChildProcess> startLogind(std::initializer_list<Session> sessions)
    {
        // Each call starts its own fake logind; it keeps running as long as the caller holds the
        // returned pointer.
        auto logind = m_bus.startFakeLogind();
        EXPECT_TRUE(logind);
        KCFakeLogindControl control(m_bus.connect());
        for (const Session &session : sessions)
            EXPECT_TRUE(control.addSession(QLatin1String(session.id), ::getuid(),
                                           session.leaderPid == 0 ? uint(::getpid()) : session.leaderPid, session.active));
        return logind;
    }

    KCPrivateSystemBus m_bus;
};

TEST_F(KCLogindSessionActivityTest, FollowsTheUsersOwnSession)
{
    // logind escapes a leading digit in an object path as _ plus its hex code, so session 5
    // becomes _35 and session 2 becomes _32, while c1 stays as it is. A session id that logind
    // does not know falls back to the process's own session.
    const struct Case {
        const char *name;
        QString sessionId;
        std::initializer_list<Session> sessions;
        QString expectedPath;
    } cases[] = {
        {"the one XDG_SESSION_ID names", QStringLiteral("c1"), {{"4", 0, true}, {"c1", 999990, true}},
         QStringLiteral("/org/freedesktop/login1/session/c1")},
        {"the one this process belongs to", QString(), {{"3", 999990, true}, {"5", 0, true}},
         QStringLiteral("/org/freedesktop/login1/session/_35")},
        {"a session that is gone: the process's", QStringLiteral("gone"), {{"5", 0, true}},
         QStringLiteral("/org/freedesktop/login1/session/_35")},
        {"started outside any session: the user's display session", QString(), {{"2", 999990, true}, {"6", 999991, true}},
         QStringLiteral("/org/freedesktop/login1/session/_32")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto logind = startLogind(c.sessions);
        KCLogindSessionActivity activity(m_bus.connect(), c.sessionId);
        ASSERT_TRUE(QTest::qWaitFor([&] { return activity.isFollowing(); }, 20000));
        EXPECT_EQ(activity.sessionPath(), c.expectedPath);
        EXPECT_TRUE(activity.isActive());
    }
}

// c2 starts inactive. becameActive fires only when the followed session goes from inactive to
// active.
TEST_F(KCLogindSessionActivityTest, SignalsEachReturnToTheSession)
{
    const auto logind = startLogind({{"c2", 0, false}, {"c3", 999990, true}});
    KCFakeLogindControl control(m_bus.connect());
    KCLogindSessionActivity activity(m_bus.connect(), QStringLiteral("c2"));
    QSignalSpy cameBack(&activity, &KCSessionActivity::becameActive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activity.isFollowing(); }, 20000));
    EXPECT_FALSE(activity.isActive());

    const auto setActive = [&](const char *id, bool active) {
        ASSERT_TRUE(control.setSessionActive(QLatin1String(id), active));
    };
    setActive("c2", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cameBack.size() == 1; }, 20000));

    // Still active, or another session's change: no return.
    setActive("c2", true);
    setActive("c3", false);
    setActive("c2", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !activity.isActive(); }, 20000));
    EXPECT_EQ(cameBack.size(), 1);

    setActive("c2", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cameBack.size() == 2; }, 20000));
}

// With no logind, or a logind with no sessions, the "No login session to follow" line is logged
// exactly once, still only once after a further 100 ms. There is then no session path and no
// signal.
TEST_F(KCLogindSessionActivityTest, WithoutLogindOrASessionItSaysSoOnce)
{
    const struct Case {
        const char *name;
        bool logind;
    } cases[] = {{"no logind", false}, {"a user without sessions", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KCChildProcess> logind;
        if (c.logind)
            logind = startLogind({});
        KCLogCapture log;
        KCLogindSessionActivity activity(m_bus.connect(), QStringLiteral("c9"));
        QSignalSpy cameBack(&activity, &KCSessionActivity::becameActive);
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("No login session to follow")); }, 20000));
        QTest::qWait(100);
        EXPECT_EQ(log.count(QStringLiteral("No login session to follow")), 1);
        EXPECT_TRUE(activity.sessionPath().isEmpty());
        EXPECT_EQ(cameBack.size(), 0);
    }
}

} // namespace
