/*
 * Compiles an xkbcommon keymap from the given names when the object is made. From it, the
 * constructor builds a table mapping each keysym to one key code and then drops the keymap and
 * context. keycodeForKeysym() is a plain lookup in that table. If the context or the keymap cannot
 * be created, the table stays empty and isValid() stays false.
 */
#include "KCXkbKeyboardLayout.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <memory>

namespace {

struct ContextDeleter {
    void operator()(xkb_context *context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
    void operator()(xkb_keymap *keymap) const { xkb_keymap_unref(keymap); }
};

// An empty name asks xkbcommon for its default.
const char *nameOrDefault(const QByteArray &name)
{
    // The returned pointer points into the QByteArray. The constructor's local byte arrays
    // therefore have to outlive ruleNames, which they do until the constructor ends.
    return name.isEmpty() ? nullptr : name.constData();
}

} // namespace

KCXkbKeyboardLayout::KCXkbKeyboardLayout(const Names &names)
{
    // Both handles are released by their deleters when the constructor returns; only m_keycodes is
    // kept.
    const std::unique_ptr<xkb_context, ContextDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context)
        return;
    const QByteArray rules = names.rules.toUtf8();
    const QByteArray model = names.model.toUtf8();
    const QByteArray layout = names.layout.toUtf8();
    const QByteArray variant = names.variant.toUtf8();
    const QByteArray options = names.options.toUtf8();
    const xkb_rule_names ruleNames{nameOrDefault(rules), nameOrDefault(model), nameOrDefault(layout),
                                   nameOrDefault(variant), nameOrDefault(options)};
    const std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(
        xkb_keymap_new_from_names(context.get(), &ruleNames, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return;
    m_valid = true;

    // One pass over the first layout, the unshifted level of every key before any other level,
    // so a keysym maps to the key that makes it without Shift where there is one.
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap.get());
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap.get());
    xkb_level_index_t levels = 0;
    // levels is the largest level count of any key in the first layout. For keys with fewer
    // levels, the higher levels yield no keysyms.
    for (xkb_keycode_t keycode = first; keycode <= last; ++keycode)
        levels = std::max(levels, xkb_keymap_num_levels_for_key(keymap.get(), keycode, 0));
    for (xkb_level_index_t level = 0; level < levels; ++level) {
        for (xkb_keycode_t keycode = first; keycode <= last; ++keycode) {
            const xkb_keysym_t *keysyms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap.get(), keycode, 0, level, &keysyms);
            for (int index = 0; index < count; ++index) {
                // The first insertion wins. Because levels form the outer loop and key codes rise
                // within each level, a keysym on level 0 of key 50 and on level 1 of key 20 maps
                // to 50, and ties on one level go to the lowest code.
                if (!m_keycodes.contains(keysyms[index]))
                    m_keycodes.insert(keysyms[index], keycode);
            }
        }
    }
}

quint32 KCXkbKeyboardLayout::keycodeForKeysym(quint32 keysym) const
{
    // This gives 0 for a keysym no key makes, and for every keysym when the keymap failed to
    // compile.
    return m_keycodes.value(keysym, 0);
}
