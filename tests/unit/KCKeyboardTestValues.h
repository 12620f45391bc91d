/*
 * Gives the keyboard tests readable names for X11 keysym values. It also gives GoogleTest printers
 * for key combinations and hot corners, so a failed comparison shows their fields as numbers.
 */
#pragma once

#include "KCDesktopShortcutSource.h"

#include <QtGlobal>

#include <ostream>

// The X11 keysyms the keyboard tests name, by their keysym names.
namespace KCKeysyms {
constexpr quint32 space = 0x20;
constexpr quint32 plus = 0x2b;
constexpr quint32 comma = 0x2c;
constexpr quint32 a = 0x61;
// Letters use their lowercase keysyms, which is what the shortcut tests expect for Meta+W,
// Meta+Alt+L and Meta+S.
constexpr quint32 l = 0x6c;
constexpr quint32 s = 0x73;
constexpr quint32 w = 0x77;
constexpr quint32 ISO_Left_Tab = 0xfe20;
constexpr quint32 Tab = 0xff09;
constexpr quint32 Escape = 0xff1b;
constexpr quint32 Left = 0xff51;
constexpr quint32 Up = 0xff52;
constexpr quint32 Right = 0xff53;
constexpr quint32 Down = 0xff54;
constexpr quint32 Page_Up = 0xff55;
constexpr quint32 Page_Down = 0xff56;
constexpr quint32 F1 = 0xffbe;
constexpr quint32 F2 = 0xffbf;
constexpr quint32 F10 = 0xffc7;
constexpr quint32 Shift_L = 0xffe1;   // 65505
constexpr quint32 Control_L = 0xffe3; // 65507
constexpr quint32 Alt_L = 0xffe9;     // 65513
constexpr quint32 Super_L = 0xffeb;   // 65515
constexpr quint32 XF86Search = 0x1008ff1b;
constexpr quint32 XF86Keyboard = 0x1008ffb3;
} // namespace KCKeysyms

// Failures show combinations and corners as numbers.
inline void PrintTo(const KCKeyCombination &combination, std::ostream *out)
{
    *out << "{modifiers " << combination.modifiers.toInt() << ", keysym 0x" << std::hex << combination.keysym << std::dec << "}";
}

// Corner and action print as the integer values of their enums, and a combination prints its
// keysym in hex.
inline void PrintTo(const KCHotCorner &corner, std::ostream *out)
{
    *out << "{corner " << int(corner.corner) << ", action " << int(corner.action) << "}";
}
