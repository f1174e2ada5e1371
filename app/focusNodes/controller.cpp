#include "focusNodes/controller.h"

#include <algorithm>

namespace lunor {

namespace {

// Assigns and signals only when the value changes.
template <class T>
void assign(Controller *self, T &field, T value, void (Controller::*signal)())
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(self->*signal)();
}

} // namespace

Controller &Controller::instance()
{
    // Never destroyed: bindings may still read it when the run ends.
    static Controller *const controller = new Controller;
    return *controller;
}

void Controller::setCurrentFocusNode(int v)
{
    assign(this, m_currentFocusNode, v, &Controller::currentFocusNodeChanged);
}

void Controller::setSelectedChannelIndex(int v)
{
    assign(this, m_selectedChannelIndex, v, &Controller::selectedChannelIndexChanged);
}

void Controller::setSelectedVodIndex(int v)
{
    assign(this, m_selectedVodIndex, v, &Controller::selectedVodIndexChanged);
}

void Controller::setScrolledProgramIndex(int v)
{
    assign(this, m_scrolledProgramIndex, v, &Controller::scrolledProgramIndexChanged);
}

void Controller::setLiveProgramIndex(int v)
{
    assign(this, m_liveProgramIndex, v, &Controller::liveProgramIndexChanged);
}

void Controller::setCurrentFocusNodeOnAds(int v)
{
    assign(this, m_currentFocusNodeOnAds, v, &Controller::currentFocusNodeOnAdsChanged);
}

void Controller::setLiveMode(bool v)
{
    assign(this, m_liveMode, v, &Controller::liveModeChanged);
}

void Controller::setSkipNextAutoStart(bool v)
{
    assign(this, m_skipNextAutoStart, v, &Controller::skipNextAutoStartChanged);
}

void Controller::setSelectedLiveCategoryId(std::optional<QString> v)
{
    assign(this, m_selectedLiveCategoryId, std::move(v), &Controller::selectedLiveCategoryIdChanged);
}

void Controller::setPendingVodCategory(std::optional<QString> v)
{
    assign(this, m_pendingVodCategory, std::move(v), &Controller::pendingVodCategoryChanged);
}

void Controller::setPendingTuneChannelId(std::optional<QString> v)
{
    assign(this, m_pendingTuneChannelId, std::move(v), &Controller::pendingTuneChannelIdChanged);
}

void Controller::setVisibleChannelRows(int v)
{
    assign(this, m_visibleChannelRows, v, &Controller::visibleChannelRowsChanged);
}

void Controller::setVisibleOverlayCards(int v)
{
    assign(this, m_visibleOverlayCards, v, &Controller::visibleOverlayCardsChanged);
}

void Controller::setIsTv(bool v)
{
    assign(this, m_isTv, v, &Controller::isTvChanged);
}

bool Controller::takeSkipNextAutoStart()
{
    const bool v = m_skipNextAutoStart;
    setSkipNextAutoStart(false);
    return v;
}

std::optional<QString> Controller::takePendingVodCategory()
{
    auto v = m_pendingVodCategory;
    setPendingVodCategory(std::nullopt);
    return v;
}

std::optional<QString> Controller::takePendingTuneChannelId()
{
    auto v = m_pendingTuneChannelId;
    setPendingTuneChannelId(std::nullopt);
    return v;
}

int Controller::clampedVisibleChannelRows() const
{
    return std::clamp(m_visibleChannelRows, kMinVisible, kMaxVisible);
}

int Controller::clampedVisibleOverlayCards() const
{
    return std::clamp(m_visibleOverlayCards, kMinVisible, kMaxVisible);
}

ListModelPtr Controller::channelAt(const ChannelList &list, int index)
{
    if (!list || index < 0 || std::size_t(index) >= list->size())
        return nullptr;
    return (*list)[std::size_t(index)];
}

const VodModel *Controller::vodAt(const VodList &list, int index)
{
    if (!list || index < 0 || std::size_t(index) >= list->size())
        return nullptr;
    return &(*list)[std::size_t(index)];
}

void Controller::clearSelection()
{
    setSelectedChannelIndex(kNone);
    setSelectedVodIndex(kNone);
    setCurrentFocusNode(kNone);
}

void Controller::resetForTests()
{
    clearSelection();
    setScrolledProgramIndex(kNone);
    setLiveProgramIndex(kNone);
    setCurrentFocusNodeOnAds(kNone);
    setLiveMode(kStartLiveMode);
    setSkipNextAutoStart(false);
    setSelectedLiveCategoryId(std::nullopt);
    setPendingVodCategory(std::nullopt);
    setPendingTuneChannelId(std::nullopt);
    setVisibleChannelRows(kStartVisibleChannelRows);
    setVisibleOverlayCards(kStartVisibleOverlayCards);
    setIsTv(false);
}

QVariant Controller::toVariant(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

std::optional<QString> Controller::fromVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

} // namespace lunor
