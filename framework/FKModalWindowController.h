#pragma once

#include "FKExport.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <functional>

// A window the application shows modally. How it is shown is the application's choice: usually
// with application modality, sometimes also with an event loop of its own that runs until the
// window is done (the modal session). When the window closes, the session ends and the completion
// handler is called with true.
//
// The handler is called once for each time the window is shown and closed; a window destroyed
// while still open (or never shown) calls it from its destructor, but one that was closed does
// not call it a second time.
class FK_EXPORT FKModalWindowController : public QWidget {
    Q_OBJECT
public:
    explicit FKModalWindowController(QWidget *parent = nullptr);
    ~FKModalWindowController() override;

    std::function<void(bool)> modalCompletionHandler() const { return m_modalCompletionHandler; }
    void setModalCompletionHandler(std::function<void(bool)> handler) { m_modalCompletionHandler = std::move(handler); }
    // The event loop the application runs while the window is up; not owned.
    QEventLoop *modalSession() const { return m_modalSession; }
    void setModalSession(QEventLoop *session) { m_modalSession = session; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void endModalSession();
    void complete();

    std::function<void(bool)> m_modalCompletionHandler;
    QPointer<QEventLoop> m_modalSession;
    bool m_completed = false;
};
