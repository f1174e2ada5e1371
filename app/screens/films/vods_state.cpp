#include "screens/films/vods_state.h"

#include "providers/vod_provider.h"

namespace lunor {

namespace {
const VodList &emptyList()
{
    static const VodList empty = std::make_shared<const VodVector>();
    return empty;
}
} // namespace

VodsState::VodsState(QObject *parent) : QObject(parent) {}

VodList VodsState::visibleVods() const
{
    const VodList &list = VodProvider::instance().list();
    return list ? list : emptyList();
}

void VodsState::enterDetail() {}

void VodsState::exitFilterRow()
{
    if (!m_chipRowActive)
        return;
    m_chipRowActive = false;
    Q_EMIT chipRowActiveChanged();
}

void VodsState::enterFilterRow()
{
    if (m_chipRowActive)
        return;
    m_chipRowActive = true;
    Q_EMIT chipRowActiveChanged();
}

VodDetailKeyResult VodsState::handleDetailKey(const ui::KeyInput &key)
{
    if (key.key == ui::LogicalKey::Left)
        return VodDetailKeyResult::exitLeft;
    if (key.key == ui::LogicalKey::Right)
        return VodDetailKeyResult::exitRight;
    return VodDetailKeyResult::ignored;
}

FilterRowKeyResult VodsState::handleFilterRowKey(const ui::KeyInput &key)
{
    if (key.key == ui::LogicalKey::Down)
        return FilterRowKeyResult::exitDown;
    return FilterRowKeyResult::ignored;
}

void VodsState::scrollUp() {}

void VodsState::scrollDown() {}

void VodsState::launchVod(const VodModel &film, std::optional<int> resumeAt)
{
    Q_UNUSED(film);
    Q_UNUSED(resumeAt);
}

} // namespace lunor
