#include "utils/remote_keys.h"

namespace lunor::remote_keys {

using ui::LogicalKey;

bool isSelectKey(LogicalKey key)
{
    return key == LogicalKey::Select || key == LogicalKey::Enter || key == LogicalKey::KeypadEnter
        || key == LogicalKey::GamepadA;
}

bool isActivationKey(LogicalKey key)
{
    return isSelectKey(key) || key == LogicalKey::Space;
}

bool activates(const ui::KeyInput &input)
{
    return input.isPress() && input.noModifiers() && isActivationKey(input.key);
}

bool runActivation(const ui::KeyInput &input, const std::function<void()> &onSelect)
{
    if (!activates(input))
        return false;
    if (onSelect)
        onSelect();
    return true;
}

} // namespace lunor::remote_keys

namespace lunor {

RemoteKeys &RemoteKeys::instance()
{
    static RemoteKeys *keys = new RemoteKeys;
    return *keys;
}

bool RemoteKeys::activates(QObject *keyEvent) const
{
    const auto in = ui::normaliseQuickKey(keyEvent, true);
    return in && remote_keys::activates(*in);
}

bool RemoteKeys::isSelect(QObject *keyEvent) const
{
    const auto in = ui::normaliseQuickKey(keyEvent, true);
    return in && remote_keys::isSelectKey(in->key);
}

bool RemoteKeys::isBack(QObject *keyEvent) const
{
    const auto in = ui::normaliseQuickKey(keyEvent, true);
    return in && (in->key == ui::LogicalKey::Escape || in->key == ui::LogicalKey::Back);
}

bool RemoteKeys::isArrow(QObject *keyEvent) const
{
    const auto in = ui::normaliseQuickKey(keyEvent, true);
    return in && in->isArrow();
}

int RemoteKeys::arrow(QObject *keyEvent) const
{
    const auto in = ui::normaliseQuickKey(keyEvent, true);
    if (!in)
        return NoArrow;
    switch (in->key) {
    case ui::LogicalKey::Up: return Up;
    case ui::LogicalKey::Down: return Down;
    case ui::LogicalKey::Left: return Left;
    case ui::LogicalKey::Right: return Right;
    default: return NoArrow;
    }
}

} // namespace lunor
