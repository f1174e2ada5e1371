#pragma once
// Shared set-up of the film browser tests: a real local store in a throw-away folder, the
// virtual clock, a navigator without a host, and film lists made from short specs.

#include "support/fake_engine.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/vod_provider.h"
#include "screens/films/vods_logic.h"
#include "screens/films/vods_state.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace lunor::test {

// A film: id, name, category text; number, description and url derived unless given.
inline VodModel film(const QString &id, const QString &name, const QString &category = {},
                     const QString &number = {}, const QString &description = {})
{
    return VodModel::fromJson(Json::object({{QStringLiteral("id"), id},
                                            {QStringLiteral("name"), name},
                                            {QStringLiteral("category"), category},
                                            {QStringLiteral("number"), number},
                                            {QStringLiteral("description"), description},
                                            {QStringLiteral("url"), QStringLiteral("https://panel.example/movie/u/p/%1.mp4").arg(id)}}));
}

class FilmsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Controller::instance().resetForTests();
        VodProvider::instance().reset();
        vods::VodCategoryCache::instance().resetForTests();
        navigator.setRouteFactory([](const QString &name) {
            ui::Route::Spec spec;
            spec.name = name;
            spec.transition = ui::Route::Transition::None;
            return new ui::Route(std::move(spec));
        });
        auto &s = VodsState::services();
        s.categories = [this]() -> QCoro::Task<std::vector<VodCategory>> {
            ++categoryLoads;
            if (categoriesFail)
                throw std::runtime_error("offline");
            std::vector<VodCategory> copy = serverCategories; // a returned member would be moved from
            co_return copy;
        };
        s.navigator = [this]() { return &navigator; };
        // The screen under the browser (the first route is never popped).
        ui::Route::Spec base;
        base.screen = QStringLiteral("Home");
        base.transition = ui::Route::Transition::None;
        detach(navigator.push(new ui::Route(std::move(base))), "base");
    }
    void TearDown() override
    {
        browser.reset();
        VodsState::resetServices();
        VodProvider::instance().reset();
        vods::VodCategoryCache::instance().resetForTests();
        Controller::instance().resetForTests();
    }

    void publish(VodVector films)
    {
        list = makeVodList(std::move(films));
        VodProvider::instance().updateListModel(list);
    }
    VodsState &open()
    {
        browser = std::make_unique<VodsState>();
        settle();
        return *browser;
    }
    static void settle() { QCoreApplication::processEvents(); }
    // The names of the visible films.
    QStringList visibleNames()
    {
        QStringList out;
        for (const VodModel &f : *browser->visibleVods())
            out.append(f.name());
        return out;
    }
    // The routes on the navigator above the first, by screen name.
    QStringList pushedScreens() const
    {
        QStringList out;
        for (ui::Route *r : navigator.stack().mid(1))
            out.append(r->screen());
        return out;
    }
    int pushed() const { return navigator.depth() - 1; }
    ui::Route *top() const { return navigator.currentRoute(); }
    static void watched(const QString &id, bool live)
    {
        blockingWait(LocalStorage::addRecentlyWatched(
            RecentlyWatchedItem{id, id, QStringLiteral("https://panel.example/movie/u/p/%1.mp4").arg(id), {}, live}));
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scopedClock{clock};
    ScopedLocalStore store;
    ui::Navigator navigator;
    VodList list;
    std::vector<VodCategory> serverCategories;
    bool categoriesFail = false;
    int categoryLoads = 0;
    std::unique_ptr<VodsState> browser;
};

} // namespace lunor::test
