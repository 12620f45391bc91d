#pragma once

#include "KCUserKeychain.h"

#include <QThreadPool>

// The user's passwords in a private file, for kovractl on a machine without any keyring (no
// session bus, or no Secret Service on it): "<folder>/credentials.json", folder 0700, file 0600,
// in the system keychain's format and written the same crash-safe way, so a write leaves either
// the old file or the new one.
//
// The file is read afresh for every request, under a lock on the folder that every user of the
// file takes, so two programs changing it at once each see the other's change. A folder or file
// that is a symbolic link, or belongs to another user, is refused: whoever owns it could read the
// passwords or swap them. A damaged file is left as it is, with a copy beside it, and requests
// fail until it is repaired or removed: starting afresh would silently lose every password in it.
//
// The file work runs on a thread of the object's own; answers come back on the object's thread.
class KCFileUserKeychain final : public KCUserKeychain {
    Q_OBJECT
public:
    static constexpr char FileName[] = "credentials.json";

    KCFileUserKeychain(const QString &service, const QString &folder, QObject *parent = nullptr);
    ~KCFileUserKeychain() override;

    void readPassword(const QString &account, Completion done) override;
    void writePassword(const QString &account, const QString &password, Completion done) override;
    void deletePassword(const QString &account, Completion done) override;
    // "file ~/.config/kovra-connect/credentials.json"
    QString backendName() const override;

    QString filePath() const;
    // $XDG_CONFIG_HOME/kovra-connect
    static QString defaultFolder();

private:
    enum class Kind { Read, Write, Delete };

    void start(Kind kind, const QString &account, const QString &password, Completion done);
    KCUserKeychainResult perform(Kind kind, const QString &account, const QString &password) const;

    QString m_service;
    QString m_folder;
    QThreadPool m_worker;
};
