/*
 * Shows each alert as a message box that does not block the event loop, and reports the pressed
 * button's index to the caller's callback. Each alert is first recorded in a process-wide list,
 * then the box is built with its buttons and opened. If a scripted answer is queued, one of its
 * buttons is clicked on the next turn of the loop. The two function-local lists are shared by all
 * presenters: answerNextWith feeds the queue, and shown and clearShown read and reset the record.
 */
#include "KCWidgetAlertPresenter.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Queued answers, taken front first, one per presented alert; an alert presented with the queue
// empty waits for a real click.
QList<int> &scriptedAnswers()
{
    static QList<int> answers;
    return answers;
}

QList<KCAlertPresenter::Alert> &shownAlerts()
{
    static QList<KCAlertPresenter::Alert> alerts;
    return alerts;
}

// Informational, and any style not listed, falls through to the Information icon.
QMessageBox::Icon iconFor(KCAlertPresenter::Style style)
{
    switch (style) {
    case KCAlertPresenter::Style::Warning:
        return QMessageBox::Warning;
    case KCAlertPresenter::Style::Critical:
        return QMessageBox::Critical;
    case KCAlertPresenter::Style::Informational:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

KCWidgetAlertPresenter::KCWidgetAlertPresenter(QWidget *parent)
    : _parent(parent)
{
}

void KCWidgetAlertPresenter::present(const Alert &alert, std::function<void(int button)> answered)
{
    // Recorded before the box opens, so shown() already includes alerts still waiting for an
    // answer.
    shownAlerts().append(alert);
    // The title is the box's own message and the text its details: desktops that show no title
    // on a dialog (GNOME) would otherwise hide the message.
    auto *box = new QMessageBox(_parent);
    box->setIcon(iconFor(alert.style));
    box->setWindowTitle(QStringLiteral("Kovra Connect"));
    box->setText(alert.title.isEmpty() ? alert.text : alert.title);
    if (!alert.title.isEmpty())
        box->setInformativeText(alert.text);
    // The box frees itself once closed, so nothing else has to keep or delete it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(_parent ? Qt::WindowModal : Qt::ApplicationModal);
    QList<QAbstractButton *> buttons;
    // With no titles a single OK button is added, so buttons is never empty and first() and last()
    // below are valid.
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // The first button is the default one, as the platform's alerts have it; the last of
        // several is the one Escape presses.
        const auto role = i == 0 ? QMessageBox::AcceptRole : (i == titles.size() - 1 ? QMessageBox::RejectRole : QMessageBox::ActionRole);
        buttons.append(box->addButton(titles.at(i), role));
    }
    // With one title, the same button is both the default and the Escape button.
    box->setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    box->setEscapeButton(buttons.last());
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answered = std::move(answered)] {
        // A box closed without any button clicked gives index -1, which is answered as the last
        // button, the same as Escape.
        const qsizetype index = buttons.indexOf(box->clickedButton());
        if (answered)
            answered(index < 0 ? int(buttons.size() - 1) : int(index));
    });
    box->open();
    if (!scriptedAnswers().isEmpty()) {
        const int answer = scriptedAnswers().takeFirst();
        // The timer is tied to the box, so it does nothing if the box is already gone; an
        // out-of-range answer clicks nothing and leaves the box open.
        QTimer::singleShot(0, box, [box, buttons, answer] {
            if (answer >= 0 && answer < buttons.size())
                buttons.at(answer)->click();
        });
    }
}

void KCWidgetAlertPresenter::answerNextWith(const QList<int> &buttons)
{
    scriptedAnswers().append(buttons);
}

const QList<KCAlertPresenter::Alert> &KCWidgetAlertPresenter::shown()
{
    return shownAlerts();
}

void KCWidgetAlertPresenter::clearShown()
{
    shownAlerts().clear();
}
