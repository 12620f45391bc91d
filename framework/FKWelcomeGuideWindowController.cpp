/*
 * Hosts a page controller and serves as its delegate, holding the pages in order and handing them
 * out by object name. showWindow() selects the first page, then positions and raises the window. A
 * close that is accepted while the window is visible queues the completion handler and a return to
 * the first page.
 */
#include "FKWelcomeGuideWindowController.h"

#include "ui_FKWelcomeGuideWindowController.h"

#include "KCLog.h"

#include <QCloseEvent>
#include <QScreen>
#include <QStackedWidget>

FKWelcomeGuideWindowController::FKWelcomeGuideWindowController(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_ui(std::make_unique<Ui::FKWelcomeGuideWindowController>())
{
    m_ui->setupUi(this);
    // The page controller asks this window for pages from now until the destructor clears it.
    m_ui->pageController->setDelegate(this);
}

FKWelcomeGuideWindowController::~FKWelcomeGuideWindowController()
{
    // The pages are children of the page area and go with it; they must not ask us for anything
    // on the way out.
    m_ui->pageController->setDelegate(nullptr);
}

FKWelcomeGuidePageController *FKWelcomeGuideWindowController::pageController() const
{
    return m_ui->pageController;
}

void FKWelcomeGuideWindowController::setViewControllers(const QList<QWidget *> &viewControllers)
{
    QStackedWidget *pageArea = m_ui->pageController->pageArea();
    // The old list is kept so that pages missing from the new one can be removed and deleted
    // afterwards. Pages present in both lists stay in the page area untouched.
    const QList<QWidget *> previous = m_viewControllers;
    m_viewControllers.clear();
    QStringList identifiers;
    for (QWidget *page : viewControllers) {
        if (!page)
            continue;
        if (page->objectName().isEmpty()) {
            qCWarning(lcKC).noquote() << QStringLiteral("WG: a page without an identifier is left out of the guide");
            page->deleteLater();
            continue;
        }
        m_viewControllers.append(page);
        identifiers.append(page->objectName());
        if (pageArea->indexOf(page) < 0)
            pageArea->addWidget(page);
    }
    for (QWidget *page : previous) {
        if (!m_viewControllers.contains(page)) {
            pageArea->removeWidget(page);
            page->deleteLater();
        }
    }
    // The arranged list changes, but the selection does not move; a later setSelectedPageIndex()
    // shows the new pages.
    m_ui->pageController->setArrangedObjects(identifiers);
}

QWidget *FKWelcomeGuideWindowController::viewControllerForIdentifier(const QString &identifier) const
{
    for (QWidget *page : m_viewControllers) {
        if (page->objectName() == identifier)
            return page;
    }
    // With no pages, value(0) gives null, and the page controller then shows nothing.
    return m_viewControllers.value(0);
}

void FKWelcomeGuideWindowController::showWindow(std::function<void(bool)> completionHandler)
{
    m_ui->pageController->setSelectedPageIndex(0);
    // Only a hidden window is centred, so a guide that is already open keeps its place.
    if (!isVisible())
        centreOnScreen();
    show();
    raise();
    activateWindow();
    // An empty handler leaves the stored one as it is.
    if (completionHandler)
        m_completionHandler = std::move(completionHandler);
}

void FKWelcomeGuideWindowController::centreOnScreen()
{
    const QScreen *target = screen();
    if (!target)
        return;
    // The frame geometry includes the window decorations. It is centred within the available area,
    // which excludes the desktop's panels.
    QRect frame = frameGeometry();
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}

void FKWelcomeGuideWindowController::closeEvent(QCloseEvent *event)
{
    // The base implementation accepts the event. A handler in a subclass or an event filter can
    // still refuse it.
    QWidget::closeEvent(event);
    // A close of a window that is not shown (or one refused) is no close of the guide.
    if (event->isAccepted() && isVisible())
        windowWillClose();
}

void FKWelcomeGuideWindowController::windowWillClose()
{
    // Queued, so the handler runs after the close has finished. The guide then goes back to the
    // first page, ready for the next showWindow().
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_completionHandler)
                m_completionHandler(true);
            m_ui->pageController->setSelectedPageIndex(0);
        },
        Qt::QueuedConnection);
}
