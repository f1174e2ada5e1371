// "/api/get-vod": the panel's films with finished stream addresses and category names.
//
// Two roads give the same films. The catalogue's reads the panel's answer straight into
// film records, in slices on several workers, with no value tree and no text in
// between (vodRecords). The reply asked for by path builds the adapter's film maps from
// the decoded answer (vod); it is also where the records road falls back to for an
// answer that is not a plain list.

#include "services/sablewave_films.h"

#include "services/sablewave_backend.h"
#include "services/sablewave_logic.h"
#include "utils/json_straight.h"
#include "utils/worker.h"

#include <QThread>

#include <algorithm>
#include <memory>
#include <variant>

namespace lunor {

namespace {

QHash<QString, QString> categoryNamesOf(const Json &categories)
{
    QHash<QString, QString> names;
    for (const Json &category : categories.items()) {
        if (category.isObject())
            names.insert(category.textOf(u"category_id"), category.textOf(u"category_name"));
    }
    return names;
}

Json buildFilms(Json films, Json categories, QByteArray origin, QString user, QString password, QString search)
{
    return sablewave_films::filmMaps(films, categories, {origin, user, password}, search);
}

} // namespace

Json sablewave_films::filmMaps(const Json &films, const Json &categories, const Address &address,
                               const QString &search)
{
    const QByteArray &origin = address.origin;
    const QString &user = address.user;
    const QString &password = address.password;
    const QHash<QString, QString> categoryNames = categoryNamesOf(categories);
    Json list = Json::array();
    for (const Json &film : films.items()) {
        const QString name = film.textOf(u"name");
        if (!search.isEmpty() && !name.contains(search, Qt::CaseSensitive))
            continue;
        const QString id = film.textOf(u"stream_id");
        // An empty extension counts as absent.
        QString extension = film.textOf(u"container_extension");
        if (extension.isEmpty())
            extension = QStringLiteral("mp4");
        list.append(Json::object({
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("url"), sablewave_logic::streamAddress(origin, "movie", user, password, id, extension)},
            {QStringLiteral("number"), film.textOf(u"num")},
            {QStringLiteral("category"), categoryNames.value(film.textOf(u"category_id"))},
            {QStringLiteral("description"), film.textOf(u"plot")},
            {QStringLiteral("logo"), film.textOf(u"stream_icon")},
        }));
    }
    return list;
}

namespace {

// What every slice of the straight read shares.
struct FilmSource
{
    straight::ArrayText films;
    QHash<QString, QString> categoryNames;
    QByteArray addressPrefix; // origin/movie/user/password/ (encoded); empty without an origin
    QString search;
};

// Films per slice read on one worker.
constexpr std::size_t kFilmsPerSlice = 8192;

// The members of a panel film that a film record takes; "the text of" each, the last
// of a repeated key.
struct PanelFilm
{
    QString streamId;
    QString name;
    QString num;
    QString categoryId;
    QString plot;
    QString icon;
    QString extension;
};

std::optional<VodModel> filmRecord(const FilmSource &source, PanelFilm film)
{
    if (!source.search.isEmpty() && !film.name.contains(source.search, Qt::CaseSensitive))
        return std::nullopt;
    // An empty extension counts as absent.
    if (film.extension.isEmpty())
        film.extension = QStringLiteral("mp4");
    QString url;
    if (!source.addressPrefix.isEmpty()) {
        url = QString::fromLatin1(source.addressPrefix + SablewaveBackend::encodePathComponent(film.streamId) + '.'
                                  + SablewaveBackend::encodePathComponent(film.extension));
    }
    return VodModel(VodFields{
        .id = std::move(film.streamId),
        .name = std::move(film.name),
        .url = std::move(url),
        .number = std::move(film.num),
        .category = source.categoryNames.value(film.categoryId),
        .description = std::move(film.plot),
        .logo = std::move(film.icon),
    });
}

// The films of elements [from, to), in the panel's order; nothing when an element is
// not JSON.
std::optional<VodVector> filmSlice(std::shared_ptr<const FilmSource> source, std::size_t from, std::size_t to)
{
    namespace od = straight::od;
    // One parser per thread; one grown by a huge film is dropped afterwards.
    constexpr std::size_t kKeepCapacity = 1024 * 1024;
    thread_local std::unique_ptr<od::parser> parser;
    if (!parser || parser->capacity() > kKeepCapacity)
        parser = std::make_unique<od::parser>();
    VodVector films;
    films.reserve(to - from);
    try {
        for (std::size_t i = from; i < to; ++i) {
            PanelFilm film;
            source->films.read(
                *parser, i,
                [&](od::object &object) {
                    for (auto member : object) {
                        od::field field = straight::take(std::move(member));
                        const std::string_view name = straight::take(field.unescaped_key());
                        od::value value = field.value();
                        constexpr int depth = 2;
                        if (name == "stream_id")
                            film.streamId = straight::textOf(value, depth);
                        else if (name == "name")
                            film.name = straight::textOf(value, depth);
                        else if (name == "num")
                            film.num = straight::textOf(value, depth);
                        else if (name == "category_id")
                            film.categoryId = straight::textOf(value, depth);
                        else if (name == "plot")
                            film.plot = straight::textOf(value, depth);
                        else if (name == "stream_icon")
                            film.icon = straight::textOf(value, depth);
                        else if (name == "container_extension")
                            film.extension = straight::textOf(value, depth);
                        else
                            straight::skip(value, depth);
                    }
                },
                // Anything else is read as a film without members, as the maps road reads it.
                [](const Json &) {});
            if (std::optional<VodModel> record = filmRecord(*source, std::move(film)))
                films.push_back(std::move(*record));
        }
    } catch (const straight::NotJson &) {
        return std::nullopt;
    }
    return films;
}

struct FilmsAnswer
{
    // The answer's elements, ready to be read in slices; or, for an answer that is not a
    // plain non-empty list, its films read the maps' way.
    std::variant<std::shared_ptr<const FilmSource>, VodVector> films;
};

// The films read the maps' way (an answer that is not JSON fails "not_json").
VodVector filmsFromTree(QByteArrayView utf8, const Json &categories, const QByteArray &origin, const QString &user,
                        const QString &password, const QString &search)
{
    std::optional<Json> films = Json::parse(utf8);
    if (!films)
        throw PanelReplyError(QStringLiteral("not_json"));
    if (!films->isArray())
        return {};
    return VodModel::parseList(buildFilms(std::move(*films), categories, origin, user, password, search));
}

FilmsAnswer scanFilms(QByteArray utf8, Json categories, QByteArray origin, QString user, QString password,
                      QString search)
{
    std::optional<straight::ArrayText> films = straight::ArrayText::scan(utf8);
    if (!films)
        return {filmsFromTree(utf8, categories, origin, user, password, search)};
    auto source = std::make_shared<FilmSource>();
    source->films = std::move(*films);
    source->categoryNames = categoryNamesOf(categories);
    if (!origin.isEmpty()) {
        source->addressPrefix = origin + "/movie/" + SablewaveBackend::encodePathComponent(user) + '/'
                                + SablewaveBackend::encodePathComponent(password) + '/';
    }
    source->search = std::move(search);
    return {std::shared_ptr<const FilmSource>(std::move(source))};
}

VodVector joinedSlices(std::vector<VodVector> slices)
{
    std::size_t count = 0;
    for (const VodVector &slice : slices)
        count += slice.size();
    VodVector films;
    films.reserve(count);
    for (VodVector &slice : slices)
        std::move(slice.begin(), slice.end(), std::back_inserter(films));
    return films;
}

// A slice found an element that is not JSON: the whole answer is read the maps' way,
// which says so.
VodVector filmsOfSource(std::shared_ptr<const FilmSource> source, Json categories, QByteArray origin, QString user,
                        QString password)
{
    return filmsFromTree(source->films.text(), categories, origin, user, password, source->search);
}

} // namespace

VodVector sablewave_films::filmRecords(QByteArray utf8, const Json &categories, const Address &address,
                                       const QString &search, std::size_t perSlice)
{
    FilmsAnswer answer = scanFilms(std::move(utf8), categories, address.origin, address.user, address.password, search);
    if (VodVector *read = std::get_if<VodVector>(&answer.films))
        return std::move(*read);
    const std::shared_ptr<const FilmSource> source = std::get<std::shared_ptr<const FilmSource>>(answer.films);
    perSlice = std::max<std::size_t>(1, perSlice);
    std::vector<VodVector> slices;
    for (std::size_t from = 0; from < source->films.size(); from += perSlice) {
        std::optional<VodVector> slice = filmSlice(source, from, std::min(source->films.size(), from + perSlice));
        if (!slice)
            return filmsOfSource(source, categories, address.origin, address.user, address.password);
        slices.push_back(std::move(*slice));
    }
    return joinedSlices(std::move(slices));
}

QCoro::Task<Json> SablewaveBackend::vod(QString user, QString password, ServiceQuery query)
{
    PanelFields fields{{QStringLiteral("action"), QStringLiteral("get_vod_streams")}};
    const QString categoryId = query.value(QStringLiteral("category_id"));
    if (!categoryId.isEmpty())
        fields.append({QStringLiteral("category_id"), categoryId});
    const QUrl filmsAddress = api(user, password, fields);
    Json films = co_await get(filmsAddress);
    const QUrl categoriesAddress = api(user, password, {{QStringLiteral("action"), QStringLiteral("get_vod_categories")}});
    Json categories = co_await get(categoriesAddress);
    if (!films.isArray())
        co_return Json::array();
    if (!categories.isArray())
        categories = Json::array();
    co_return co_await runOnWorker(&buildFilms, std::move(films), std::move(categories),
                                   sablewave_logic::encodedOrigin(), std::move(user), std::move(password),
                                   query.value(QStringLiteral("search")));
}

QCoro::Task<VodList> SablewaveBackend::vodRecords(QString user, QString password, ServiceQuery query)
{
    PanelFields fields{{QStringLiteral("action"), QStringLiteral("get_vod_streams")}};
    const QString categoryId = query.value(QStringLiteral("category_id"));
    if (!categoryId.isEmpty())
        fields.append({QStringLiteral("category_id"), categoryId});
    const QUrl filmsAddress = api(user, password, fields);
    std::optional<QByteArray> films = co_await getUtf8(filmsAddress);
    const QUrl categoriesAddress = api(user, password, {{QStringLiteral("action"), QStringLiteral("get_vod_categories")}});
    Json categories = co_await get(categoriesAddress);
    if (!films)
        co_return makeVodList({});
    if (!categories.isArray())
        categories = Json::array();

    const QByteArray origin = sablewave_logic::encodedOrigin();
    FilmsAnswer answer = co_await runOnWorker(&scanFilms, std::move(*films), categories, origin, user, password,
                                              query.value(QStringLiteral("search")));
    if (VodVector *read = std::get_if<VodVector>(&answer.films))
        co_return makeVodList(std::move(*read));

    // Slices of the records are read on several workers at once, then joined in the
    // panel's order.
    std::shared_ptr<const FilmSource> source = std::get<std::shared_ptr<const FilmSource>>(std::move(answer.films));
    const std::size_t count = source->films.size();
    std::vector<VodVector> slices;
    bool whole = true;
    {
        std::vector<QCoro::Task<std::optional<VodVector>>> reading;
        for (std::size_t from = 0; from < count; from += kFilmsPerSlice)
            reading.push_back(runOnWorker(&filmSlice, source, from, std::min(count, from + kFilmsPerSlice)));
        for (QCoro::Task<std::optional<VodVector>> &slice : reading) {
            std::optional<VodVector> read = co_await slice;
            whole = whole && read.has_value();
            if (read)
                slices.push_back(std::move(*read));
        }
    }
    if (!whole) {
        releaseOnWorker(std::move(slices));
        VodVector read = co_await runOnWorker(&filmsOfSource, std::move(source), std::move(categories), origin,
                                              std::move(user), std::move(password));
        co_return makeVodList(std::move(read));
    }
    // The answer's text is let go of on a worker.
    releaseOnWorker(std::move(source));
    VodVector joined = co_await runOnWorker(&joinedSlices, std::move(slices));
    co_return makeVodList(std::move(joined));
}

} // namespace lunor
