#pragma once
// Films as the catalogue holds them. A film list is published as one shared,
// immutable vector (`VodList`); a different list is a different pointer.

#include "utils/json.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace lunor {

// What a film is made of, for a film built directly rather than read from JSON.
struct VodFields
{
    QString id;
    QString name;
    QString url;
    QString number;
    QString category;
    QString description;
    QString logo;
};

class VodModel
{
public:
    VodModel() = default;
    explicit VodModel(VodFields fields);

    // From a JSON object: "id", "name", "url", "number", "category", "description",
    // "logo", each read as text; a missing key or null reads as the empty text.
    static VodModel fromJson(const Json &map);
    // The films of the array's elements that are objects, in array order; other
    // elements are skipped (a non-array gives no films).
    static std::vector<VodModel> parseList(const Json &array);
    // The same films read straight from JSON text, without a JSON value in between
    // (for the big lists): exactly parseList(*Json::parse(text)) when the text is a JSON
    // array, and nothing when it is not (not JSON, or JSON of another kind).
    static std::optional<std::vector<VodModel>> parseListText(QByteArrayView text);

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    // The finished stream address; also the key of the film's resume point.
    const QString &url() const { return m_url; }
    const QString &number() const { return m_number; }
    // The category's name.
    const QString &category() const { return m_category; }
    const QString &description() const { return m_description; }
    // Poster address.
    const QString &logo() const { return m_logo; }

    // The adapter's film map, keys in their order.
    Json toJson() const;

private:
    QString m_id;
    QString m_name;
    QString m_url;
    QString m_number;
    QString m_category;
    QString m_description;
    QString m_logo;
};

using VodVector = std::vector<VodModel>;
// A published film list.
using VodList = std::shared_ptr<const VodVector>;

inline VodList makeVodList(VodVector films)
{
    return std::make_shared<const VodVector>(std::move(films));
}

} // namespace lunor
