/*
 * Moves the running player to another channel or film, chosen by a relative step, typed digits or
 * a direct pick. Static helpers turn the request into a playlist index; the coroutines then ask
 * for a PIN where a channel needs one, store the selection in Controller and call the swap hook.
 * Every wait can outlast the player, so self and mounted() are checked again before anything is
 * changed.
 */
#include "screens/player/channel_changer.h"

#include "focusNodes/controller.h"
#include "services/local_storage.h"
#include "services/local_storage_history.h"
#include "utils/async.h"
#include "utils/display_title.h"

#include <QPointer>

#include <algorithm>

namespace lunor {

namespace {

QString channelTitle(const ListModel &channel)
{
    return display_title::displayTitle(channel.number(), channel.name());
}

// Called after the swap: the stream is already on its way while these (synchronous)
// store writes run.
void noteOpened(const ListModel &channel)
{
    detach(LocalStorage::incrementChannelOpenCount(channel.id()), "channel opens");
    detach(LocalStorage::addRecentlyWatched({channel.id(), channelTitle(channel), channel.url(), channel.image(), true}),
           "recently watched");
}

} // namespace

ChannelChanger::ChannelChanger(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

std::optional<int> ChannelChanger::adjacentTarget(int count, std::optional<int> position, int selected,
                                                  int direction)
{
    if (count <= 0)
        return std::nullopt;
    // Without a known position the selected index, clamped into the list, is the starting point.
    const int i = position.value_or(std::clamp(selected, 0, count - 1));
    // Wraps at both ends. C++ % keeps the sign, hence the added count: with 5 channels, 0 and -1
    // give -1, then 4; 4 and +1 give 0.
    return ((i + direction) % count + count) % count;
}

std::optional<int> ChannelChanger::stepTarget(int count, std::optional<int> position, int step)
{
    // Does not wrap, unlike adjacentTarget: position 4 of 5 with step 1 gives nothing. An unknown
    // position leads to the first channel whatever the step.
    const int t = position ? *position + step : 0;
    if (t < 0 || t >= count)
        return std::nullopt;
    return t;
}

std::optional<int> ChannelChanger::numberedTarget(const ChannelList &channels, const QString &digits)
{
    if (digits.isEmpty() || !channels)
        return std::nullopt;
    for (size_t i = 0; i < channels->size(); ++i) {
        // Compares text, not values, so "07" does not find channel "7". The first match wins.
        if (channels->at(i)->number() == digits)
            return int(i);
    }
    return std::nullopt;
}

// Needs a non-null channel. The unlocked road returns true without looking at mounted(), so
// callers check that themselves.
QCoro::Task<bool> ChannelChanger::parentalAllows(ListModelPtr channel)
{
    if (!LocalStorage::isParentalEnabled() || !LocalStorage::isChannelLocked(channel->id()))
        co_return true;
    QPointer<ChannelChanger> self(this);
    const bool entered = co_await m_hooks.promptPin(channel->name());
    co_return entered && self && self->mounted();
}

// Records no open; zapAdjacent and switchToLiveChannel call noteOpened themselves, while steps and
// typed digits leave the history alone.
void ChannelChanger::playChannel(int index, const ListModelPtr &channel)
{
    Controller::instance().setSelectedChannelIndex(index);
    m_hooks.swap(true, channelTitle(*channel), channel->url());
}

QCoro::Task<> ChannelChanger::askThenPlay(int index, ListModelPtr channel)
{
    QPointer<ChannelChanger> self(this);
    if (!co_await parentalAllows(channel) || !self || !self->mounted())
        co_return;
    self->playChannel(index, channel);
}

QCoro::Task<> ChannelChanger::zapAdjacent(bool live, int direction)
{
    const ChannelList list = m_hooks.channels();
    if (!live || !list || list->empty())
        co_return;
    const auto t = adjacentTarget(int(list->size()), m_hooks.position(),
                                  Controller::instance().selectedChannelIndex(), direction);
    // The list is not empty here, so adjacentTarget always has a value to dereference.
    const ListModelPtr channel = list->at(size_t(*t));
    // A list of one wraps onto itself; this ends the zap before any PIN prompt or reload.
    if (channel->url() == m_hooks.currentUrl())
        co_return;
    QPointer<ChannelChanger> self(this);
    if (!co_await parentalAllows(channel) || !self || !self->mounted())
        co_return;
    self->playChannel(*t, channel);
    noteOpened(*channel);
}

QCoro::Task<> ChannelChanger::stepChannel(int step)
{
    const ChannelList list = m_hooks.channels();
    if (!list || list->empty())
        co_return;
    const auto t = stepTarget(int(list->size()), m_hooks.position(), step);
    if (!t)
        co_return;
    co_await askThenPlay(*t, list->at(size_t(*t)));
}

void ChannelChanger::typeDigit(const QString &digit)
{
    // Keeps the newest digits: at a limit of 3, "123" followed by "4" becomes "234". The commit
    // timer is started anew with each digit.
    m_digits = m_digits.right(kMaxZapDigits - 1) + digit;
    m_commitTimer.start(kZapCommit, [this] { detach(commitZap(), "zap digits"); });
    Q_EMIT digitsChanged();
}

void ChannelChanger::clearDigits()
{
    m_digits.clear();
    m_commitTimer.stop();
}

QCoro::Task<> ChannelChanger::commitZap()
{
    // Copied first, because the field is cleared before the lookup. A missing list or unknown
    // number gives no target and ends the zap.
    const QString digits = m_digits;
    if (mounted()) {
        m_digits.clear();
        Q_EMIT digitsChanged();
    }
    const ChannelList list = m_hooks.channels();
    const auto t = numberedTarget(list, digits);
    if (!t)
        co_return;
    co_await askThenPlay(*t, list->at(size_t(*t)));
}

QCoro::Task<> ChannelChanger::switchToLiveChannel(int index, ListModelPtr channel)
{
    if (!channel)
        co_return;
    // Picking the channel already playing only closes the list.
    if (channel->url() == m_hooks.currentUrl()) {
        m_hooks.closeChannels();
        co_return;
    }
    QPointer<ChannelChanger> self(this);
    if (!co_await parentalAllows(channel) || !self || !self->mounted())
        co_return;
    // The volume is saved before the swap. This is a second wait, so the checks made after the PIN
    // have to be repeated.
    co_await self->m_hooks.persistVolume();
    if (!self || !self->mounted())
        co_return;
    Controller::instance().setSelectedChannelIndex(index);
    self->m_hooks.closeChannels();
    self->m_hooks.swap(true, channelTitle(*channel), channel->url());
    noteOpened(*channel);
}

QCoro::Task<> ChannelChanger::playVod(int index, VodModel film)
{
    // Drops a pick that is no longer the selected film. The film is held by value, so it survives
    // the wait below.
    if (index != Controller::instance().selectedVodIndex())
        co_return;
    QPointer<ChannelChanger> self(this);
    co_await m_hooks.persistVolume();
    if (!self || !self->mounted())
        co_return;
    self->m_hooks.swap(false, display_title::displayTitle(film.number(), film.name()), film.url());
}

} // namespace lunor
