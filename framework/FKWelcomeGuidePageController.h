#pragma once

#include "FKExport.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class FKWelcomeGuidePageController;
}
class QAbstractButton;
class QStackedWidget;

// Where the welcome guide's pages are looked up by identifier.
class FKWelcomeGuidePageControllerDelegate {
public:
    virtual ~FKWelcomeGuidePageControllerDelegate() = default;
    virtual QWidget *viewControllerForIdentifier(const QString &identifier) const = 0;
};

// The guide's page area and its navigation strip (Back, Continue, Done). The flags below say what
// the strip offers; they change only in updateNavigation(), after each move to a page, and the
// buttons follow them: Back shows while a page before exists; Continue shows while the guide may
// move on to a next page and is disabled while the page wants it disabled; Done shows otherwise.
class FK_EXPORT FKWelcomeGuidePageController : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool needsToPerformActionBeforeContinuing READ needsToPerformActionBeforeContinuing
                   WRITE setNeedsToPerformActionBeforeContinuing NOTIFY needsToPerformActionBeforeContinuingChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY canContinueChanged)
    Q_PROPERTY(bool disableContinueButton READ disableContinueButton NOTIFY disableContinueButtonChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
public:
    explicit FKWelcomeGuidePageController(QWidget *parent = nullptr);
    ~FKWelcomeGuidePageController() override;

    // Not owned; the window controller that holds the pages.
    void setDelegate(const FKWelcomeGuidePageControllerDelegate *delegate) { m_delegate = delegate; }
    // The identifiers of the pages, in order. The selection stays where it is; call
    // setSelectedPageIndex() to show a page.
    QStringList arrangedObjects() const { return m_arrangedObjects; }
    void setArrangedObjects(const QStringList &identifiers);

    // The pages shown so far, one at a time.
    QStackedWidget *pageArea() const;
    QWidget *navigationControls() const;
    QAbstractButton *backButton() const;
    QAbstractButton *contiueButton() const;
    QAbstractButton *doneButton() const;

    bool needsToPerformActionBeforeContinuing() const { return m_needsToPerformActionBeforeContinuing; }
    void setNeedsToPerformActionBeforeContinuing(bool needs);
    bool canGoBack() const { return m_canGoBack; }
    bool canContinue() const { return m_canContinue; }
    bool disableContinueButton() const { return m_disableContinueButton; }
    // -1 until a page has been shown.
    int selectedIndex() const { return m_selectedIndex; }
    QWidget *selectedViewController() const;

    // Shows the page at the index; an index outside the pages changes nothing.
    void setSelectedPageIndex(int index);
    // Recomputes the flags from the selected page; pages call it when their answers change.
    void updateNavigation();

public Q_SLOTS:
    void navigateBack();
    void navigateForward();
    // Done: closes the window the guide is in. (Not close(), which would hide QWidget::close().)
    void closeWindow();

Q_SIGNALS:
    void needsToPerformActionBeforeContinuingChanged(bool needs);
    void canGoBackChanged(bool canGoBack);
    void canContinueChanged(bool canContinue);
    void disableContinueButtonChanged(bool disable);
    void selectedIndexChanged(int index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void completeTransition();
    void setCanGoBack(bool canGoBack);
    void setCanContinue(bool canContinue);
    void setDisableContinueButton(bool disable);
    void updateButtons();

    std::unique_ptr<Ui::FKWelcomeGuidePageController> m_ui;
    const FKWelcomeGuidePageControllerDelegate *m_delegate = nullptr;
    QStringList m_arrangedObjects;
    int m_selectedIndex = -1;
    bool m_needsToPerformActionBeforeContinuing = false;
    bool m_canGoBack = false;
    bool m_canContinue = true;
    bool m_disableContinueButton = false;
};
