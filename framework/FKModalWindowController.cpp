/*
 * A top-level window whose closing or destruction quits the event loop it was given, then calls
 * the completion handler. m_completed lets the handler run once per showing.
 */
#include "FKModalWindowController.h"

#include <QCloseEvent>

FKModalWindowController::FKModalWindowController(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
}

FKModalWindowController::~FKModalWindowController()
{
    endModalSession();
    complete();
}

void FKModalWindowController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only a show the application asks for re-arms the handler; a spontaneous show from the window
    // system does not.
    if (!event->spontaneous())
        m_completed = false;
}

void FKModalWindowController::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A vetoed close, or one for a window already hidden, ends nothing.
    if (!event->isAccepted() || !isVisible())
        return;
    endModalSession();
    complete();
}

void FKModalWindowController::endModalSession()
{
    if (m_modalSession) {
        m_modalSession->quit();
        m_modalSession.clear();
    }
}

void FKModalWindowController::complete()
{
    if (m_completed)
        return;
    m_completed = true;
    if (m_modalCompletionHandler)
        m_modalCompletionHandler(true);
}
