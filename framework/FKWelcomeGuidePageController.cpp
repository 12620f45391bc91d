/*
 * Drives a row of pages that a delegate looks up by identifier, showing one at a time in a stacked
 * page area. Each move goes through setSelectedPageIndex(), which puts the page on screen, emits
 * selectedIndexChanged and then recomputes the navigation flags. Those flags are canGoBack,
 * canContinue and disableContinueButton, and updateButtons() turns them into the visibility and
 * enabled state of Back, Continue and Done. The navigation slots check the same flags before
 * moving, so a hidden or disabled button never moves the guide.
 */
#include "FKWelcomeGuidePageController.h"

#include "FKWelcomeGuideViewController.h"
#include "ui_FKWelcomeGuidePageController.h"

FKWelcomeGuidePageController::FKWelcomeGuidePageController(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::FKWelcomeGuidePageController>())
{
    m_ui->setupUi(this);
    connect(m_ui->backButton, &QPushButton::clicked, this, &FKWelcomeGuidePageController::navigateBack);
    connect(m_ui->contiueButton, &QPushButton::clicked, this, &FKWelcomeGuidePageController::navigateForward);
    connect(m_ui->doneButton, &QPushButton::clicked, this, &FKWelcomeGuidePageController::closeWindow);
    // Before any page is shown, the index is -1 and the list is empty, so hasNextPage is false and
    // Back is hidden. Only Done is visible.
    updateButtons();
}

FKWelcomeGuidePageController::~FKWelcomeGuidePageController() = default;

QStackedWidget *FKWelcomeGuidePageController::pageArea() const
{
    return m_ui->pageArea;
}

QWidget *FKWelcomeGuidePageController::navigationControls() const
{
    return m_ui->navigationControls;
}

QAbstractButton *FKWelcomeGuidePageController::backButton() const
{
    return m_ui->backButton;
}

QAbstractButton *FKWelcomeGuidePageController::contiueButton() const
{
    return m_ui->contiueButton;
}

QAbstractButton *FKWelcomeGuidePageController::doneButton() const
{
    return m_ui->doneButton;
}

void FKWelcomeGuidePageController::setArrangedObjects(const QStringList &identifiers)
{
    m_arrangedObjects = identifiers;
}

void FKWelcomeGuidePageController::setNeedsToPerformActionBeforeContinuing(bool needs)
{
    // Emits only on a real change, as the other flag setters do.
    if (needs == m_needsToPerformActionBeforeContinuing)
        return;
    m_needsToPerformActionBeforeContinuing = needs;
    Q_EMIT needsToPerformActionBeforeContinuingChanged(needs);
}

QWidget *FKWelcomeGuidePageController::selectedViewController() const
{
    // Null when nothing is selected, when the index no longer fits the list, or when there is no
    // delegate.
    if (m_selectedIndex < 0 || m_selectedIndex >= m_arrangedObjects.size() || !m_delegate)
        return nullptr;
    return m_delegate->viewControllerForIdentifier(m_arrangedObjects.at(m_selectedIndex));
}

void FKWelcomeGuidePageController::setSelectedPageIndex(int index)
{
    if (index < 0 || index >= m_arrangedObjects.size())
        return;
    m_selectedIndex = index;
    if (QWidget *page = selectedViewController()) {
        // The delegate's page may not be in the page area yet, so it is added on first display and
        // kept there afterwards.
        if (m_ui->pageArea->indexOf(page) < 0)
            m_ui->pageArea->addWidget(page);
        m_ui->pageArea->setCurrentWidget(page);
    }
    // This is emitted even when the same index is selected again, and it comes before the flags
    // are recomputed.
    Q_EMIT selectedIndexChanged(index);
    completeTransition();
}

void FKWelcomeGuidePageController::completeTransition()
{
    updateNavigation();
}

void FKWelcomeGuidePageController::updateNavigation()
{
    const int count = int(m_arrangedObjects.size());
    bool canGoBack = m_selectedIndex > 0;
    bool disableContinue = false;
    // These defaults hold for pages that are not FKWelcomeGuideViewController. For example, with 3
    // pages at index 1, canGoBack and canContinue are both true.
    bool canContinue = m_selectedIndex < count - 1;
    if (auto *page = qobject_cast<FKWelcomeGuideViewController *>(selectedViewController())) {
        // Set again on every transition, so the page can call updateNavigation() on this
        // controller.
        page->setPageController(this);
        disableContinue = page->requiresValidationBeforeContinuing();
        // The page decides, on the last page too.
        canContinue = !page->shouldStopNavigation();
    }
    setCanGoBack(canGoBack);
    setDisableContinueButton(disableContinue);
    setCanContinue(canContinue);
    updateButtons();
}

void FKWelcomeGuidePageController::setCanGoBack(bool canGoBack)
{
    if (canGoBack == m_canGoBack)
        return;
    m_canGoBack = canGoBack;
    Q_EMIT canGoBackChanged(canGoBack);
}

void FKWelcomeGuidePageController::setCanContinue(bool canContinue)
{
    if (canContinue == m_canContinue)
        return;
    m_canContinue = canContinue;
    Q_EMIT canContinueChanged(canContinue);
}

void FKWelcomeGuidePageController::setDisableContinueButton(bool disable)
{
    if (disable == m_disableContinueButton)
        return;
    m_disableContinueButton = disable;
    Q_EMIT disableContinueButtonChanged(disable);
}

// A last page that lets the guide continue has nowhere to continue to: it offers Done, so the
// user is never left with a Continue that does nothing.
void FKWelcomeGuidePageController::updateButtons()
{
    const bool hasNextPage = m_selectedIndex + 1 < m_arrangedObjects.size();
    const bool offersContinue = m_canContinue && hasNextPage;
    m_ui->backButton->setVisible(m_canGoBack);
    m_ui->contiueButton->setVisible(offersContinue);
    // Enabled state is set even while Continue is hidden, so it is already right when the button
    // shows again.
    m_ui->contiueButton->setEnabled(!m_disableContinueButton);
    m_ui->doneButton->setVisible(!offersContinue);
}

// The button titles follow the application's language when it changes.
void FKWelcomeGuidePageController::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
}

void FKWelcomeGuidePageController::navigateBack()
{
    if (m_canGoBack)
        setSelectedPageIndex(m_selectedIndex - 1);
}

void FKWelcomeGuidePageController::navigateForward()
{
    // On the last page canContinue can still be true. In that case index + 1 equals the page
    // count, and setSelectedPageIndex() ignores it.
    if (m_canContinue && !m_disableContinueButton)
        setSelectedPageIndex(m_selectedIndex + 1);
}

void FKWelcomeGuidePageController::closeWindow()
{
    // Closes the top-level window that contains this widget, which runs that window's close
    // handling.
    window()->close();
}
