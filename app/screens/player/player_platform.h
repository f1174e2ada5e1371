#pragma once
// PlayerPlatform: what the player asks of the platform around it: the screen kept
// awake under the player's own wake-lock owner from start to stop, the application's
// lifecycle (back in front: awake again; sent away: the volume written and the screen's
// brightness given back), the brightness given back when the player goes, and the
// orientation on the way out.
//
// The wake lock is held per owner, so of two players alive during a transition the
// newer one keeps the screen awake when the older one lets go.

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>

namespace lunor {

class PlayerPlatform : public QObject
{
    Q_OBJECT

public:
    // Shortest screen side (logical pixels) from which leaving allows every orientation.
    static constexpr int kTabletSide = 600;

    struct Hooks
    {
        // The owner is still on screen.
        std::function<bool()> mounted;
        // The volume written before the application goes to the background.
        std::function<QCoro::Task<>()> persistVolume;
        // The shortest side of the screen, in logical pixels.
        std::function<int()> shortestSide;
        // Resumes after the frame being drawn now.
        std::function<QCoro::Task<>()> endOfFrame;
    };

    // `owner`: the wake-lock owner's name, unique per player.
    PlayerPlatform(QString owner, Hooks hooks, QObject *parent = nullptr);

    // Awake, following the lifecycle, the television check started.
    void start();
    // Lets the wake lock go and stops following the lifecycle; gives the screen's
    // brightness back when `ownsBrightness`.
    void stop(bool ownsBrightness);
    bool holdsWakeLock() const { return m_holdsWakeLock; }
    // The orientation for the screen the player leaves to: a tablet-sized screen any,
    // a phone portrait (after the frame that locked it).
    QCoro::Task<> orientForLeaving();
    // Gives the screen its own brightness back.
    static void resetBrightness();

private:
    void setWakeLock(bool on);
    void onLifecycle();
    bool mounted() const { return !m_hooks.mounted || m_hooks.mounted(); }

    QString m_owner;
    Hooks m_hooks;
    QMetaObject::Connection m_lifecycleConnection;
    bool m_holdsWakeLock = false;
};

} // namespace lunor
