#pragma once
// The subscriber profile shared by every screen, with the expiry test.

#include "model/profile.h"

#include <QDate>
#include <QObject>

#include <optional>

namespace lunor {

class ProfileProvider final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY changed)
    // The profile's last day as the adapter wrote it; empty without a profile.
    Q_PROPERTY(QString expireDate READ expireDate NOTIFY changed)
    Q_PROPERTY(bool isExpired READ isExpired NOTIFY changed)

public:
    // The one instance, created on first use and kept for the whole run.
    static ProfileProvider &instance();

    const std::optional<ProfileModel> &profile() const { return m_profile; }
    bool hasProfile() const { return m_profile.has_value(); }
    QString expireDate() const { return m_profile ? m_profile->expireDate() : QString(); }

    // Holds `profile` (nothing allowed: then no profile is held), notifies.
    void updateProfile(std::optional<ProfileModel> profile);
    // No profile, notifies.
    Q_INVOKABLE void reset();

    // The expiry date lies strictly before today (local calendar, from the clock);
    // false without a profile or when the date does not read as ISO 8601. The last
    // day itself is not expired.
    bool isExpired() const;
    // The same test against a given local calendar day.
    bool isExpiredOn(QDate today) const;

Q_SIGNALS:
    void changed();

private:
    ProfileProvider() = default;

    std::optional<ProfileModel> m_profile;
};

} // namespace lunor
