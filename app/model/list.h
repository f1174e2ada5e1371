#pragma once
// Live channels and their programme-guide entries, as the catalogue holds them.
//
// Channel lists are published as shared, immutable vectors of shared channels
// (`ChannelList`): a different list is a different pointer, and a channel is the same
// channel as long as it is the same object. The one thing written after publication
// is a channel's guide entries (`ListModel::setEpg`), and only on the UI thread; the
// writer then republishes the list through ListProvider::updateListModel.

#include "model/record_error.h"
#include "utils/json.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace lunor {

// One programme-guide entry, kept small: a guide of millions of entries is held
// whole. The two instants are worked out once, when the entry is made, so that guide
// scans on every repaint never parse text. A time text that is plain epoch seconds (as
// the adapter writes it) is not kept: it is written out again from the instant when
// asked for; other time texts (rare) are kept beside the entry. Titles are shared
// texts: a guide's reader gives every entry of one title the same text.
class EPG
{
public:
    EPG() = default;
    EPG(QString start, QString stop, QString title);
    // The same from UTF-8 texts.
    static EPG fromUtf8(std::string_view start, std::string_view stop, QString title);
    // From two instants in epoch seconds: exactly what the texts of those seconds in
    // decimal give.
    static EPG fromSeconds(qint64 start, qint64 stop, QString title);

    // From a JSON object: "start", "stop" and "title", each read as text ("categories"
    // is read and dropped).
    static EPG fromJson(const Json &map);

    // Guide time text to milliseconds since the epoch, first rule that applies:
    //  1. empty: nothing;
    //  2. a whole decimal integer (optional sign): up to and including 10^12 it counts
    //     seconds (times 1000), above that it already counts milliseconds;
    //  3. an ISO 8601 date or date-time (time after "T" or a blank, optional fraction,
    //     optional "Z" or numeric offset; no zone means local time); parts below a
    //     millisecond are dropped;
    //  4. "Y-M-D H:M[:S...]" without leading zeros, one blank between date and time,
    //     local time, the seconds ignored;
    //  5. anything else (or a field out of range): nothing.
    static std::optional<qint64> parseTimestampMs(QStringView text);

    QString start() const;
    QString stop() const;
    const QString &title() const { return m_title; }
    std::optional<qint64> startMs() const { return instant(m_startMs); }
    std::optional<qint64> stopMs() const { return instant(m_stopMs); }

    // {"start", "stop", "title", "categories": ""}, as the adapter writes an entry.
    Json toJson() const;
    // The text toJson() serializes to, every string first given to `text` (when set),
    // appended to `out`: for writers of long lists, without a value per entry.
    void appendJson(QByteArray &out, QString (*text)(const QString &) = nullptr) const;

private:
    // f(key, value) for each member of the entry's map, in order.
    template <class F>
    void forEachMember(F &&f) const;

    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    static std::optional<qint64> instant(qint64 ms)
    {
        return ms == kNone ? std::nullopt : std::optional<qint64>(ms);
    }
    // Time texts that are neither empty nor plain epoch seconds, both kept as given.
    struct Texts
    {
        QString start;
        QString stop;
    };
    // A time from its text: its instant, and whether the text is plain (empty, or
    // the decimal seconds of the instant written without sign or leading zero).
    template <class Text>
    static qint64 readTime(const Text &text, bool *plain);
    // Keeps the texts when either of them is not plain.
    void keepTexts(bool startPlain, bool stopPlain, QString start, QString stop);

    QString m_title;
    qint64 m_startMs = kNone;
    qint64 m_stopMs = kNone;
    std::shared_ptr<const Texts> m_texts; // null: both texts follow from the instants
};

// A channel's guide entries: shared and immutable; replaced as a whole.
using EpgList = std::shared_ptr<const std::vector<EPG>>;

class ListModel;
using ListModelPtr = std::shared_ptr<ListModel>;
using ChannelVector = std::vector<ListModelPtr>;
// A published playlist.
using ChannelList = std::shared_ptr<const ChannelVector>;

// What a channel is made of, for a channel built directly rather than read from JSON.
struct ChannelFields
{
    QString id;
    QString name;
    QString number;
    QString url;
    QString epgFile;
    QString image;
    QString comment;
    QString categoryId;
    int archiveDays = 0;
    EpgList epg; // null: no entries
};

// One live channel.
class ListModel
{
public:
    ListModel();
    explicit ListModel(ChannelFields fields);

    // From a JSON object (keys "id", "channel_name", "channel_number", "channel_url",
    // "epg_file", "channel_image", "comment", "epg", "category_id",
    // "tv_archive_days"). A missing key or null never fails the read; "epg" present
    // and neither a list nor null throws RecordError.
    static ListModel fromJson(const Json &map);
    // The channels of the array's elements that are objects, in array order; other
    // elements are skipped (a non-array gives no channels). Throws RecordError when
    // any channel fails, so a bad channel fails the whole list.
    static ChannelVector parseList(const Json &array);
    // The same channels read straight from JSON text, without a JSON value in between
    // (for the big lists): exactly parseList(*Json::parse(text)) when the text is a JSON
    // array, and nothing when it is not (not JSON, or JSON of another kind). Throws
    // RecordError as parseList does.
    static std::optional<ChannelVector> parseListText(QByteArrayView text);

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &number() const { return m_number; }
    const QString &url() const { return m_url; }
    const QString &epgFile() const { return m_epgFile; }
    const QString &image() const { return m_image; }
    const QString &comment() const { return m_comment; }
    const QString &categoryId() const { return m_categoryId; }
    int archiveDays() const { return m_archiveDays; }

    // The guide entries; never null (an empty list when there are none).
    EpgList epg() const { return m_epg; }
    // Replaces the guide entries. UI thread only, on a published channel; republish
    // the list afterwards.
    void setEpg(EpgList entries);
    void setEpg(std::vector<EPG> entries);
    // How many times any channel's guide entries were replaced (setEpg) in this process:
    // while it reads the same, no channel's guide list has changed.
    static quint64 guideReplacements();

    // The adapter's channel map, keys in their order.
    Json toJson() const;
    // The same with "epg" an empty list (it is the last key), for writers that write
    // the entries themselves.
    Json toJsonWithoutEpg() const;

private:
    QString m_id;
    QString m_name;
    QString m_number;
    QString m_url;
    QString m_epgFile;
    QString m_image;
    QString m_comment;
    EpgList m_epg;
    QString m_categoryId;
    int m_archiveDays = 0;
};

// A list of channels as a published playlist.
inline ChannelList makeChannelList(ChannelVector channels)
{
    return std::make_shared<const ChannelVector>(std::move(channels));
}

} // namespace lunor
