#include "widgets/sw_pickers.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/signin/signin_dialogs.h"
#include "services/sablewave_backend.h"
#include "utils/log.h"

#include <QPointer>
#include <QVariantMap>

namespace lunor::sw_pickers {

namespace {

Services defaultServices()
{
    Services s;
    s.liveCategories = []() { return SablewaveBackend::liveCategories(); };
    s.navigator = [] { return &ui::Navigator::instance(); };
    return s;
}

// The categories, or none when their load fails.
QCoro::Task<QList<SwCategory>> loadCategories()
{
    QList<SwCategory> categories;
    try {
        categories = co_await services().liveCategories();
    } catch (...) {
        categories.clear();
    }
    co_return categories;
}

} // namespace

Services &services()
{
    static Services s = defaultServices();
    return s;
}

void resetServices()
{
    services() = defaultServices();
}

QList<CategoryEntry> liveCategoryEntries(const QList<SwCategory> &categories)
{
    QList<CategoryEntry> entries{{std::nullopt, QStringLiteral("All channels")},
                                 {QString(QLatin1String("")), QStringLiteral("Favourites")}};
    if (categories.size() >= 2) {
        for (const SwCategory &c : categories)
            entries.append({c.id, c.name});
    }
    return entries;
}

QVariantList dialogEntries(const QList<CategoryEntry> &entries, const std::optional<QString> &current)
{
    QVariantList out;
    out.reserve(entries.size());
    for (const CategoryEntry &e : entries)
        out.append(QVariantMap{{QStringLiteral("label"), e.label}, {QStringLiteral("current"), e.id == current}});
    return out;
}

QCoro::Task<bool> showLiveCategoryPicker(QObject *context)
{
    const QPointer<QObject> guard(context);
    const bool watched = context != nullptr;
    const QList<SwCategory> categories = co_await loadCategories();
    if (watched && guard.isNull())
        co_return false;
    ui::Navigator *navigator = services().navigator();
    if (!navigator)
        co_return false;

    const std::optional<QString> current = Controller::instance().selectedLiveCategoryId();
    const QList<CategoryEntry> entries = liveCategoryEntries(categories);
    ui::Route *route = signin_dialogs::makePopupRoute(
        kLiveCategorySource, {{QStringLiteral("entries"), dialogEntries(entries, current)}},
        QStringLiteral("LiveCategoryPicker"));
    const QVariant answer = co_await navigator->push(route);
    bool ok = false;
    const int picked = answer.isValid() ? answer.toInt(&ok) : -1;
    if (ok && picked >= 0 && picked < entries.size())
        Controller::instance().setSelectedLiveCategoryId(entries.at(picked).id);
    co_return Controller::instance().selectedLiveCategoryId() != current;
}

} // namespace lunor::sw_pickers
