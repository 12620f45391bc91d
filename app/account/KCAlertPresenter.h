#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Shows the user an alert and reports which button was chosen (0 for the first). The tray shows
// a message box, kovractl prints the text, tests answer as they like.
class KCAlertPresenter {
public:
    enum class Style { Informational, Warning, Critical };
    struct Alert {
        Style style = Style::Informational;
        QString title;
        QString text;
        QStringList buttons;
    };
    virtual ~KCAlertPresenter() = default;
    virtual void present(const Alert &alert, std::function<void(int button)> answered) = 0;
};
