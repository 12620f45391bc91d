#pragma once

#include "KCKeyboardLayout.h"

#include <QHash>
#include <QString>

// The keyboard as xkbcommon compiles it from rules, model, layout, variant and options. Names
// left empty take xkbcommon's defaults, which the XKB_DEFAULT_* environment variables set and
// which otherwise are the evdev rules with a pc105 "us" keyboard. The keymap is compiled once,
// when the object is made.
class KCXkbKeyboardLayout final : public KCKeyboardLayout {
public:
    struct Names {
        QString rules;
        QString model;
        QString layout;
        QString variant;
        QString options;
    };

    explicit KCXkbKeyboardLayout(const Names &names = {});

    // False when no keymap could be compiled (the keyboard data is not installed, or a name is
    // unknown); every keysym then has no key.
    bool isValid() const { return m_valid; }
    quint32 keycodeForKeysym(quint32 keysym) const override;

private:
    bool m_valid = false;
    QHash<quint32, quint32> m_keycodes;
};
