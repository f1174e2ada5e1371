#pragma once
// The live channels view's state: what the view publishes into the shared navigation
// state (how many rows it shows, which guide entry is on air).
//
// A first, small form: the channel list with the selection the Home browser moves.
// The full screen (programme column, preview, portrait taps) builds on it.

#include <QObject>

namespace lunor {

class ChannelsState : public QObject
{
    Q_OBJECT
public:
    explicit ChannelsState(QObject *parent = nullptr);

    // The view's height in rows: published as Controller.visibleChannelRows.
    Q_INVOKABLE void setVisibleRows(int rows);
};

} // namespace lunor
