#pragma once

#include "KCAlertPresenter.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

// Alerts as message boxes: shown without blocking the event loop (window-modal on the parent
// when there is one, application-modal otherwise), the answer delivered when a button is pressed.
//
// Tests answer them without hunting for windows: answers queued with answerNextWith() are taken
// one per alert, in order, on the next turn of the loop after the box is shown, and every alert
// shown is kept in shown().
class KCWidgetAlertPresenter final : public KCAlertPresenter {
public:
    explicit KCWidgetAlertPresenter(QWidget *parent = nullptr);

    void setParent(QWidget *parent) { _parent = parent; }
    void present(const Alert &alert, std::function<void(int button)> answered) override;

    // The test seam, process-wide: the next alerts are answered with these buttons.
    static void answerNextWith(const QList<int> &buttons);
    static const QList<Alert> &shown();
    static void clearShown();

private:
    QPointer<QWidget> _parent;
};
