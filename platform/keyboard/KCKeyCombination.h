#pragma once

#include <QFlags>
#include <QtGlobal>

// The modifier keys a shortcut holds down. Each stands for the keys of that kind the machine has,
// whichever side of the keyboard they are on.
enum class KCKeyModifier {
    Shift = 0x1,
    Control = 0x2,
    Alt = 0x4,
    Super = 0x8,
};
Q_DECLARE_FLAGS(KCKeyModifiers, KCKeyModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(KCKeyModifiers)

// One shortcut as the user presses it: the modifiers held and one key, named by its X11 keysym.
// Letters are always the lower-case keysym: the key, not the character Shift would make of it.
struct KCKeyCombination {
    KCKeyModifiers modifiers;
    quint32 keysym = 0;

    friend bool operator==(const KCKeyCombination &, const KCKeyCombination &) = default;
};
