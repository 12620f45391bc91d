#pragma once

#include "KCDesktopShortcutSource.h"
#include "KCDesktopShortcutWatcher.h"
#include "KCHotKeysReport.h"
#include "KCKeyboardLayout.h"

#include <QObject>

#include <memory>

// The desktop's shortcut preferences as the helper-tool client uses them: the hot-key report,
// read afresh each time, and a signal when the files the desktop keeps them in change, so the
// report can be sent again.
class KCHotKeysPreferences final : public QObject {
    Q_OBJECT
public:
    KCHotKeysPreferences(std::unique_ptr<KCDesktopShortcutSource> source, std::unique_ptr<KCKeyboardLayout> layout,
                         const QStringList &watchedFiles, const QString &osVersion, QObject *parent = nullptr);
    ~KCHotKeysPreferences() override;

    // The preferences of the desktop this session runs, on the keyboard xkbcommon's defaults
    // describe.
    static std::unique_ptr<KCHotKeysPreferences> createForSession(const QString &osVersion);

    QString getSystemInformation() const { return _report.getSystemInformation(); }

Q_SIGNALS:
    void preferencesChanged();

private:
    std::unique_ptr<KCDesktopShortcutSource> _source;
    std::unique_ptr<KCKeyboardLayout> _layout;
    KCHotKeysReport _report;
    KCDesktopShortcutWatcher _watcher;
};
