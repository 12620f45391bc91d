#pragma once

#include <QtGlobal>

// The keyboard the user types on: which physical key makes a keysym.
class KCKeyboardLayout {
public:
    virtual ~KCKeyboardLayout() = default;

    // The key code (xkb numbering: the kernel's key code plus 8) of the key that makes the keysym
    // unshifted, else of a key that makes it on another level; the lowest such code when several
    // keys do. 0 when no key does.
    virtual quint32 keycodeForKeysym(quint32 keysym) const = 0;
};
