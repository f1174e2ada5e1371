/*
 * Sets the Controller's mode and selection, then hands address and title to the player through a
 * replaceable table of functions. The controller is written before openPlayer runs, on both roads.
 * Only the channel road can wait or end early, and when it ends early it has left the controller,
 * the history and the open count untouched.
 */
#include "widgets/rails/rail_play.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/player/player_route.h"
#include "screens/signin/pin_dialog.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/display_title.h"

#include <QPointer>

namespace lunor::rail_play {

namespace {
Services defaults()
{
    Services s;
    s.promptParentalPin = [](QObject *context, QString name) {
        return pin_dialog::promptParentalPin(context, std::move(name));
    };
    s.openPlayer = [](QString url, QString title) {
        player::openPlayer(ui::Navigator::instance(), url, title);
    };
    return s;
}
} // namespace

Services &services()
{
    static Services s = defaults();
    return s;
}

void resetServices()
{
    // Assigns into the same static object, so references that services() handed out earlier stay
    // valid.
    services() = defaults();
}

QCoro::Task<bool> tuneChannel(QObject *context, ListModelPtr channel, int index)
{
    if (!channel)
        co_return false;
    const QString title = display_title::displayTitle(channel->number(), channel->name());
    if (LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(channel->id())) {
        // The caller may be destroyed while the question is open, and the pointer is then null, so
        // even a right PIN ends in false. `channel` is a parameter by value and outlives the wait.
        QPointer<QObject> alive(context);
        const bool entered = co_await services().promptParentalPin(context, title);
        if (!entered || !alive)
            co_return false;
    }
    Controller &controller = Controller::instance();
    controller.setLiveMode(true);
    controller.setSelectedChannelIndex(index);
    detach(LocalStorage::incrementChannelOpenCount(channel->id()), "channel opens");
    // A named record: g++ 12 mishandles a braced temporary inside the called task.
    RecentlyWatchedItem recent{channel->id(), title, channel->url(), channel->image(), true};
    detach(LocalStorage::addRecentlyWatched(recent), "recently watched");
    services().openPlayer(channel->url(), title);
    co_return true;
}

void playFilm(const VodModel &film)
{
    Controller &controller = Controller::instance();
    controller.setLiveMode(false);
    controller.setSelectedVodIndex(Controller::kNone);
    services().openPlayer(film.url(), display_title::displayTitle(film.number(), film.name()));
}

} // namespace lunor::rail_play
