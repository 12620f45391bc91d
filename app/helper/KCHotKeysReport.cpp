/*
 * Builds the hot-keys report as indented JSON from one read of the desktop's shortcuts and hot
 * corners. getSystemInformation walks the action table in its fixed order and picks each action's
 * first shortcut that has a key. It writes that shortcut's modifier keysyms and key keysym under
 * the action's number, and appends the layout's key code to originalKeys in step. Hot corners go
 * through the corner-name table and cornerValue. The source and the layout are held by reference
 * and read again on every call.
 */
#include "KCHotKeysReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <utility>

namespace {

// The keysyms the modifiers are reported as, in the order they are reported in.
constexpr std::pair<KCKeyModifier, quint32> modifierKeysyms[] = {
    {KCKeyModifier::Shift, 65505},   // Shift_L
    {KCKeyModifier::Control, 65507}, // Control_L
    {KCKeyModifier::Alt, 65513},     // Alt_L
    {KCKeyModifier::Super, 65515},   // Super_L
};

// Pairs the number an action is reported under with the desktop action it stands for.
struct Identifier {
    int number;
    KCDesktopAction action;
};

// In the order they are reported in.
constexpr Identifier actionIdentifiers[] = {
    {32, KCDesktopAction::Overview},
    {33, KCDesktopAction::ApplicationLauncher},
    {79, KCDesktopAction::WorkspaceLeft},
    {81, KCDesktopAction::WorkspaceRight},
    {64, KCDesktopAction::Search},
    {60, KCDesktopAction::PreviousInputSource},
    {61, KCDesktopAction::NextInputSource},
};

const std::pair<KCScreenCorner, const char *> cornerKeys[] = {
    {KCScreenCorner::TopLeft, "wvous-tl-corner"},
    {KCScreenCorner::TopRight, "wvous-tr-corner"},
    {KCScreenCorner::BottomLeft, "wvous-bl-corner"},
    {KCScreenCorner::BottomRight, "wvous-br-corner"},
};

// Modifiers come in table order, then the key: Control plus Alt with keysym 120 gives [65507,
// 65513, 120], and no modifiers gives just [120].
QJsonArray keysymArray(const KCKeyCombination &combination)
{
    QJsonArray keysyms;
    for (const auto &[modifier, keysym] : modifierKeysyms) {
        if (combination.modifiers.testFlag(modifier))
            keysyms.append(qint64(keysym));
    }
    keysyms.append(qint64(combination.keysym));
    return keysyms;
}

// A shortcut counts when it names a key.
std::optional<KCKeyCombination> reportedShortcut(const QList<KCKeyCombination> &combinations)
{
    // An empty list, or one whose entries all have keysym 0 or below, gives nullopt. The caller
    // then reports neither the action nor an originalKeys entry.
    for (const KCKeyCombination &combination : combinations) {
        if (combination.keysym > 0)
            return combination;
    }
    return std::nullopt;
}

} // namespace

KCHotKeysReport::KCHotKeysReport(const KCDesktopShortcutSource &source, const KCKeyboardLayout &layout, const QString &osVersion)
    : _source(source)
    , _layout(layout)
    , _osVersion(osVersion)
{
}

int KCHotKeysReport::cornerValue(KCCornerAction action)
{
    switch (action) {
    case KCCornerAction::Overview:
        return 2;
    case KCCornerAction::ApplicationWindows:
        return 3;
    case KCCornerAction::ShowDesktop:
        return 4;
    // The service knows no search corner; the launcher is where one finds an application.
    case KCCornerAction::ApplicationLauncher:
    case KCCornerAction::Search:
        return 11;
    // Activities are sets of workspaces, which the overview of every window shows.
    case KCCornerAction::ActivityManager:
        return 2;
    case KCCornerAction::LockScreen:
        return 13;
    }
    // Reached only for a value outside the listed enumerators; 0 is reported then.
    return 0;
}

QString KCHotKeysReport::getSystemInformation() const
{
    // Read once, so the shortcuts and the corners in one report come from the same snapshot.
    const KCDesktopShortcuts desktop = _source.read();
    QJsonObject report;
    QJsonArray originalKeys;
    for (const Identifier &identifier : actionIdentifiers) {
        const auto shortcut = reportedShortcut(desktop.shortcuts.value(identifier.action));
        if (!shortcut)
            continue;
        report.insert(QString::number(identifier.number), keysymArray(*shortcut));
        // Appended only for reported shortcuts, so the n-th entry belongs to the n-th reported
        // action in table order.
        originalKeys.append(qint64(_layout.keycodeForKeysym(shortcut->keysym)));
    }
    // Written even when empty, as hotCorners is.
    report.insert(QStringLiteral("originalKeys"), originalKeys);
    report.insert(QStringLiteral("osVersion"), _osVersion);
    QJsonObject hotCorners;
    for (const KCHotCorner &corner : desktop.hotCorners) {
        for (const auto &[screenCorner, key] : cornerKeys) {
            // A corner missing from the table is skipped; two entries for the same corner leave
            // the later one, since insert replaces.
            if (screenCorner == corner.corner)
                hotCorners.insert(QLatin1String(key), QJsonObject{{QStringLiteral("value"), cornerValue(corner.action)},
                                                                  {QStringLiteral("modifiers"), QJsonArray()}});
        }
    }
    report.insert(QStringLiteral("hotCorners"), hotCorners);
    return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented));
}
