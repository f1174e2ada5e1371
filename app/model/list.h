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

#include <QString>
#include <QStringView>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace lunor {

// One programme-guide entry. The two instants are worked out once, when the entry is
// made, so that guide scans on every repaint never parse text.
class EPG
{
public:
    EPG() = default;
    EPG(QString start, QString stop, QString title);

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

    const QString &start() const { return m_start; }
    const QString &stop() const { return m_stop; }
    const QString &title() const { return m_title; }
    std::optional<qint64> startMs() const { return unpack(m_startMs); }
    std::optional<qint64> stopMs() const { return unpack(m_stopMs); }

    // {"start", "stop", "title", "categories": ""}, as the adapter writes an entry.
    Json toJson() const;

private:
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    static qint64 pack(std::optional<qint64> v) { return v ? *v : kNone; }
    static std::optional<qint64> unpack(qint64 v)
    {
        return v == kNone ? std::nullopt : std::optional<qint64>(v);
    }

    QString m_start;
    QString m_stop;
    QString m_title;
    qint64 m_startMs = kNone;
    qint64 m_stopMs = kNone;
};

// A channel's guide entries: shared and immutable; replaced as a whole.
using EpgList = std::shared_ptr<const std::vector<EPG>>;

class ListModel;
using ListModelPtr = std::shared_ptr<ListModel>;
using ChannelVector = std::vector<ListModelPtr>;
// A published playlist.
using ChannelList = std::shared_ptr<const ChannelVector>;

// One live channel.
class ListModel
{
public:
    ListModel();

    // From a JSON object (keys "id", "channel_name", "channel_number", "channel_url",
    // "epg_file", "channel_image", "comment", "epg", "category_id",
    // "tv_archive_days"). A missing key or null never fails the read; "epg" present
    // and neither a list nor null throws RecordError.
    static ListModel fromJson(const Json &map);
    // The channels of the array's elements that are objects, in array order; other
    // elements are skipped (a non-array gives no channels). Throws RecordError when
    // any channel fails, so a bad channel fails the whole list.
    static ChannelVector parseList(const Json &array);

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

    // The adapter's channel map, keys in their order.
    Json toJson() const;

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
