#pragma once

#include "KCDesktopShortcutSource.h"

// Shortcuts a test sets; it counts the reads.
class KCFakeDesktopShortcutSource final : public KCDesktopShortcutSource {
public:
    KCDesktopShortcuts read() const override
    {
        ++reads;
        return shortcuts;
    }

    KCDesktopShortcuts shortcuts;
    mutable int reads = 0;
};
