#include "StatusMenuItemView.h"

#include "KCStatusPresentation.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

StatusMenuItemView::StatusMenuItemView(QMenu *menu, QAction *before, std::function<void()> showErrorInfo, QObject *parent)
    : QObject(parent)
    , _statusLabel(new QAction(menu))
    , _moreInfoButton(new QAction(menu))
{
    menu->insertAction(before, _statusLabel);
    menu->insertAction(before, _moreInfoButton);
    // The status line stays readable (a disabled entry is greyed out); where there is help,
    // choosing the line itself leads there too, and where there is none it does nothing.
    connect(_statusLabel, &QAction::triggered, this, [this, showErrorInfo] {
        if (_hasHelp)
            showErrorInfo();
    });
    connect(_moreInfoButton, &QAction::triggered, this, [showErrorInfo] { showErrorInfo(); });
    update(false);
}

void StatusMenuItemView::update(bool signedIn)
{
    using namespace KCStatusPresentation;
    _moreInfoButton->setText(qtTrId("MORE_INFO_BUTTON_TITLE"));
    const Row current = row(_status, signedIn);
    _statusLabel->setIcon(QIcon::fromTheme(lightIconName(current.light)));
    _hasHelp = current.help != Help::None;
    if (current.help == Help::Fix)
        _moreInfoButton->setText(qtTrId("FIX_ISSUE_BUTTON_TITLE"));
    _moreInfoButton->setVisible(_visible && _hasHelp);
    _statusLabel->setText(qtTrId(current.textKey));
}

void StatusMenuItemView::setVisible(bool visible)
{
    _visible = visible;
    _statusLabel->setVisible(visible);
    _moreInfoButton->setVisible(visible && _hasHelp);
}
