#pragma once
// The film browser's state, which its host (the Home browser, the player's film panel)
// drives through the operations below.
//
// A first, small form: every film of the film-list notifier, no detail pane actions
// and no filter row of its own. The full browser builds on it.

#include "model/vod.h"
#include "platform/ui/keys.h"

#include <QObject>

#include <optional>

namespace lunor {

// What the detail pane did with a key, in this order.
enum class VodDetailKeyResult { handled, exitLeft, exitRight, ignored };
// What the filter row did with a key, in this order.
enum class FilterRowKeyResult { handled, exitDown, ignored };

class VodsState : public QObject
{
    Q_OBJECT
    // The chip row is active.
    Q_PROPERTY(bool chipRowActive READ chipRowActive NOTIFY chipRowActiveChanged)
public:
    explicit VodsState(QObject *parent = nullptr);

    // The films shown under the current source filter, category and search text (the
    // whole list here); empty when the notifier holds none.
    VodList visibleVods() const;

    // The detail pane's inner cursor back to its start.
    void enterDetail();
    // Leaves the chip row (and the search field).
    void exitFilterRow();
    // Activates the chip row on the current choice.
    void enterFilterRow();
    VodDetailKeyResult handleDetailKey(const ui::KeyInput &key);
    FilterRowKeyResult handleFilterRowKey(const ui::KeyInput &key);
    // Scroll the detail pane by 30 % of the screen height (landscape only).
    void scrollUp();
    void scrollDown();
    // The browser's own play action for a film chosen by touch.
    void launchVod(const VodModel &film, std::optional<int> resumeAt = std::nullopt);

    bool chipRowActive() const { return m_chipRowActive; }

Q_SIGNALS:
    void chipRowActiveChanged();

private:
    bool m_chipRowActive = false;
};

} // namespace lunor
