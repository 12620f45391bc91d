#pragma once

#include "FKExport.h"
#include "FKWelcomeGuidePageController.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class FKWelcomeGuideWindowController;
}

// The welcome guide's window: a row of pages the application provides, shown one at a time with
// the navigation strip of FKWelcomeGuidePageController. It opens on the first page every time it
// is shown and returns to the first page after it closes; each close calls the completion handler
// once, with true, from the event loop.
class FK_EXPORT FKWelcomeGuideWindowController : public QWidget, public FKWelcomeGuidePageControllerDelegate {
    Q_OBJECT
public:
    explicit FKWelcomeGuideWindowController(QWidget *parent = nullptr);
    ~FKWelcomeGuideWindowController() override;

    FKWelcomeGuidePageController *pageController() const;

    // The pages, in order; each needs an object name, its identifier. The window takes every page
    // over: one without an identifier is left out and deleted, and so are pages of an earlier list
    // that the new one does not hold.
    QList<QWidget *> viewControllers() const { return m_viewControllers; }
    void setViewControllers(const QList<QWidget *> &viewControllers);

    std::function<void(bool)> completionHandler() const { return m_completionHandler; }
    void setCompletionHandler(std::function<void(bool)> handler) { m_completionHandler = std::move(handler); }

    // Shows the guide from its first page, centred on its screen and in front; a handler given here
    // replaces the stored one.
    void showWindow(std::function<void(bool)> completionHandler = {});

    // The first page whose identifier matches, else the first page.
    QWidget *viewControllerForIdentifier(const QString &identifier) const override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void windowWillClose();
    void centreOnScreen();

    std::unique_ptr<Ui::FKWelcomeGuideWindowController> m_ui;
    QList<QWidget *> m_viewControllers;
    std::function<void(bool)> m_completionHandler;
};
