#pragma once
// The subscriber profile as the client keeps it.

#include "utils/json.h"

#include <QString>

namespace lunor {

class ProfileModel
{
public:
    ProfileModel() = default;
    explicit ProfileModel(QString expireDate) : m_expireDate(std::move(expireDate)) {}

    // "expire_date" read as text (empty when absent). The answer's "id", "name" and
    // "device_limit" are not kept.
    static ProfileModel fromJson(const Json &map);

    // The subscription's last day, YYYY-MM-DD as the adapter writes it.
    const QString &expireDate() const { return m_expireDate; }

    Json toJson() const;

private:
    QString m_expireDate;
};

} // namespace lunor
