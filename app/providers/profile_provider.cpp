#include "providers/profile_provider.h"

#include "model/record_reading.h"
#include "utils/clock.h"

namespace lunor {

ProfileProvider &ProfileProvider::instance()
{
    // Never destroyed: listeners may still be connected when the run ends.
    static ProfileProvider *const provider = new ProfileProvider;
    return *provider;
}

void ProfileProvider::updateProfile(std::optional<ProfileModel> profile)
{
    m_profile = std::move(profile);
    Q_EMIT changed();
}

void ProfileProvider::reset()
{
    m_profile.reset();
    Q_EMIT changed();
}

bool ProfileProvider::isExpired() const
{
    return isExpiredOn(Clock::instance().wallNow().toLocalTime().date());
}

bool ProfileProvider::isExpiredOn(QDate today) const
{
    if (!m_profile)
        return false;
    const auto parsed = records::parseIsoDateTime(m_profile->expireDate());
    if (!parsed)
        return false;
    // The calendar date the value names: as written when it carries no zone, the UTC
    // date when it does.
    const QDate last = parsed->timeSpec() == Qt::LocalTime ? parsed->date() : parsed->toUTC().date();
    return last < today;
}

} // namespace lunor
