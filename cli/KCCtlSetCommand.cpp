/*
 * Applies a settings change in two steps. start sends the change to the daemon. Only once the
 * daemon accepts it does showSettings read the settings back and print the result. A rejected
 * change fails the command, but a read-back that fails after the change went through still exits
 * with Success.
 */
#include "KCCtlSetCommand.h"

#include "KCBuildInfo.h"
#include "KCCtlJson.h"
#include "KCCtlStatusText.h"
#include "KCDaemonVocabulary.h"

KCCtlSetCommand::KCCtlSetCommand(KCCtlContext context, QVariantMap change)
    : KCCtlCommand(context)
    , _change(std::move(change))
{
}

void KCCtlSetCommand::start()
{
    _context.client.userSettingsChanged(
        _change,
        [this](bool success) {
            if (!success) {
                fail(KCCtlFailure::failed(QStringLiteral("The daemon did not apply the change; see its log: journalctl -u %1").arg(KCDaemonLabel)));
                return;
            }
            // The settings are read back only after the daemon accepts the change.
            showSettings();
        },
        failHandler());
}

void KCCtlSetCommand::showSettings()
{
    _context.client.getSettings(
        [this](const QVariantMap &status) {
            const QVariantMap settings = status.value(KCDaemonStatusSettings).toMap();
            if (_context.json) {
                _context.output.json({{QStringLiteral("changed"), true}, {QStringLiteral("settings"), KCCtlJson::fromMap(settings)}});
            } else {
                // The text output shows only the settings named by the change's keys. The JSON
                // output gives the whole settings map.
                for (const QString &line : KCCtlStatusText::settingsLines(settings, _change.keys()))
                    _context.output.line(line);
            }
            finish(KCCtlExitStatus::Success);
        },
        // The change went through; only the read-back failed.
        [this](const KCCtlFailure &failure) {
            _context.output.error(QStringLiteral("The daemon applied the change, but its settings could not be read back. %1").arg(failure.message));
            // Success is kept so that callers do not retry a change that has already been applied.
            finish(KCCtlExitStatus::Success);
        });
}
