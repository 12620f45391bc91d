/*
 * Prints kovractl's own version from the build constants and then asks the daemon for its version.
 * In text mode the own line is written at once and the daemon's line follows when it answers. In
 * JSON mode a single object holding both is written only once the daemon answers or fails.
 */
#include "KCCtlVersionCommand.h"

#include "KCBuildInfo.h"

#include <QJsonObject>

void KCCtlVersionCommand::start()
{
    // Captured by value in both callbacks, so it still exists when the asynchronous answer comes.
    const QJsonObject own{{QStringLiteral("version"), KCDaemonVersion}, {QStringLiteral("build"), KCDaemonBuild}};
    if (!_context.json)
        _context.output.line(QStringLiteral("kovractl: %1 (build %2)").arg(KCDaemonVersion, KCDaemonBuild));
    _context.client.getVersion(
        [this, own](const QString &version) {
            if (_context.json)
                _context.output.json({{QStringLiteral("kovractl"), own}, {QStringLiteral("daemon"), QJsonObject{{QStringLiteral("version"), version}}}});
            else
                _context.output.line(QStringLiteral("  daemon: %1").arg(version));
            finish(KCCtlExitStatus::Success);
        },
        [this, own](const KCCtlFailure &failure) {
            // kovractl's own version is known whatever became of the daemon.
            if (_context.json)
                _context.output.json({{QStringLiteral("kovractl"), own}, {QStringLiteral("daemon"), QJsonValue(QJsonValue::Null)}});
            // The JSON object, with a null daemon, is written before fail() ends the command.
            fail(failure);
        });
}
