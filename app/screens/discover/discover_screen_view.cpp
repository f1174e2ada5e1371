// DiscoverScreenState, the screen as shown: greeting, hero carousel, sections, empty
// state, layout, colour keys and the roads out of the screen.

#include "screens/discover/discover_state.h"

#include "focusNodes/controller.h"
#include "platform/ui/directional_focus.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "services/local_storage.h"
#include "theme/responsive.h"
#include "utils/async.h"
#include "utils/display_title.h"
#include "widgets/nav_tiles.h"

#include <QEasingCurve>
#include <QPointer>
#include <QQuickWindow>

#include <cmath>

namespace lunor {

namespace {
std::chrono::milliseconds g_rotationPeriod = DiscoverScreenState::kRotationPeriod;
} // namespace

void DiscoverScreenState::setRotationPeriodForTests(std::chrono::milliseconds period)
{
    g_rotationPeriod = period;
}

namespace {

struct GenreTile
{
    const char *label;
    const char *subtitle;
    const char *letter;
    const char *icon;
    const char *key;
    QRgb from;
    QRgb to;
};

constexpr GenreTile kGenreTiles[] = {
    {"Sports", "Live games", "S", "sports_soccer", "sports", 0xFF2FA8E0, 0xFF0D4F73},
    {"Movies", "Cinema hall", "M", "theater_comedy", "movies", 0xFFFF8A65, 0xFF8A2E14},
    {"News", "Global feed", "N", "public", "news", 0xFFFF3B5C, 0xFF7A0F24},
    {"Kids", "Family zone", "K", "child_care", "kids", 0xFFFFD54F, 0xFF8A6A00},
    {"Music", "Turn it up", "M", "music_note", "music", 0xFFCE93D8, 0xFF5E2A6B},
    {"Docs", "Deep dive", "D", "explore", "documentary", 0xFF4DB6AC, 0xFF1B5E57},
};

const QString kKey = QStringLiteral("key");
const QString kKind = QStringLiteral("kind");
const QString kKicker = QStringLiteral("kicker");
const QString kTitle = QStringLiteral("title");
const QString kSeeAll = QStringLiteral("seeAll");
const QString kCards = QStringLiteral("cards");

} // namespace

QString DiscoverScreenState::greetingFor(int hour)
{
    if (hour < 5)
        return QStringLiteral("Late Show");
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour < 18)
        return QStringLiteral("Afternoon viewing");
    return QStringLiteral("Tonight on Lunor");
}

QString DiscoverScreenState::greeting() const
{
    return greetingFor(Clock::instance().wallNow().toLocalTime().time().hour());
}

QColor DiscoverScreenState::catColor(const QString &channelName)
{
    const QString genre = LocalStorage::getChannelCategory(channelName);
    static const QHash<QString, QRgb> colours{
        {QStringLiteral("sports"), 0xFF2FA8E0}, {QStringLiteral("news"), 0xFFFF3B5C},
        {QStringLiteral("kids"), 0xFFFFD54F},   {QStringLiteral("music"), 0xFFCE93D8},
        {QStringLiteral("movies"), 0xFFFF8A65}, {QStringLiteral("documentary"), 0xFF4DB6AC},
    };
    return QColor::fromRgba(colours.value(genre, 0xFF76B74F));
}

std::pair<double, double> DiscoverScreenState::entryInterval(int index)
{
    const double i = std::max(index, 0);
    return {std::min(0.05 * i, 0.8), std::min(0.05 * i + 0.5, 1.0)};
}

qreal DiscoverScreenState::entryProgress(int index, qreal t)
{
    const auto [begin, end] = entryInterval(index);
    const double local = std::clamp((t - begin) / (end - begin), 0.0, 1.0);
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(local);
}

QString DiscoverScreenState::percentText(double progress)
{
    return QString::number(std::lround(progress * 100)) + QLatin1Char('%');
}

bool DiscoverScreenState::railLayout() const
{
    return Responsive::instance().wide();
}

// --- Hero ---------------------------------------------------------------------------------

void DiscoverScreenState::attachTo(ui::Route *route)
{
    m_route = route;
}

int DiscoverScreenState::addTarget(PlayTarget target)
{
    std::vector<PlayTarget> &into = m_buildingHero ? m_heroTargets : m_targets;
    into.push_back(std::move(target));
    return int(into.size()) - 1 + (m_buildingHero ? kHeroRefBase : 0);
}

QVariantList DiscoverScreenState::heroPages()
{
    const auto derived = derivedRails();
    const discover::ChannelPick spotlight = resolveSpotlight(derived->seeds);
    QVariantList pages;
    m_heroTargets.clear();
    m_buildingHero = true;
    for (const ListModelPtr &channel : *spotlight) {
        QVariantMap page = channelCard(channel);
        page[QStringLiteral("name")] = channel->name().toUpper();
        pages.append(page);
    }
    m_buildingHero = false;
    m_heroCount = int(pages.size());
    // The rotation starts after the frame once there is more than one page; a timer,
    // once started, runs until dispose.
    if (m_heroCount > 1 && !m_rotation.isActive()) {
        QPointer<DiscoverScreenState> self(this);
        detach(afterFrame([self] {
                   if (self && self->m_mounted && self->m_heroCount > 1 && !self->m_rotation.isActive())
                       self->m_rotation.startPeriodic(g_rotationPeriod, [self] {
                           if (self)
                               self->rotationTick();
                       });
               }),
               "hero rotation");
    }
    return pages;
}

QCoro::Task<> DiscoverScreenState::afterFrame(std::function<void()> fn)
{
    co_await services().endOfFrame();
    fn();
}

void DiscoverScreenState::setHeroIndex(int index)
{
    if (index == m_heroIndex)
        return;
    m_heroIndex = index;
    Q_EMIT heroIndexChanged();
}

void DiscoverScreenState::setHeroAttached(bool attached)
{
    if (attached == m_heroAttached)
        return;
    m_heroAttached = attached;
    Q_EMIT heroIndexChanged();
}

void DiscoverScreenState::rotationTick()
{
    if (!m_mounted || (m_route && !m_route->isCurrent()) || m_heroCount <= 1)
        return;
    setHeroIndex((m_heroIndex + 1) % m_heroCount);
    Q_EMIT heroAnimate(m_heroIndex, kRotationAnimationMs, false);
}

bool DiscoverScreenState::stepHero(int step)
{
    const int target = m_heroIndex + step;
    if (target < 0 || target >= m_heroCount || !m_heroAttached)
        return false;
    setHeroIndex(target);
    Q_EMIT heroAnimate(target, kStepAnimationMs, true);
    return true;
}

bool DiscoverScreenState::heroKeyInput(const ui::KeyInput &key, bool watchNow)
{
    if (key.isUp())
        return false;
    if (watchNow && key.key == ui::LogicalKey::Left)
        return stepHero(-1);
    if (!watchNow && key.key == ui::LogicalKey::Right)
        return stepHero(+1);
    return false;
}

bool DiscoverScreenState::heroKey(QObject *event, bool pressed, bool watchNow)
{
    const auto key = ui::normaliseQuickKey(event, pressed);
    return key && heroKeyInput(*key, watchNow);
}

// The content's arrow keys (the name is the first rule's): an arrow that nothing inside
// the content (`scope`) consumed, always consumed when the focus is inside it:
// - Up and Down move to the nearest control of the content that way (never into the
//   navigation rail); a move that would land in `hero` from outside it, or pass over
//   it, lands on `play` (the current page's WATCH NOW) instead. Down with nothing below
//   in the content moves into `below` (the bottom bar, when it is shown), to its control
//   nearest that way.
// - Left and Right move only to a control that shares the focused one's height (in
//   the content or the navigation rail); with none, the focus stays.
bool DiscoverScreenState::heroGate(QObject *event, QQuickItem *scope, QQuickItem *hero, QQuickItem *play,
                                   QQuickItem *below)
{
    const auto key = ui::normaliseQuickKey(event, true);
    if (!key || key->isUp() || !key->isArrow() || !key->noModifiers() || !scope || !hero || !play || !scope->window())
        return false;
    auto inside = [](const QQuickItem *item, const QQuickItem *outer) {
        for (const QQuickItem *p = item; p; p = p->parentItem()) {
            if (p == outer)
                return true;
        }
        return false;
    };
    auto sceneRect = [](const QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    QQuickItem *focused = scope->window()->activeFocusItem();
    if (!focused || !inside(focused, scope))
        return false;
    const bool across = key->key == ui::LogicalKey::Left || key->key == ui::LogicalKey::Right;
    // Across, the navigation rail beside the content counts too (the route's frame).
    QQuickItem *area = scope;
    if (across) {
        for (QQuickItem *p = scope->parentItem(); p; p = p->parentItem()) {
            if (p->inherits("lunor::ui::RouteFrameItem")) {
                area = p;
                break;
            }
        }
    }
    const QList<QQuickItem *> items = ui::focusableItems(area);
    QQuickItem *current = focused;
    while (current && current != scope && !items.contains(current))
        current = current->parentItem();
    if (!current || current == scope)
        return false;
    QList<QRectF> rects;
    rects.reserve(items.size());
    for (QQuickItem *item : items)
        rects.append(item == current ? QRectF() : sceneRect(item));
    const QRectF from = sceneRect(current);
    ui::Direction direction = ui::Direction::Up;
    switch (key->key) {
    case ui::LogicalKey::Down: direction = ui::Direction::Down; break;
    case ui::LogicalKey::Left: direction = ui::Direction::Left; break;
    case ui::LogicalKey::Right: direction = ui::Direction::Right; break;
    default: break;
    }
    const int i = ui::pickInDirection(from, direction, rects);
    if (i < 0 && direction == ui::Direction::Down && below && below->isVisible()) {
        const QList<QQuickItem *> bar = ui::focusableItems(below);
        QList<QRectF> barRects;
        barRects.reserve(bar.size());
        for (QQuickItem *item : bar)
            barRects.append(sceneRect(item));
        if (const int j = ui::pickInDirection(from, direction, barRects); j >= 0)
            bar.at(j)->forceActiveFocus(Qt::OtherFocusReason);
        return true;
    }
    if (i < 0)
        return true; // nothing that way: the focus stays
    const QRectF to = rects.at(i);
    if (across) {
        // Only what shares the row's height: never a jump to another row.
        if (to.bottom() <= from.top() || to.top() >= from.bottom())
            return true;
        items.at(i)->forceActiveFocus(Qt::OtherFocusReason);
        return true;
    }
    const bool down = direction == ui::Direction::Down;
    const QRectF band = sceneRect(hero);
    const bool lands = !inside(current, hero) && inside(items.at(i), hero);
    const bool passes = down ? from.bottom() <= band.top() + 0.5 && to.top() >= band.bottom() - 0.5
                             : from.top() >= band.bottom() - 0.5 && to.bottom() <= band.top() + 0.5;
    QQuickItem *target = lands || passes ? play : items.at(i);
    target->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

namespace {

// Whether the middle of `item` is drawn: inside the window and inside every item around
// it that clips (the scrolled list, a rail's row).
bool onScreen(const QQuickItem *item)
{
    const QQuickWindow *window = item->window();
    if (!window || !item->isVisible())
        return false;
    QRectF shown(QPointF(0, 0), QSizeF(window->size()));
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip())
            shown &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
    }
    return shown.contains(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

} // namespace

QQuickItem *DiscoverScreenState::railLeftTarget(QQuickItem *last, QQuickItem *content) const
{
    if (!content || !content->window())
        return nullptr;
    const QList<QQuickItem *> items = ui::focusableItems(content);
    if (last && items.contains(last) && onScreen(last))
        return last;
    QList<QQuickItem *> shown;
    QList<QRectF> rects;
    for (QQuickItem *item : items) {
        if (onScreen(item)) {
            shown.append(item);
            rects.append(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
        }
    }
    if (shown.isEmpty())
        return nullptr;
    // From the rail entry that has the focus (the rail lies right of the content, so
    // every control of the content lies to its left).
    QRectF from = content->mapRectToScene(QRectF(content->width(), 0, 0, content->height()));
    if (const QQuickItem *focused = content->window()->activeFocusItem())
        from = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
    const int i = ui::pickInDirection(from, ui::Direction::Left, rects);
    return shown.at(i >= 0 ? i : 0);
}

// --- Sections ------------------------------------------------------------------------------

QVariantMap DiscoverScreenState::channelCard(const ListModelPtr &channel)
{
    const QString title = display_title::displayTitle(channel->number(), channel->name());
    const int ref = addTarget({channel->id(), channel->image(), true, title, channel->url()});
    const std::optional<EPG> program = currentProgram(*channel);
    const std::optional<double> share = program ? progress(*channel) : std::nullopt;
    return {
        {QStringLiteral("ref"), ref},
        {QStringLiteral("name"), channel->name()},
        {QStringLiteral("chip"), QStringLiteral("CH ") + channel->number()},
        {QStringLiteral("image"), channel->image()},
        {QStringLiteral("program"), program ? program->title() : QString()},
        {QStringLiteral("onAir"), program.has_value()},
        {QStringLiteral("progress"), share ? *share : -1.0},
        {QStringLiteral("percent"), share ? percentText(*share) : QString()},
        {QStringLiteral("accent"), catColor(channel->name())},
    };
}

QVariantMap DiscoverScreenState::filmCard(const VodModel &film)
{
    const int ref = addTarget({film.id(), film.logo(), false, display_title::displayTitle(film.number(), film.name()),
                               film.url()});
    return {
        {QStringLiteral("ref"), ref},
        {QStringLiteral("name"), film.name()},
        {QStringLiteral("chip"), QStringLiteral("#") + film.number()},
        {QStringLiteral("image"), film.logo()},
        {QStringLiteral("category"), film.category().toUpper()},
    };
}

QVariantList DiscoverScreenState::sections()
{
    // Refs of cards handed out before stay valid until the next read.
    m_targets.clear();
    const auto derived = derivedRails();
    auto rail = [&](const char *key, const QString &kind, const QString &kicker, const QString &title,
                    const QString &seeAll, QVariantList cards) {
        return QVariantMap{{kKey, QString::fromLatin1(key)}, {kKind, kind}, {kKicker, kicker}, {kTitle, title},
                           {kSeeAll, seeAll}, {kCards, cards}};
    };
    auto placed = [&](const char *kind) {
        return QVariantMap{{kKey, QString::fromLatin1(kind)}, {kKind, QString::fromLatin1(kind)}};
    };
    auto films = [&](const VodVector &list) {
        QVariantList cards;
        for (const VodModel &f : list)
            cards.append(filmCard(f));
        return cards;
    };
    auto channels = [&](const ChannelVector &list, size_t max) {
        QVariantList cards;
        for (size_t i = 0; i < list.size() && i < max; ++i)
            cards.append(channelCard(list[i]));
        return cards;
    };

    QVariantList out;
    out.append(placed("top"));
    out.append(placed("tonight"));
    out.append(placed("continue"));
    if (!m_popularLive->empty())
        out.append(rail("popular", QStringLiteral("live"), QStringLiteral("POPULAR NOW"), QStringLiteral("What everyone's watching"),
                        QStringLiteral("live"), channels(*m_popularLive, m_popularLive->size())));
    out.append(placed("series"));
    if (!m_mostWatched->empty())
        out.append(rail("trending", QStringLiteral("film"), QStringLiteral("TRENDING"), QStringLiteral("Most watched on VOD"),
                        QStringLiteral("films"), films(*m_mostWatched)));
    if (derived->channels && !derived->channels->empty()) {
        out.append(QVariantMap{{kKey, QStringLiteral("genres")}, {kKind, QStringLiteral("genres")}, {kKicker, QStringLiteral("EXPLORE")},
                               {kTitle, QStringLiteral("Browse by Genre")}});
        if (m_selectedGenre) {
            const auto it = derived->genres.find(*m_selectedGenre);
            static const ChannelVector kNone;
            const ChannelVector &genre = it != derived->genres.end() ? it->second : kNone;
            QVariantMap section = rail("genreRail", QStringLiteral("genreRail"), m_selectedGenre->toUpper(),
                                       genre.empty() ? QStringLiteral("No channels in this category yet")
                                                     : QStringLiteral("%1 channels").arg(genre.size()),
                                       genre.empty() ? QString() : QStringLiteral("genre"),
                                       channels(genre, kGenreRailMax));
            if (genre.empty())
                section[QStringLiteral("hint")] = QStringLiteral(
                    "Open a channel, then long-press to tag it with a category so it shows up here.");
            out.append(section);
        }
    }
    if (!derived->keepWatching.empty()) {
        QVariantList cards;
        for (const discover::ContinueItem &item : derived->keepWatching) {
            QVariantMap card;
            if (item.live) {
                card = channelCard(item.channel);
                card[QStringLiteral("subtitle")] = item.programme ? item.programme->title() : QStringLiteral("Live stream");
                card[QStringLiteral("progress")] = item.progress ? *item.progress : -1.0;
                card[QStringLiteral("accent")] = QColor::fromRgba(0xFF9FE36E);
                card[QStringLiteral("badge")] = QStringLiteral("LIVE");
                card[QStringLiteral("action")] = QStringLiteral("TUNE IN");
            } else {
                card = filmCard(*item.film);
                card[QStringLiteral("subtitle")] =
                    item.film->category().isEmpty() ? QStringLiteral("On demand") : item.film->category();
                card[QStringLiteral("progress")] = -1.0;
                card[QStringLiteral("accent")] = QColor::fromRgba(0xFFFF8A65);
                card[QStringLiteral("badge")] = QStringLiteral("VOD");
                card[QStringLiteral("action")] = QStringLiteral("RESUME");
            }
            card[QStringLiteral("live")] = item.live;
            cards.append(card);
        }
        out.append(rail("keep", QStringLiteral("keep"), QStringLiteral("KEEP WATCHING"), QStringLiteral("Jump back in"),
                        QStringLiteral("recent"), cards));
    }
    if (!m_newFilms->empty())
        out.append(rail("new", QStringLiteral("film"), QStringLiteral("NEW ON VOD"), QStringLiteral("New Arrivals"),
                        QStringLiteral("films"), films(*m_newFilms)));
    else if (!derived->fresh.empty())
        out.append(rail("new", QStringLiteral("film"), QStringLiteral("NEW ON VOD"), QStringLiteral("Fresh Releases"),
                        QStringLiteral("films"), films(derived->fresh)));
    if (!m_recommended->empty())
        out.append(rail("recommended", QStringLiteral("film"), QStringLiteral("RECOMMENDED"), QStringLiteral("Hand-picked for you"),
                        QStringLiteral("films"), films(*m_recommended)));
    if (!derived->cinema.empty())
        out.append(rail("cinema", QStringLiteral("film"), QStringLiteral("CINEMA"), QStringLiteral("Movies & Shows"),
                        QStringLiteral("films"), films(derived->cinema)));
    return out;
}

void DiscoverScreenState::refreshView()
{
    if (!m_viewAttached || !m_mounted)
        return;
    QVariantList hero = heroPages();
    if (hero != m_shownHero) {
        // New pages keep the page the viewer was on (the pager starts over at 0).
        const int keep = m_heroIndex;
        m_shownHero = std::move(hero);
        Q_EMIT heroPagesChanged();
        if (keep > 0 && keep < m_heroCount && m_heroIndex != keep) {
            setHeroIndex(keep);
            Q_EMIT heroAnimate(keep, 0, false);
        }
    }
    m_sectionModel.update(sections());
}

QString DiscoverScreenState::emptyKind() const
{
    const ListProvider &channels = ListProvider::instance();
    const VodProvider &films = VodProvider::instance();
    if (channels.count() > 0 || films.count() > 0)
        return {};
    if (channels.hasError() || films.hasError())
        return QStringLiteral("error");
    if (channels.isLoaded() && films.isLoaded())
        return QStringLiteral("empty");
    return QStringLiteral("loading");
}

void DiscoverScreenState::selectCategory(const QString &key)
{
    if (m_selectedGenre == key)
        m_selectedGenre.reset();
    else
        m_selectedGenre = key;
    Q_EMIT viewChanged();
    if (m_selectedGenre) {
        QPointer<DiscoverScreenState> self(this);
        detach(afterFrame([self] {
                   if (self && self->m_mounted)
                       Q_EMIT self->genreRailWanted();
               }),
               "genre rail");
    }
}

QVariantList DiscoverScreenState::genreTiles()
{
    QVariantList out;
    for (const GenreTile &t : kGenreTiles)
        out.append(QVariantMap{{QStringLiteral("label"), QString::fromLatin1(t.label)},
                               {QStringLiteral("subtitle"), QString::fromLatin1(t.subtitle)},
                               {QStringLiteral("letter"), QString::fromLatin1(t.letter)},
                               {QStringLiteral("icon"), QString::fromLatin1(t.icon)},
                               {QStringLiteral("key"), QString::fromLatin1(t.key)},
                               {QStringLiteral("from"), QColor::fromRgba(t.from)},
                               {QStringLiteral("to"), QColor::fromRgba(t.to)}});
    return out;
}

QVariantList DiscoverScreenState::navItems()
{
    struct Entry
    {
        const char *name;
        NavEntry entry;
    };
    static constexpr Entry kEntries[] = {
        {"home", NavEntry::Home},   {"live", NavEntry::TvLive}, {"vod", NavEntry::Vod},
        {"series", NavEntry::Series}, {"guide", NavEntry::Guide}, {"more", NavEntry::More},
        {"profile", NavEntry::Profile}, {"logout", NavEntry::Logout},
    };
    QVariantList out;
    for (const Entry &e : kEntries) {
        QVariantMap item = navItem(e.entry, e.entry == NavEntry::Home).toVariant();
        item.insert(QStringLiteral("entry"), QString::fromLatin1(e.name));
        item.insert(QStringLiteral("footer"), e.entry == NavEntry::Profile || e.entry == NavEntry::Logout);
        out.append(item);
    }
    return out;
}

// --- Keys and roads ----------------------------------------------------------------------

bool DiscoverScreenState::onSectionKey(const ui::KeyInput &key)
{
    if (!railLayout() || !key.isDown())
        return false;
    switch (key.key) {
    case ui::LogicalKey::Red:
        openBrowseMode(true);
        return true;
    case ui::LogicalKey::Green:
        openBrowseMode(false);
        return true;
    case ui::LogicalKey::Yellow:
        services().pushNamed(QStringLiteral("/series"));
        return true;
    case ui::LogicalKey::Blue:
    case ui::LogicalKey::Guide:
        services().pushNamed(QStringLiteral("/epg"));
        return true;
    default:
        return false;
    }
}

bool DiscoverScreenState::colourKey(QObject *event, bool pressed)
{
    const auto key = ui::normaliseQuickKey(event, pressed);
    return key && onSectionKey(*key);
}

void DiscoverScreenState::openBrowseMode(bool live, const QString &category)
{
    Controller &c = Controller::instance();
    c.setSkipNextAutoStart(true);
    c.setLiveMode(live);
    c.setPendingVodCategory(category.isEmpty() ? std::nullopt : std::optional<QString>(category));
    services().pushNamed(QStringLiteral("/home"));
}

void DiscoverScreenState::seeAll(const QString &what)
{
    if (what == QLatin1String("live"))
        openBrowseMode(true);
    else if (what == QLatin1String("films"))
        openBrowseMode(false);
    else if (what == QLatin1String("recent"))
        services().pushNamed(QStringLiteral("/recently-watched"));
    else if (what == QLatin1String("genre"))
        openBrowseMode(true, selectedGenreValue());
}

void DiscoverScreenState::navigate(const QString &entry)
{
    if (entry == QLatin1String("live"))
        openBrowseMode(true);
    else if (entry == QLatin1String("vod"))
        openBrowseMode(false);
    else if (entry == QLatin1String("series"))
        services().pushNamed(QStringLiteral("/series"));
    else if (entry == QLatin1String("guide"))
        services().pushNamed(QStringLiteral("/epg"));
    else if (entry == QLatin1String("search"))
        services().pushNamed(QStringLiteral("/search"));
    else if (entry == QLatin1String("profile"))
        services().pushNamed(QStringLiteral("/subscription"));
    else if (entry == QLatin1String("logout"))
        detach(signOut(), "discover sign out");
    else if (entry == QLatin1String("more")) {
        QPointer<DiscoverScreenState> self(this);
        services().showMore(
            this, [self] { if (self) detach(self->signOut(), "discover sign out"); },
            [] { services().pushNamed(QStringLiteral("/subscription")); },
            [](QString name) { services().pushNamed(name); });
    }
}

QCoro::Task<> DiscoverScreenState::signOut()
{
    QPointer<DiscoverScreenState> self(this);
    co_await services().logout();
    if (!self || !self->m_mounted)
        co_return;
    // Sign-in with nothing below it: Back never returns to a signed-out screen.
    services().resetTo(QStringLiteral("/login"));
}

void DiscoverScreenState::activate(int ref)
{
    const std::vector<PlayTarget> &from = ref >= kHeroRefBase ? m_heroTargets : m_targets;
    const int i = ref >= kHeroRefBase ? ref - kHeroRefBase : ref;
    if (i < 0 || i >= int(from.size()))
        return;
    detach(play(from[size_t(i)]), "discover play");
}

QCoro::Task<bool> DiscoverScreenState::play(PlayTarget target)
{
    if (target.live && LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(target.id)) {
        QPointer<DiscoverScreenState> self(this);
        const bool entered = co_await services().promptParentalPin(this, target.title);
        if (!entered || !self || !self->m_mounted)
            co_return false;
    }
    Controller::instance().setLiveMode(target.live);
    if (target.live)
        detach(LocalStorage::incrementChannelOpenCount(target.id), "channel opens");
    RecentlyWatchedItem recent{target.id, target.title, target.url, target.image, target.live};
    detach(LocalStorage::addRecentlyWatched(recent), "recently watched");
    services().openPlayer(target.url, target.title);
    co_return true;
}

} // namespace lunor
