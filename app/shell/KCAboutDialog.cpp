/*
 * Fills the About dialog: the themed icon, the name in a larger bold font, the version and up to
 * two links. setDetails provides the text and a callback, and each link click passes the link's
 * URL to that callback.
 */
#include "KCAboutDialog.h"

#include "ui_KCAboutDialog.h"

#include <QIcon>
#include <QPushButton>

KCAboutDialog::KCAboutDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::KCAboutDialog>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Looks the icon up in the desktop's icon theme and draws it at 96 by 96.
    ui->iconLabel->setPixmap(QIcon::fromTheme(QStringLiteral("com.fendrel.Kovra-Connect")).pixmap(96, 96));
    QFont name = ui->nameLabel->font();
    // For example, a 10-point name becomes 15 points.
    name.setPointSizeF(name.pointSizeF() * 1.5);
    name.setBold(true);
    ui->nameLabel->setFont(name);
    ui->descriptionLabel->setMinimumWidth(320);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(ui->linksLabel, &QLabel::linkActivated, this, [this](const QString &link) {
        // A click before setDetails, with no callback stored, does nothing.
        if (_openUrl)
            _openUrl(QUrl(link));
    });
}

KCAboutDialog::~KCAboutDialog() = default;

void KCAboutDialog::setDetails(const QString &version, const QUrl &userGuide, const QUrl &privacyPolicy,
                               std::function<void(const QUrl &)> openUrl)
{
    _openUrl = std::move(openUrl);
    ui->versionLabel->setText(qtTrId("ABOUT_VERSION").arg(version));
    QStringList links;
    // Invalid or empty URLs are left out; the URL and its label are HTML-escaped so a quote or
    // ampersand cannot break the anchor.
    if (userGuide.isValid() && !userGuide.isEmpty())
        links.append(QStringLiteral("<a href=\"%1\">%2</a>").arg(userGuide.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                                                 qtTrId("MENU_USER_GUIDE").toHtmlEscaped()));
    if (privacyPolicy.isValid() && !privacyPolicy.isEmpty())
        links.append(QStringLiteral("<a href=\"%1\">%2</a>").arg(privacyPolicy.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                                                 qtTrId("MENU_PRIVACY_POLICY").toHtmlEscaped()));
    ui->linksLabel->setText(links.join(QStringLiteral(" &nbsp;·&nbsp; ")));
    // With no links the row is hidden, and adjustSize then fits the dialog to what remains.
    ui->linksLabel->setVisible(!links.isEmpty());
    adjustSize();
}
