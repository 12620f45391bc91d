/*
 * Drives FKWelcomeGuideWindowController through its page controller. The Guide fixture holds three
 * pages: a plain welcome widget and two ScriptedPage guide pages whose validation and stop answers
 * the test flips. Tests click the navigation buttons or call the controller directly, then check
 * the selected index, the stacked page, canGoBack, canContinue, and which of Back, Continue and
 * Done are visible. Further tests cover out-of-range indexes, lookup by object name, and deletion
 * of the pages a second setViewControllers drops. They also cover one completion per close,
 * delivered through the event loop with a return to the first page, and button titles that follow
 * a LanguageChange event.
 */
#include "FKTestTranslations.h"
#include "FKWelcomeGuidePageController.h"
#include "FKWelcomeGuideViewController.h"
#include "FKWelcomeGuideWindowController.h"
#include "KCScreenshots.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A guide page whose answers the test sets.
class ScriptedPage final : public FKWelcomeGuideViewController {
public:
    ScriptedPage(const QString &identifier, const QString &title)
    {
        // The object name is the page's identifier, used by viewControllerForIdentifier and
        // arrangedObjects.
        setObjectName(identifier);
        auto *layout = new QVBoxLayout(this);
        auto *heading = new QLabel(title, this);
        QFont font = heading->font();
        font.setPointSize(font.pointSize() + 6);
        font.setBold(true);
        heading->setFont(font);
        layout->addWidget(heading, 0, Qt::AlignHCenter);
        auto *body = new QLabel(QStringLiteral("The page's own content fills this area; the navigation strip stays below it."), this);
        body->setWordWrap(true);
        layout->addWidget(body);
        layout->addStretch();
    }
    // These answers are read when the controller recomputes navigation, so changing a field takes
    // effect only after updateNavigation() or a page change.
    bool requiresValidationBeforeContinuing() const override { return requiresValidation; }
    bool shouldStopNavigation() const override { return stopsNavigation; }

    bool requiresValidation = false;
    bool stopsNavigation = false;
};

// Not a guide page, so for it the controller falls back to the page count when deciding
// canContinue.
QWidget *plainPage(const QString &identifier, const QString &title)
{
    auto *page = new QWidget;
    page->setObjectName(identifier);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(title, page), 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// Three pages: a plain welcome page, a page that must be validated before Continue, and a last
// page of the guide's own kind.
struct Guide {
    // The ScriptedPages are built in the initializer list so the fixture keeps pointers to them;
    // the window deletes any page that a later setViewControllers leaves out.
    Guide()
        : services(new ScriptedPage(QStringLiteral("InitialComputerSetup"), QStringLiteral("Set up this computer")))
        , last(new ScriptedPage(QStringLiteral("ThankYou"), QStringLiteral("Thank you")))
    {
        window.resize(560, 360);
        // This order is the page order: index 0 is the welcome page, 1 is services and 2 is last.
        window.setViewControllers({plainPage(QStringLiteral("WelcomeToKovraConnect"), QStringLiteral("Welcome")), services, last});
    }
    FKWelcomeGuidePageController &pages() const { return *window.pageController(); }
    // isVisibleTo(&window) asks whether the button would show along with the window, so it works
    // while the window is hidden too.
    bool shows(QAbstractButton *button) const { return button->isVisibleTo(&window); }

    FKWelcomeGuideWindowController window;
    ScriptedPage *services;
    ScriptedPage *last;
};

} // namespace

TEST(FKWelcomeGuide, NavigationFlagsFollowEachPage)
{
    Guide guide;
    FKWelcomeGuidePageController &pages = guide.pages();
    guide.window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide.window));

    EXPECT_EQ(pages.selectedIndex(), 0);
    EXPECT_FALSE(pages.canGoBack());
    EXPECT_TRUE(pages.canContinue());
    EXPECT_FALSE(pages.disableContinueButton());
    EXPECT_FALSE(guide.shows(pages.backButton()));
    EXPECT_TRUE(guide.shows(pages.contiueButton()));
    EXPECT_FALSE(guide.shows(pages.doneButton()));

    // The spy is attached before the move, so a count of 1 means the flag changed exactly once on
    // arriving at the page that needs validation.
    QSignalSpy disableChanges(&pages, &FKWelcomeGuidePageController::disableContinueButtonChanged);
    guide.services->requiresValidation = true;
    QTest::mouseClick(pages.contiueButton(), Qt::LeftButton);
    EXPECT_EQ(pages.selectedIndex(), 1);
    EXPECT_EQ(pages.pageArea()->currentWidget(), guide.services);
    EXPECT_EQ(guide.services->pageController(), &pages);
    EXPECT_TRUE(pages.canGoBack());
    EXPECT_TRUE(pages.disableContinueButton()) << "the page is not validated yet";
    EXPECT_EQ(disableChanges.count(), 1);
    EXPECT_FALSE(pages.contiueButton()->isEnabled());
    // While Continue is disabled, navigateForward is refused, so the index stays 1.
    pages.navigateForward();
    EXPECT_EQ(pages.selectedIndex(), 1) << "Continue waits for the page";

    guide.services->requiresValidation = false;
    // The flags are not re-read by themselves; updateNavigation recomputes them from the current
    // page's answers.
    pages.updateNavigation();
    EXPECT_FALSE(pages.disableContinueButton());
    EXPECT_TRUE(pages.contiueButton()->isEnabled());
    KCScreenshots::save(&guide.window, QStringLiteral("welcome-guide-page-2"));

    QTest::mouseClick(pages.contiueButton(), Qt::LeftButton);
    EXPECT_EQ(pages.selectedIndex(), 2);
    EXPECT_TRUE(pages.canGoBack());
    EXPECT_TRUE(pages.canContinue()) << "on the last page the page decides, and this one does not stop";
    EXPECT_FALSE(guide.shows(pages.contiueButton())) << "nowhere to continue to";
    EXPECT_TRUE(guide.shows(pages.doneButton()));
    KCScreenshots::save(&guide.window, QStringLiteral("welcome-guide-last-page"));

    // On the last page, stopsNavigation turns canContinue off once navigation is recomputed.
    guide.last->stopsNavigation = true;
    pages.updateNavigation();
    EXPECT_FALSE(pages.canContinue());

    QTest::mouseClick(pages.backButton(), Qt::LeftButton);
    EXPECT_EQ(pages.selectedIndex(), 1);
    QTest::mouseClick(pages.backButton(), Qt::LeftButton);
    EXPECT_EQ(pages.selectedIndex(), 0);
    EXPECT_FALSE(pages.canGoBack());
}

TEST(FKWelcomeGuide, PagesThatAreNotGuidePagesFollowThePageCount)
{
    FKWelcomeGuideWindowController window;
    window.setViewControllers({plainPage(QStringLiteral("one"), QStringLiteral("One")),
                               plainPage(QStringLiteral("two"), QStringLiteral("Two"))});
    FKWelcomeGuidePageController &pages = *window.pageController();
    // The window is never shown, yet selecting an index still updates the flags and the Done
    // button's visibility.
    pages.setSelectedPageIndex(0);
    EXPECT_TRUE(pages.canContinue());
    pages.setSelectedPageIndex(1);
    EXPECT_FALSE(pages.canContinue()) << "a plain last page ends the guide";
    EXPECT_TRUE(pages.doneButton()->isVisibleTo(&window));
}

TEST(FKWelcomeGuide, IndexesOutsideThePagesChangeNothing)
{
    Guide guide;
    FKWelcomeGuidePageController &pages = guide.pages();
    pages.setSelectedPageIndex(1);
    QSignalSpy moves(&pages, &FKWelcomeGuidePageController::selectedIndexChanged);
    // 3 is one past the last index and -1 is before the first; both are ignored and emit no
    // selectedIndexChanged.
    pages.setSelectedPageIndex(3);
    pages.setSelectedPageIndex(-1);
    EXPECT_EQ(pages.selectedIndex(), 1);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(pages.pageArea()->currentWidget(), guide.services);
}

TEST(FKWelcomeGuide, PagesAreLookedUpByIdentifier)
{
    Guide guide;
    EXPECT_EQ(guide.window.viewControllerForIdentifier(QStringLiteral("ThankYou")), guide.last);
    EXPECT_EQ(guide.window.viewControllerForIdentifier(QStringLiteral("NoSuchPage")), guide.window.viewControllers().first())
        << "an unknown identifier gives the first page";
    EXPECT_EQ(guide.pages().arrangedObjects(),
              (QStringList{QStringLiteral("WelcomeToKovraConnect"), QStringLiteral("InitialComputerSetup"), QStringLiteral("ThankYou")}));

    // QPointer notices deletion, so the wait can see both dropped pages destroyed: the unnamed
    // widget is left out for having no object name, and services for being absent from the new
    // list.
    QPointer<QWidget> unnamed = new QWidget;
    QPointer<QWidget> replaced = guide.services;
    guide.window.setViewControllers({guide.last, unnamed.data()});
    EXPECT_EQ(guide.pages().arrangedObjects(), QStringList{QStringLiteral("ThankYou")}) << "a page needs an identifier";
    EXPECT_TRUE(QTest::qWaitFor([&] { return unnamed.isNull() && replaced.isNull(); }))
        << "pages left out are deleted, not leaked";
}

TEST(FKWelcomeGuide, EachCloseCompletesOnceAndGoesBackToTheFirstPage)
{
    Guide guide;
    FKWelcomeGuidePageController &pages = guide.pages();
    QList<bool> completions;
    guide.window.showWindow([&](bool finished) { completions.append(finished); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide.window));
    pages.setSelectedPageIndex(2);

    guide.window.close();
    EXPECT_TRUE(completions.isEmpty()) << "the completion comes from the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions.size() == 1; }));
    EXPECT_EQ(completions, QList<bool>{true});
    EXPECT_EQ(pages.selectedIndex(), 0);

    guide.window.close();
    // processEvents delivers any queued completion before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(completions.size(), 1) << "closing a closed guide is no second close";

    // No handler is passed this time, yet a second completion is awaited in the same list, so the
    // handler given earlier is kept across shows.
    guide.window.showWindow();
    EXPECT_EQ(pages.selectedIndex(), 0);
    pages.setSelectedPageIndex(2);
    // Done on the last page closes the guide just as close() does, with the same completion and
    // reset to page 0.
    QTest::mouseClick(pages.doneButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions.size() == 2; }));
    EXPECT_FALSE(guide.window.isVisible());
    EXPECT_EQ(pages.selectedIndex(), 0);
}

TEST(FKWelcomeGuide, ShowingAgainStartsFromTheFirstPage)
{
    Guide guide;
    guide.window.showWindow();
    guide.pages().setSelectedPageIndex(2);
    // Showing a guide that is already shown also resets it to the first page.
    guide.window.showWindow();
    EXPECT_EQ(guide.pages().selectedIndex(), 0);
    KCScreenshots::save(&guide.window, QStringLiteral("welcome-guide-first-page"));
}

TEST(FKWelcomeGuide, ButtonTitlesComeFromTheirKeys)
{
    Guide guide;
    FKWelcomeGuidePageController &pages = guide.pages();
    EXPECT_EQ(pages.backButton()->text(), QStringLiteral("Back"));
    EXPECT_EQ(pages.contiueButton()->text(), QStringLiteral("Continue"));
    EXPECT_EQ(pages.doneButton()->text(), QStringLiteral("Done"));

    // One event is sent twice: first while the test translations are installed, then after
    // FKTestTranslations' destructor has removed them, so the titles must be looked up again on
    // each LanguageChange.
    QEvent languageChange(QEvent::LanguageChange);
    {
        FKTestTranslations translations;
        QCoreApplication::sendEvent(&pages, &languageChange);
        EXPECT_EQ(pages.backButton()->text(), QStringLiteral("Go back")) << "looked up as WG_BACK";
        EXPECT_EQ(pages.contiueButton()->text(), QStringLiteral("Continue"));
    }
    QCoreApplication::sendEvent(&pages, &languageChange);
    EXPECT_EQ(pages.backButton()->text(), QStringLiteral("Back"));
}
