#pragma once

#include "KCError.h"

#include <QString>

#include <optional>

// How kovractl ends, as scripts test it.
enum class KCCtlExitStatus : int {
    Success = 0,
    // The operation failed, or the caller was not authorised.
    Failed = 1,
    // The command line was wrong; nothing was sent.
    Usage = 2,
    // The daemon (or the system bus) could not be reached.
    Unreachable = 3,
};

// A request of kovractl to the daemon, as the user is told about it.
struct KCCtlOperation {
    // What the user wanted, completing "Not authorised to ...": "read the status".
    QString purpose;
    // The polkit action that guards it.
    QString polkitAction;

    static KCCtlOperation readStatus();
    static KCCtlOperation manage(const QString &purpose);
};

// Why kovractl stops: one line that says what went wrong and what to do, never the raw text of
// a bus error, and the exit status that goes with it.
struct KCCtlFailure {
    KCCtlExitStatus exitStatus = KCCtlExitStatus::Failed;
    QString message;

    static KCCtlFailure usage(const QString &message) { return {KCCtlExitStatus::Usage, message}; }
    static KCCtlFailure failed(const QString &message) { return {KCCtlExitStatus::Failed, message}; }

    // A request that failed: error is the call's error (its domain the bus error name), none when
    // the daemon did not answer within timeoutSeconds.
    static KCCtlFailure fromRequest(const KCCtlOperation &operation, const std::optional<KCError> &error,
                                    double timeoutSeconds);
};
