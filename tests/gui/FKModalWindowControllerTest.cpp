/*
 * Checks that FKModalWindowController calls its completion handler once per show, whether the
 * window ends by close() or by being destroyed while open. It also checks that ending the window
 * exits the QEventLoop given as its modal session with code 0. Each session test runs a real
 * nested loop, with a single-shot timer that closes or destroys the window and a guard timer that
 * exits with 1 instead.
 */
#include "FKModalWindowController.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

TEST(FKModalWindowController, CompletesOnceForEachTimeItIsShown)
{
    int completions = 0;
    // Held in a unique_ptr so reset() can destroy the window mid-test and the test can observe
    // completion on destruction.
    auto window = std::make_unique<FKModalWindowController>();
    window->setModalCompletionHandler([&](bool finished) {
        EXPECT_TRUE(finished);
        ++completions;
    });
    window->show();
    window->close();
    EXPECT_EQ(completions, 1);
    window->close();
    EXPECT_EQ(completions, 1) << "closing a closed window is no second close";
    window->show();
    window->close();
    EXPECT_EQ(completions, 2);
    window.reset();
    EXPECT_EQ(completions, 2) << "a closed window does not complete again when it goes";

    window = std::make_unique<FKModalWindowController>();
    window->setModalCompletionHandler([&](bool) { ++completions; });
    window->show();
    window.reset();
    EXPECT_EQ(completions, 3) << "destroyed while open: it completes on the way out";
}

TEST(FKModalWindowController, ClosingEndsTheModalSession)
{
    FKModalWindowController window;
    window.setWindowModality(Qt::ApplicationModal);
    QEventLoop session;
    window.setModalSession(&session);
    bool completed = false;
    window.setModalCompletionHandler([&](bool) { completed = true; });
    window.show();
    QTimer::singleShot(0, &window, &QWidget::close);
    // A session that did not end would hold the test here until the guard below ends it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &session, [&] { session.exit(1); });
    guard.start(10000);
    EXPECT_EQ(session.exec(), 0);
    EXPECT_TRUE(completed);
    // After the session has ended, the controller no longer holds a pointer to it.
    EXPECT_EQ(window.modalSession(), nullptr);
}

TEST(FKModalWindowController, DestructionEndsTheModalSession)
{
    QEventLoop session;
    auto window = std::make_unique<FKModalWindowController>();
    window->setModalSession(&session);
    window->show();
    // The reset runs from inside session.exec(), so the destructor ends the very loop that is
    // running it.
    QTimer::singleShot(0, &session, [&] { window.reset(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &session, [&] { session.exit(1); });
    guard.start(10000);
    EXPECT_EQ(session.exec(), 0);
}
