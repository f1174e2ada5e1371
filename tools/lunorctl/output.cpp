#include "output.h"

#include "utils/log.h"
#include "utils/worker.h"

#include <QThread>

#include <algorithm>
#include <deque>
#include <utility>

namespace lunor::ctl {

namespace {

// Elements per block: a few hundred channels are a few hundred KB of text.
constexpr std::size_t kBlockElements = 256;

// The text of elements [from, to), each after a comma but the very first.
QByteArray blockText(ElementList list, std::size_t from, std::size_t to, bool raw)
{
    QByteArray text;
    for (std::size_t i = from; i < to; ++i) {
        if (i > 0)
            text += ',';
        text += answerText(list.element(i), raw);
    }
    return text;
}

} // namespace

Json masked(const Json &value)
{
    if (value.isString())
        return Json(maskAddressPassword(value.string()));
    if (value.isArray()) {
        Json out = Json::array();
        for (const Json &item : value.items())
            out.append(masked(item));
        return out;
    }
    if (value.isObject()) {
        Json out = Json::object();
        for (const Json::Member &member : value.members()) {
            const bool secret = member.first.compare(QLatin1String("token"), Qt::CaseInsensitive) == 0
                                || member.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
            out.insert(member.first, secret && member.second.isString() ? Json("***") : masked(member.second));
        }
        return out;
    }
    return value;
}

QByteArray answerText(const Json &value, bool raw)
{
    return raw ? value.serialize() : masked(value).serialize();
}

QCoro::Task<> writeList(ElementList list, bool raw, std::function<void(QByteArrayView)> write)
{
    const std::size_t blocks = (list.count + kBlockElements - 1) / kBlockElements;
    // Enough blocks under way to keep every worker busy while the oldest is written.
    const std::size_t ahead = std::size_t(std::max(2, 2 * QThread::idealThreadCount()));
    std::deque<QCoro::Task<QByteArray>> pending;
    std::size_t started = 0;
    const auto startBlocks = [&] {
        for (; started < blocks && pending.size() < ahead; ++started) {
            const std::size_t from = started * kBlockElements;
            pending.push_back(runOnWorker(&blockText, list, from, std::min(list.count, from + kBlockElements), raw));
        }
    };
    write("[");
    startBlocks();
    while (!pending.empty()) {
        const QByteArray text = co_await pending.front();
        pending.pop_front();
        startBlocks();
        write(text);
    }
    write("]");
}

} // namespace lunor::ctl
