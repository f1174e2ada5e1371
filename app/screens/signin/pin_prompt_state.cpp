#include "screens/signin/pin_prompt_state.h"

#include "services/local_storage.h"

namespace lunor {

PinPromptState::PinPromptState(QObject *parent)
    : QObject(parent)
{
}

void PinPromptState::setChannelName(const QString &name)
{
    if (m_channelName == name)
        return;
    m_channelName = name;
    emit channelNameChanged();
}

QString PinPromptState::question() const
{
    return QStringLiteral("Enter PIN to watch ") + m_channelName;
}

PinPromptState::Outcome PinPromptState::entryChanged(const QString &text)
{
    if (m_answered || text.size() != kPinLength)
        return Outcome::Incomplete;
    if (LocalStorage::checkParentalPin(text)) {
        answer(true);
        return Outcome::Matched;
    }
    return Outcome::Mismatched;
}

void PinPromptState::cancel()
{
    answer(false);
}

void PinPromptState::answer(bool value)
{
    if (m_answered)
        return;
    m_answered = true;
    emit answered(value);
}

} // namespace lunor
