#pragma once

#include <QObject>

// The user's login session on this seat: it stops being the active one when the user switches
// to another user's session or the screen is taken by another session, and becomes active again
// when the user comes back.
class KCSessionActivity : public QObject {
    Q_OBJECT
public:
    explicit KCSessionActivity(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

Q_SIGNALS:
    // The session was inactive and is the active one again.
    void becameActive();
};
