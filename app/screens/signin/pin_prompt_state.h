#pragma once
// The parental PIN question's state: every change of the entry is checked once it holds
// exactly four characters. A match answers true; a mismatch clears the entry and the
// question stays open. There is no attempt counter and no delay: the PIN is a
// convenience lock, not a security boundary.
//
// The entry is compared through LocalStorage::checkParentalPin only; it is never kept
// beyond the field's own text and never written to the log.

#include <QObject>
#include <QString>

namespace lunor {

class PinPromptState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString channelName READ channelName WRITE setChannelName NOTIFY channelNameChanged)
    Q_PROPERTY(QString question READ question NOTIFY channelNameChanged)

public:
    static constexpr int kPinLength = 4;

    enum class Outcome { Incomplete, Matched, Mismatched };
    Q_ENUM(Outcome)

    explicit PinPromptState(QObject *parent = nullptr);

    QString channelName() const { return m_channelName; }
    void setChannelName(const QString &name);
    // "Enter PIN to watch <name>", the name as it is.
    QString question() const;

    // Called with the field's text on every change. On Matched the state emits
    // answered(true) (once); on Mismatched the view clears the field.
    Q_INVOKABLE lunor::PinPromptState::Outcome entryChanged(const QString &text);
    // "Cancel".
    Q_INVOKABLE void cancel();

    bool isAnswered() const { return m_answered; }

Q_SIGNALS:
    void channelNameChanged();
    void answered(bool value);

private:
    void answer(bool value);

    QString m_channelName;
    bool m_answered = false;
};

} // namespace lunor
