/*
 * Binds the previews' default services to the mpv engine, the catalogue repository and the profile
 * provider, each by a single forwarding call.
 */
#include "widgets/preview_services.h"

#include "providers/profile_provider.h"
#include "services/catalog_repository.h"
#include "widgets/video/mpv_engine.h"

namespace lunor::preview_services {

std::shared_ptr<MediaEngine> createEngine()
{
    return makeEngine<MpvEngine>();
}

QCoro::Task<> refreshProfile()
{
    co_await CatalogRepository::refreshProfile(kProfileRefreshGap);
}

bool profileExpired()
{
    return ProfileProvider::instance().isExpired();
}

} // namespace lunor::preview_services
