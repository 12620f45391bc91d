/*
 * Builds the password dialog in code: an information icon beside a bold heading, a line naming the
 * account, and a secure text field, with OK and Cancel beneath. QDialog's accept and reject close
 * it, and because the dialog deletes itself on close, password() must be read before that.
 */
#include "KCPasswordPrompt.h"

#include "EditingSecureTextField.h"
#include "KCGuideStyle.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

KCPasswordPrompt::KCPasswordPrompt(const QString &account, QWidget *parent)
    : QDialog(parent)
    , _password(new EditingSecureTextField(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // With a parent, only that window is blocked; without one, the whole application is.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(qtTrId("STR_AUTH_REQUIRED"));

    auto *icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(iconSize, iconSize));
    auto *message = new QLabel(qtTrId("STR_AUTH_REQUIRED"), this);
    KCGuideStyle::makeTitle(message, 1);
    // The account name is the user's text: shown as plain text, never as markup.
    auto *informative = new QLabel(qtTrId("STR_ENTER_KOVRA_ACCOUNT_PWD_FMT").arg(account), this);
    informative->setTextFormat(Qt::PlainText);
    informative->setWordWrap(true);
    informative->setMinimumWidth(300);
    _password->setMinimumWidth(260);

    auto *buttons = new QDialogButtonBox(this);
    _ok = buttons->addButton(qtTrId("STR_OK_BUTTON"), QDialogButtonBox::AcceptRole);
    _cancel = buttons->addButton(qtTrId("STR_CANCEL_BUTTON"), QDialogButtonBox::RejectRole);
    // OK is the default button, so Return in the dialog presses it.
    qobject_cast<QPushButton *>(_ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *text = new QVBoxLayout;
    text->setSpacing(8);
    text->addWidget(message);
    text->addWidget(informative);
    text->addSpacing(4);
    text->addWidget(_password);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(16);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The dialog takes its layout's size hint and cannot be resized, so the wrapped text's height
    // follows from the minimum widths set above.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Focus goes to the password field, so typing starts there when the dialog opens.
    _password->setFocus();
}

QString KCPasswordPrompt::password() const
{
    return _password->text();
}
