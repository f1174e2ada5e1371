// "/api/get-vod": the panel's films with finished stream addresses and category names.

#include "services/sablewave_backend.h"
#include "services/sablewave_logic.h"
#include "utils/worker.h"

namespace lunor {

namespace {

Json buildFilms(Json films, Json categories, QByteArray origin, QString user, QString password, QString search)
{
    QHash<QString, QString> categoryNames;
    for (const Json &category : categories.items()) {
        if (category.isObject())
            categoryNames.insert(category.textOf(u"category_id"), category.textOf(u"category_name"));
    }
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

} // namespace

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

} // namespace lunor
