#pragma once
// ChannelChanger: the player's roads from the playing channel to another one, and from
// the film panel to a film: the adjacent channel (wraps around), the track keys (stop
// at the list's ends), typed channel digits (the last four, played 1.5 s after the last
// one), a rail card, a film; a locked channel asks for the parental PIN first.
//
// It decides what plays and records the choice (selected channel, open count, recently
// watched); the owner's `swap` puts it on screen. Every road re-checks after each wait
// that the changer and its owner are still there.

#include "model/list.h"
#include "model/vod.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace lunor {

class ChannelChanger : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kZapCommit{1500};
    static constexpr int kMaxZapDigits = 4;

    struct Hooks
    {
        // The owner is still on screen.
        std::function<bool()> mounted;
        // The channel list now, and where the playing address is in it.
        std::function<ChannelList()> channels;
        std::function<std::optional<int>()> position;
        std::function<QString()> currentUrl;
        // Plays `address` (live or a film) under `title`.
        std::function<void(bool live, QString title, QString address)> swap;
        std::function<void()> closeChannels;
        // The volume written before the picture changes.
        std::function<QCoro::Task<>()> persistVolume;
        // The parental PIN question for a locked channel; true when it was entered.
        std::function<QCoro::Task<bool>(QString channelName)> promptPin;
    };

    explicit ChannelChanger(Hooks hooks, QObject *parent = nullptr);

    // The channel `direction` (±1) from the playing one, wrapping around; from the
    // selected channel when the address is not in the list.
    static std::optional<int> adjacentTarget(int count, std::optional<int> position, int selected, int direction);
    // The channel `step` from the playing one, none past the ends; the first channel
    // when the address is not in the list.
    static std::optional<int> stepTarget(int count, std::optional<int> position, int step);
    // The first channel whose number is `digits`.
    static std::optional<int> numberedTarget(const ChannelList &channels, const QString &digits);

    QCoro::Task<> zapAdjacent(bool live, int direction);
    QCoro::Task<> stepChannel(int step);
    // A typed digit: kept with the three before it; the number plays 1.5 s after the
    // last one.
    void typeDigit(const QString &digit);
    QCoro::Task<> commitZap();
    // Forgets the typed digits (a swap).
    void clearDigits();
    QString digits() const { return m_digits; }
    void stop() { m_commitTimer.stop(); }
    // A rail card: the playing channel only closes the rail.
    QCoro::Task<> switchToLiveChannel(int index, ListModelPtr channel);
    // A film of the panel, if it is still the selected one.
    QCoro::Task<> playVod(int index, VodModel film);
    // True when the channel is not locked, or the PIN was entered and the owner is
    // still there.
    QCoro::Task<bool> parentalAllows(ListModelPtr channel);

Q_SIGNALS:
    // The typed digits changed.
    void digitsChanged();

private:
    bool mounted() const { return !m_hooks.mounted || m_hooks.mounted(); }
    // Records the choice of channel `index` of the list and plays it.
    void playChannel(int index, const ListModelPtr &channel);
    // The PIN question when the channel is locked, then playChannel.
    QCoro::Task<> askThenPlay(int index, ListModelPtr channel);

    Hooks m_hooks;
    QString m_digits;
    Timer m_commitTimer;
};

} // namespace lunor
