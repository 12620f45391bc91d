#pragma once

#include "FKExport.h"
// Complete, for the QPointer below: its conversions need the whole class wherever this header is used.
#include "FKWelcomeGuidePageController.h"

#include <QPointer>
#include <QWidget>

// The base of a welcome-guide page. Its object name is its identifier in the guide. A page says
// whether Continue must wait for it (requiresValidationBeforeContinuing) and whether the guide
// must not move on from it at all (shouldStopNavigation); after a change it asks its page
// controller to updateNavigation().
class FK_EXPORT FKWelcomeGuideViewController : public QWidget {
    Q_OBJECT
public:
    explicit FKWelcomeGuideViewController(QWidget *parent = nullptr);

    // The page controller showing the page; set on every transition to it, and cleared when the
    // page controller goes away.
    FKWelcomeGuidePageController *pageController() const { return m_pageController; }
    void setPageController(FKWelcomeGuidePageController *pageController) { m_pageController = pageController; }

    virtual bool requiresValidationBeforeContinuing() const { return false; }
    virtual bool shouldStopNavigation() const { return false; }

private:
    QPointer<FKWelcomeGuidePageController> m_pageController;
};
