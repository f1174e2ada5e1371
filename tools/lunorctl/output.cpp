#include "output.h"

#include "utils/log.h"
#include "utils/worker.h"

#include <QThread>

#include <algorithm>
#include <deque>
#include <optional>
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
        if (list.text)
            list.text(i, raw, text);
        else
            text += answerText(list.element(i), raw);
    }
    return text;
}

} // namespace

namespace {

bool isSecretName(const QString &name)
{
    return name.compare(QLatin1String("token"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
}

// `value` with every secret masked, or nothing when it holds none: then it is used as
// it stands, so that a channel list's hundreds of thousands of guide entries are not
// copied only to change nothing.
std::optional<Json> maskedIfChanged(const Json &value)
{
    if (value.isString()) {
        QString text = maskAddressPassword(value.string());
        if (text == value.string())
            return std::nullopt;
        return Json(std::move(text));
    }
    if (value.isArray()) {
        const Json::Array &items = value.items();
        std::optional<Json> out;
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::optional<Json> item = maskedIfChanged(items[i]);
            if (item && !out) {
                out = Json::array();
                for (std::size_t j = 0; j < i; ++j)
                    out->append(items[j]);
            }
            if (out)
                out->append(item ? std::move(*item) : items[i]);
        }
        return out;
    }
    if (value.isObject()) {
        const Json::Object &members = value.members();
        std::optional<Json> out;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const Json::Member &member = members[i];
            std::optional<Json> item = isSecretName(member.first) && member.second.isString()
                                           ? std::optional<Json>(Json("***"))
                                           : maskedIfChanged(member.second);
            if (item && !out) {
                out = Json::object();
                for (std::size_t j = 0; j < i; ++j)
                    out->insert(members[j].first, members[j].second);
            }
            if (out)
                out->insert(member.first, item ? std::move(*item) : member.second);
        }
        return out;
    }
    return std::nullopt;
}

} // namespace

Json masked(const Json &value)
{
    std::optional<Json> out = maskedIfChanged(value);
    return out ? std::move(*out) : value;
}

void appendChannelText(const ListModel &channel, bool raw, QByteArray &out)
{
    // The map is written with "epg" an empty list, its last key: `…"epg":[]}`. The
    // entries go between the brackets. No entry's member is a secret by its name; its
    // texts are masked as every text is.
    const QByteArray map = answerText(channel.toJsonWithoutEpg(), raw);
    Q_ASSERT(map.endsWith("[]}"));
    out.append(map.constData(), map.size() - 2);
    const EpgList entries = channel.epg();
    bool first = true;
    for (const EPG &entry : *entries) {
        if (!first)
            out += ',';
        first = false;
        entry.appendJson(out, raw ? nullptr : &maskAddressPassword);
    }
    out += "]}";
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
