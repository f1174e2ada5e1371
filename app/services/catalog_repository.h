#pragma once
// CatalogRepository: where screens get the channel playlist, the film list, the
// subscriber profile, the Discover rails and the film categories.
//
// A static facade. It posts the named operations of the service interface with the
// stored session token, takes the channel and film list operations' records as they
// are (no text in between), publishes through
// ListProvider, VodProvider and ProfileProvider, shares one pending result per
// resource among concurrent callers, and invalidates everything at sign-out through a
// generation counter (`epoch`): a fetch publishes only in the sign-in period it
// started in, and otherwise fails with "reset".
//
// It also keeps the playlist fresh while the application runs: a resume refreshes a
// playlist older than 5 minutes, a 300 s tick one older than 30 minutes, and a
// connectivity return re-fetches the lists that failed.

#include "model/home_section.h"
#include "model/list.h"
#include "model/profile.h"
#include "model/vod.h"
#include "services/api_service.h"
#include "utils/json.h"

#include <QCoroTask>

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace lunor {

// What a fetch needs from the outside: the service interface and the stored token.
// The application uses ApiService and LocalStorage; unit tests put in fakes.
// A backend with `postRaw` and without `postChannels` (`postFilms`) hands the channel
// (film) list over as text, read as the reply of the list operation by path is read.
struct CatalogBackend {
    std::function<QCoro::Task<Json>(QString path, Json body, ServiceQuery query)> post;
    std::function<QCoro::Task<QString>(QString path, Json body)> postRaw;
    std::function<std::optional<QString>()> token;
    std::function<QCoro::Task<ChannelList>(QString path, Json body)> postChannels;
    std::function<QCoro::Task<VodList>(QString path, Json body)> postFilms;
};

class CatalogRepository
{
public:
    CatalogRepository() = delete;

    static constexpr std::chrono::seconds kResumeStaleGap{300};
    static constexpr std::chrono::seconds kTickStaleGap{1800};
    static constexpr std::chrono::seconds kTickPeriod{300};
    static constexpr std::chrono::seconds kDefaultProfileGap{60};
    static constexpr std::chrono::minutes kSectionFreshFor{15};
    static constexpr std::chrono::hours kImageRecheckGap{6};

    // The stored session token; none when absent or empty.
    static std::optional<QString> token();

    // The channel playlist, sorted by channel number. Published through ListProvider.
    static QCoro::Task<ChannelList> playlist(bool force = false, bool background = false);
    // The film list. Published through VodProvider.
    static QCoro::Task<VodList> vods(bool force = false);
    // The subscriber profile; none without a token. Failures propagate.
    static QCoro::Task<std::optional<ProfileModel>> profile(bool force = false);
    // The profile, asked again at most once per `minGap` (counted from the start of
    // the last attempt); the held profile on any failure. Never fails.
    static QCoro::Task<std::optional<ProfileModel>>
    refreshProfile(std::chrono::milliseconds minGap = kDefaultProfileGap);
    // One Discover rail, fresh for 15 minutes.
    static QCoro::Task<std::vector<HomeSectionItem>> homeSection(HomeSectionType type, bool force = false);
    // A rail's items as records already held: channels (ListModelPtr) for
    // popularLive, films (VodModel) for the others; ids without a record and records
    // of the other kind are dropped; rail order.
    template <class Record>
    static QCoro::Task<std::vector<Record>> ownedSection(HomeSectionType type);
    // Film categories, kept until sign-out.
    static QCoro::Task<std::vector<VodCategory>> categories();

    // The sign-out reset: forgets caches and running fetches (they end with "reset")
    // and the profile. The channel and film notifiers are reset by the logout clean-up.
    static void reset();
    // The sign-in period: grows with every reset. A screen that wrote into published
    // records compares it before it republishes them.
    static quint64 epoch();
    // Installs the resume listener and the 300 s check, once; later calls do nothing.
    static void watchAppLifecycle();

    // --- Worker routines (plain data in and out) ---------------------------------------
    // The playlist body's channels, sorted; or the error the body stands for.
    static std::variant<ChannelVector, ApiException> parsePlaylistBody(const QString &text);
    static std::variant<VodVector, ApiException> parseVodBody(const QString &text);
    // Stable: two numbered channels by number, numbered before unnumbered, otherwise
    // the order of the answer. Numbers are trimmed decimal integers.
    static void sortByChannelNumber(ChannelVector &channels);
    // One line per channel: id|name|number|url|image.
    static QString channelsSignature(const ChannelVector &channels);

    // --- Internal steps, public for the tests ---------------------------------------------
    // The lifecycle listener's callback: `state` is the application's new state.
    static void applicationStateChanged(Qt::ApplicationState state);
    static void refreshPlaylistIfStale(std::chrono::milliseconds gap);
    static void recheckImagesIfStale();

#ifdef LUNOR_TESTING
    // Replaces what fetches talk to; an empty backend goes back to the real one.
    static void setBackendForTests(CatalogBackend backend);
    // Back to the start of a run: no caches, no listeners, no timer.
    static void resetForTests();
#endif
};

} // namespace lunor
