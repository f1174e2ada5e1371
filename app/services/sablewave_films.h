#pragma once
// The film list of "/api/get-vod" from the panel's answers, two ways that give the same
// films: the adapter's film maps (the reply asked for by path) from the decoded answer,
// and film records read straight from the answer's text (the catalogue's road: no value
// tree, no text in between, the films read in slices). Pure and safe on any thread.

#include "model/vod.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace lunor::sablewave_films {

// What a film's stream address is made of: origin + "/movie/" + user + "/" + password
// + "/" + stream id + "." + extension. An empty origin gives empty addresses.
struct Address
{
    QByteArray origin; // encoded
    QString user;
    QString password;
};

// One film map per panel film, in the panel's order ("id", "name", "url", "number",
// "category", "description", "logo"); with a non-empty `search`, only the films whose
// name contains it (case-sensitive).
Json filmMaps(const Json &films, const Json &categories, const Address &address, const QString &search);

// The same films as records, read from the panel's answer text (UTF-8) `perSlice` films
// at a time: exactly VodModel::parseList(filmMaps(answer)). An answer that is JSON but
// not a list gives no films; one that is not JSON throws PanelReplyError "not_json".
VodVector filmRecords(QByteArray utf8, const Json &categories, const Address &address, const QString &search,
                      std::size_t perSlice);

} // namespace lunor::sablewave_films
