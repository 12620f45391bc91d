#pragma once

#include "KCSessionActivity.h"

// The login session as tests drive it.
class KCFakeSessionActivity final : public KCSessionActivity {
    Q_OBJECT
public:
    using KCSessionActivity::KCSessionActivity;

    // The user came back to the session.
    void comeBack() { Q_EMIT becameActive(); }
};
