#pragma once
// The verbs of lunorctl. Each one calls the core services the way a screen does and
// answers one JSON document; failures are thrown (ApiException for service calls).

#include "utils/json.h"

#include <QCoroTask>

#include <QDateTime>
#include <QMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

namespace lunor::ctl {

// A list answer made one element at a time, for the long lists: `element(i)` for i in
// [0, count) is called on workers, several at once, so it only reads what it holds.
struct ElementList {
    std::size_t count = 0;
    std::function<Json(std::size_t index)> element;
    // When set, appends the element's answer text (masked unless `raw`) to `out`
    // directly: the same bytes as the text of element(index).
    std::function<void(std::size_t index, bool raw, QByteArray &out)> text = {};
};

struct Verb {
    QString name;
    QString usage; // arguments, for the help text
    int minArgs = 0;
    int maxArgs = 0;
    std::function<QCoro::Task<Json>(QStringList args)> run;
    // Set instead of run for a verb whose answer is a long list.
    std::function<QCoro::Task<ElementList>(QStringList args)> list = {};
};

// Every verb, in the order the help text lists them. New verbs are added here.
const QList<Verb> &verbs();
const Verb *findVerb(const QString &name);
// The guide, favourites and reminder verbs (viewer_verbs.cpp).
QList<Verb> viewerVerbs();

// --- Helpers the verbs share ---

// A list as a JSON array of toJson(item).
template <class List, class ToJson>
Json arrayOf(const List &list, ToJson toJson)
{
    Json out = Json::array();
    for (const auto &item : list)
        out.append(toJson(item));
    return out;
}

// Stored text records (history, reminders) as an array of JSON objects.
Json textRecords(const QList<QMap<QString, QString>> &records);
// A whole number from the command line; `what` names it in the error.
qint64 wholeNumber(const QString &text, const char *what);
// An instant from the command line: epoch seconds, "+SECONDS" from now, or ISO 8601
// (UTC when no zone is given).
QDateTime instantArgument(const QString &text);

} // namespace lunor::ctl
