// The support request and the support report.
#include "AppDelegate.h"

#include "FeedbackController.h"
#include "FeedbackReportGenerator.h"
#include "HelperToolClient.h"
#include "KCAppLog.h"
#include "KCApplicationContext.h"
#include "KCDaemonSystemInformation.h"
#include "KCUserAccountManager.h"

#include <QFile>
#include <QFileDialog>

#include <cstdio>

namespace {

constexpr qint64 LogExcerptSize = 5000;

// Gives the report table a word instead of true or false.
QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

// Builds two top-level sections for the report; the account entry falls back to N/A when no
// account ID is stored.
QVariantMap AppDelegate::supportExtraInfo() const
{
    const QVariantMap settings{
        {QStringLiteral("Router Information"), _env.daemon.formattedRouterInfo()},
        {QStringLiteral("Interface Information"), _env.daemon.formattedExternalInfo()},
        {QStringLiteral("FileVault"), yesNo(KCDaemonSystemInformation::isFileVaultEnabled())},
        {QStringLiteral("On AC Power"), yesNo(KCDaemonSystemInformation::isPluggedIntoPowerOutlet())},
        {QStringLiteral("Account"), _env.accounts.lastKovraID().value_or(QStringLiteral("N/A"))},
    };
    // The report generator shows the excerpt as preformatted text, escaped.
    return {{QStringLiteral("Settings"), settings},
            {QStringLiteral("debug information"),
             QVariantMap{{QStringLiteral("Log Files Content"), _env.daemon.getLogFilesContentWithMaxSize(LogExcerptSize)}}}};
}

std::optional<QString> AppDelegate::supportReport() const
{
    // The status text is always OK; an absent result gives createSupportRequest no report and
    // makes saveReportAs do nothing.
    return FeedbackReportGenerator::diagnosticReport(QStringLiteral("OK"), supportExtraInfo(),
                                                     {KCApplicationContext::applicationVersion(), _env.operatingSystem});
}

void AppDelegate::createSupportRequest()
{
    const std::optional<QString> report = supportReport();
    // Only one request window at a time: an open one is closed and replaced.
    if (feedbackController_)
        feedbackController_->close();
    auto *controller = new FeedbackController(QString());
    feedbackController_ = controller;
    controller->setDestinationMailbox(_env.pages.supportEmail);
    controller->setReport(report);
    controller->setMailClient(_env.mailClient);
    controller->setReportFolder(_env.reportFolder);
    // The last account ID becomes the sender only when it contains an at sign, so a non-email
    // identifier is not offered as an address.
    if (const auto account = _env.accounts.lastKovraID(); account && account->contains(QLatin1Char('@')))
        controller->setSenderAddress(*account);
    windowWillShow(controller);
    // The pointer is cleared only if it still names this controller, so closing an older window
    // cannot forget a newer one.
    controller->present([self = QPointer<AppDelegate>(this), controller] {
        if (self && self->feedbackController_ == controller)
            self->feedbackController_ = nullptr;
    });
}

void AppDelegate::saveReportAs()
{
    const std::optional<QString> report = supportReport();
    // Without a report no dialog is opened.
    if (!report)
        return;
    if (_savePanel)
        _savePanel->close();
    auto *panel = new QFileDialog(nullptr, qtTrId("SAVE_REPORT_TITLE"));
    _savePanel = panel;
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(qtTrId("SAVE_REPORT_FILTER"));
    panel->setDefaultSuffix(QStringLiteral("html"));
    panel->selectFile(FeedbackReportGenerator::defaultDiagnosticsReportFilename());
    // The report is copied by value into the slot, so it outlives this call while the dialog is
    // open.
    connect(panel, &QFileDialog::fileSelected, this, [report = *report](const QString &chosen) {
        QString path = chosen;
        // The check ignores case: Report.HTML is kept as it is, while notes.txt becomes
        // notes.txt.html.
        if (!path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
            path += QStringLiteral(".html");
        QFile file(path);
        const QByteArray bytes = report.toUtf8();
        // A failed open or a short write is logged to standard output and the app log only;
        // nothing is shown to the user.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::fprintf(stdout, "Couldn't save %s\n", QFile::encodeName(path).constData());
            std::fflush(stdout);
            KC_APP_LOG(QStringLiteral("Couldn't save the report as %1: %2").arg(path, file.errorString()));
        }
    });
    windowWillShow(panel);
    panel->open();
}
