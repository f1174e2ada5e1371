#pragma once
// Film categories and the Discover rails: the rail types the service interface
// computes and the entries of one rail.

#include "model/record_error.h"
#include "utils/json.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace lunor {

// One film category.
class VodCategory
{
public:
    VodCategory() = default;
    VodCategory(QString id, QString name) : m_id(std::move(id)), m_name(std::move(name)) {}

    // "id" and "name", each read as text.
    static VodCategory fromJson(const Json &map);

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }

    Json toJson() const;

private:
    QString m_id;
    QString m_name;
};

// The Discover rails, in order; the value is the code sent as the query value "type"
// of "/api/get-home-section".
enum class HomeSectionType : int {
    mostWatchedVod = 1,
    newVod = 2,
    recommendedVod = 3,
    popularLive = 4,
};

inline constexpr std::array<HomeSectionType, 4> kHomeSectionTypes = {
    HomeSectionType::mostWatchedVod,
    HomeSectionType::newVod,
    HomeSectionType::recommendedVod,
    HomeSectionType::popularLive,
};

inline constexpr int homeSectionCode(HomeSectionType type)
{
    return static_cast<int>(type);
}

// The rail type of a code; nothing for a code that names no rail.
std::optional<HomeSectionType> homeSectionTypeFromCode(int code);

// One entry of a Discover rail: only the id is kept (the repository maps it onto
// the records it already holds).
class HomeSectionItem
{
public:
    HomeSectionItem() = default;
    explicit HomeSectionItem(QString id) : m_id(std::move(id)) {}

    // "id" read as text. "name" and "url" are read and dropped; "count" is read and
    // dropped; "logo" must be a text or null, any other kind throws RecordError.
    static HomeSectionItem fromJson(const Json &map);

    const QString &id() const { return m_id; }

private:
    QString m_id;
};

} // namespace lunor
