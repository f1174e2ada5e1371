#pragma once
// What lunorctl prints for a verb: one line of compact JSON, with every secret masked
// unless the raw output was asked for (test builds).
//
// A list answer (ElementList) is written element by element: blocks of elements are
// turned into text on workers, a few at once, and written in order as each is ready.
// The whole answer is never held as one tree or one text, and the line is byte for
// byte what writing the same array as one value gives.

#include "verbs.h"

#include "model/list.h"
#include "utils/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>

#include <functional>

namespace lunor::ctl {

// `value` with every secret masked: the values of "token" and "password" members,
// and the password in any address.
Json masked(const Json &value);

// The text of one answer as printed (without the line end).
QByteArray answerText(const Json &value, bool raw);

// Appends the answer text of `channel`'s map (masked unless `raw`) to `out`: its guide
// entries are written straight as text, without a value per entry.
void appendChannelText(const ListModel &channel, bool raw, QByteArray &out);

// Writes `list` as one JSON array: the same bytes as answerText(the array, raw), given
// to `write` in order, in pieces.
QCoro::Task<> writeList(ElementList list, bool raw, std::function<void(QByteArrayView)> write);

} // namespace lunor::ctl
