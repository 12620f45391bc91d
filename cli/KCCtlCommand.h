#pragma once

#include "KCCtlDaemonClient.h"
#include "KCCtlFailure.h"
#include "KCCtlOutput.h"

#include <functional>
#include <utility>

// What every command works with.
struct KCCtlContext {
    KCCtlDaemonClient &client;
    KCCtlOutput &output;
    // --json: machine-readable output.
    bool json = false;
};

// One command of kovractl. It runs on the event loop and ends by calling the function given to
// run() once, with its exit status; a failure's line goes to standard error first.
class KCCtlCommand {
public:
    using Finished = std::function<void(KCCtlExitStatus status)>;

    explicit KCCtlCommand(KCCtlContext context)
        : _context(context)
    {
    }
    virtual ~KCCtlCommand() = default;
    KCCtlCommand(const KCCtlCommand &) = delete;
    KCCtlCommand &operator=(const KCCtlCommand &) = delete;

    void run(Finished finished)
    {
        _finished = std::move(finished);
        start();
    }

protected:
    virtual void start() = 0;

    void finish(KCCtlExitStatus status)
    {
        if (_finished)
            std::exchange(_finished, nullptr)(status);
    }
    void fail(const KCCtlFailure &failure)
    {
        _context.output.error(failure.message);
        finish(failure.exitStatus);
    }
    KCCtlDaemonClient::Failed failHandler()
    {
        return [this](const KCCtlFailure &failure) { fail(failure); };
    }

    KCCtlContext _context;

private:
    Finished _finished;
};
