#include "KCAccelerator.h"

#include <QStringList>

#include <xkbcommon/xkbcommon.h>

#include <utility>

namespace {

struct ModifierName {
    const char *name;
    KCKeyModifier modifier;
};

// GTK's names for the modifiers. Meta and Hyper are not keys of their own on today's keymaps:
// the default keymaps put Meta on the Alt keys and Hyper beside Super, so a shortcut that names
// them is pressed with those keys.
constexpr ModifierName gtkModifiers[] = {
    {"shift", KCKeyModifier::Shift},   {"control", KCKeyModifier::Control}, {"ctrl", KCKeyModifier::Control},
    {"primary", KCKeyModifier::Control}, {"alt", KCKeyModifier::Alt},       {"mod1", KCKeyModifier::Alt},
    {"meta", KCKeyModifier::Alt},      {"super", KCKeyModifier::Super},     {"mod4", KCKeyModifier::Super},
    {"hyper", KCKeyModifier::Super},
};

constexpr ModifierName qtModifiers[] = {
    {"shift", KCKeyModifier::Shift},
    {"ctrl", KCKeyModifier::Control},
    {"alt", KCKeyModifier::Alt},
    {"meta", KCKeyModifier::Super},
};

// Qt's names for keys whose xkb keysym is named differently. Names that differ only in case
// ("Left", "Home", "F1", "Print") need no entry.
constexpr std::pair<const char *, const char *> qtKeyNames[] = {
    {"esc", "Escape"},
    {"del", "Delete"},
    {"ins", "Insert"},
    {"pgup", "Prior"},
    {"pgdown", "Next"},
    {"backspace", "BackSpace"},
    {"backtab", "ISO_Left_Tab"},
    {"enter", "KP_Enter"},
    {"capslock", "Caps_Lock"},
    {"numlock", "Num_Lock"},
    {"scrolllock", "Scroll_Lock"},
    {"sysreq", "Sys_Req"},
    {"search", "XF86Search"},
    {"volume down", "XF86AudioLowerVolume"},
    {"volume up", "XF86AudioRaiseVolume"},
    {"volume mute", "XF86AudioMute"},
    {"media play", "XF86AudioPlay"},
    {"media stop", "XF86AudioStop"},
    {"media previous", "XF86AudioPrev"},
    {"media next", "XF86AudioNext"},
    {"launch mail", "XF86Mail"},
    {"calculator", "XF86Calculator"},
    {"sleep", "XF86Sleep"},
    {"power off", "XF86PowerOff"},
    {"monitor brightness up", "XF86MonBrightnessUp"},
    {"monitor brightness down", "XF86MonBrightnessDown"},
};

template <std::size_t N>
std::optional<KCKeyModifier> modifierNamed(const ModifierName (&table)[N], const QString &name)
{
    for (const auto &entry : table) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.modifier;
    }
    return std::nullopt;
}

// The keysym of the left-hand key of a modifier, for a modifier pressed by itself.
quint32 modifierKeysym(KCKeyModifier modifier)
{
    switch (modifier) {
    case KCKeyModifier::Shift:
        return XKB_KEY_Shift_L;
    case KCKeyModifier::Control:
        return XKB_KEY_Control_L;
    case KCKeyModifier::Alt:
        return XKB_KEY_Alt_L;
    case KCKeyModifier::Super:
        return XKB_KEY_Super_L;
    }
    return XKB_KEY_NoSymbol;
}

// A shortcut names the key, and the key of a letter is its lower-case keysym whatever case the
// desktop wrote it in.
std::optional<KCKeyCombination> combination(KCKeyModifiers modifiers, quint32 keysym)
{
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    return KCKeyCombination{modifiers, xkb_keysym_to_lower(keysym)};
}

} // namespace

quint32 KCAccelerator::keysymFromName(const QString &name)
{
    if (name.isEmpty())
        return XKB_KEY_NoSymbol;
    const QList<uint> characters = name.toUcs4();
    if (characters.size() == 1)
        return xkb_utf32_to_keysym(characters.front());
    const QByteArray utf8 = name.toUtf8();
    if (const xkb_keysym_t keysym = xkb_keysym_from_name(utf8.constData(), XKB_KEYSYM_NO_FLAGS); keysym != XKB_KEY_NoSymbol)
        return keysym;
    return xkb_keysym_from_name(utf8.constData(), XKB_KEYSYM_CASE_INSENSITIVE);
}

std::optional<KCKeyCombination> KCAccelerator::fromGtk(const QString &accelerator)
{
    const QString text = accelerator.trimmed();
    if (text.isEmpty() || text == QLatin1String("disabled"))
        return std::nullopt;
    KCKeyModifiers modifiers;
    qsizetype position = 0;
    while (position < text.size() && text[position] == QLatin1Char('<')) {
        const qsizetype end = text.indexOf(QLatin1Char('>'), position);
        if (end < 0)
            return std::nullopt;
        const auto modifier = modifierNamed(gtkModifiers, text.mid(position + 1, end - position - 1));
        if (!modifier)
            return std::nullopt;
        modifiers |= *modifier;
        position = end + 1;
    }
    return combination(modifiers, keysymFromName(text.mid(position)));
}

std::optional<KCKeyCombination> KCAccelerator::fromQt(const QString &sequence)
{
    const QString text = sequence.trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 || text.contains(QLatin1String(", ")))
        return std::nullopt;
    // The "+" key itself: "+" alone or at the end after a separating "+".
    QStringList parts;
    QString key;
    if (text == QLatin1String("+")) {
        key = text;
    } else if (text.endsWith(QLatin1String("++"))) {
        parts = text.left(text.size() - 2).split(QLatin1Char('+'));
        key = QStringLiteral("+");
    } else {
        parts = text.split(QLatin1Char('+'));
        key = parts.takeLast();
    }
    KCKeyModifiers modifiers;
    for (const QString &part : std::as_const(parts)) {
        const auto modifier = modifierNamed(qtModifiers, part);
        if (!modifier)
            return std::nullopt;
        modifiers |= *modifier;
    }
    if (const auto alone = modifierNamed(qtModifiers, key)) {
        if (parts.isEmpty())
            return KCKeyCombination{{}, modifierKeysym(*alone)};
        return std::nullopt;
    }
    for (const auto &[qtName, keysymName] : qtKeyNames) {
        if (key.compare(QLatin1String(qtName), Qt::CaseInsensitive) == 0)
            return combination(modifiers, xkb_keysym_from_name(keysymName, XKB_KEYSYM_NO_FLAGS));
    }
    return combination(modifiers, keysymFromName(key));
}
