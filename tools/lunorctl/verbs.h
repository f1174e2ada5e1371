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
#include <exception>
#include <functional>
#include <limits>
#include <utility>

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

// Thrown by a verb whose own work was done but whose step at the panel failed (a
// favourite stored on the device that the panel did not take): its answer is printed
// as a success's is, and the verb counts as failed with `word`.
struct AnsweredFailure : std::exception {
    AnsweredFailure(Json answer, QString word)
        : answer(std::move(answer)), word(std::move(word))
    {
    }
    const char *what() const noexcept override { return "answered failure"; }
    Json answer;
    QString word;
};

// The word a failed verb prints: the service's error word for a failure at the panel
// or below it (the same words for every verb), the message of any other failure (a
// wrong argument, the store).
QString failureWord(const std::exception &error);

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
// A whole number from the command line in [min, max]; `what` names it in the error.
qint64 wholeNumber(const QString &text, const char *what, qint64 min = std::numeric_limits<qint64>::min(),
                   qint64 max = std::numeric_limits<qint64>::max());
// A count of seconds from the command line, at most a year.
qint64 secondsArgument(const QString &text, const char *what);
// An instant from the command line: epoch seconds, "+SECONDS" from now, or ISO 8601
// (UTC when no zone is given); between 1970-01-01 and 9999-12-31 (UTC).
QDateTime instantArgument(const QString &text);

} // namespace lunor::ctl
