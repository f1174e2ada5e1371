#pragma once
// Cutting the panel's XMLTV document down to a window around now: one pass over the
// document's bytes, no DOM and no conversion of the whole text. Pure; runs on a
// worker.
//
// What is found, exactly:
// - programme elements "<programme" (this letter case), then white space, attributes
//   up to the first ">", and a body up to the first "</programme>" after it;
// - attributes: every name of letters, digits or underscores followed by ="value"
//   (value without a double quote), taken as they stand; a repeated name keeps the last;
// - the title: the body of the first "<title…>…</title>", trimmed, with &amp; &lt;
//   &gt; &quot; &apos; &#39; decoded: every &amp; first, then the others, so that a
//   twice-escaped "&amp;lt;" reads "<" (the common XMLTV writers escape twice).
// Text is UTF-8, malformed bytes replaced by U+FFFD. A title is cut to its first
// `kMaxTitleBytes` bytes (of UTF-8, on a character's edge): no real title comes near.
//
// Kept programmes become guide entries as the channel records hold them: times as
// numbers, and one shared text per distinct title of the document. At most
// `GuideCut::maxPerChannel` programmes are kept per channel and `GuideCut::maxEntries`
// in all, and the distinct titles held take at most `GuideCut::maxTextBytes`: a
// programme past these bounds is dropped (and counted), so that no document can make
// the guide outgrow memory, however long or many its titles.

#include "model/list.h"

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace lunor::sablewave_guide {

// Guide channel id → its entries, in document order (shared, never changed).
using GuideMap = QHash<QString, EpgList>;

struct GuideCut {
    qint64 now = 0;                  // epoch seconds
    QHash<QString, qint64> archive;  // guide channel id → catch-up days (≥ 1)
    // When given, only these guide channel ids are kept (the others are never read).
    std::optional<QSet<QString>> wanted;
    // Bounds of what is kept: programmes past them are dropped.
    std::size_t maxPerChannel = 5000;
    std::size_t maxEntries = 4'000'000;
    // The bytes the distinct titles may take (their UTF-16 text and the raw bytes kept
    // to find them again): a programme whose title is not held yet and would go past
    // it is dropped.
    std::size_t maxTextBytes = 256u * 1024 * 1024;
    // When set, `archive` and `wanted` are told later (GuideScanner::tell), so that the
    // document can be read before the channel list is in: until then every programme
    // that some window could keep is held in a compact form, in document order, and it
    // is cut once told. What is kept in the end is exactly what the told cut keeps
    // (when the titles of everything held fit in `maxTextBytes`; past it, a held
    // programme whose title found no room is dropped when its channel is told).
    bool channelsLater = false;
    // With `channelsLater`: the cutting thread takes no more pieces while this many
    // programmes are held and the channels are not yet told.
    std::size_t maxHeld = 4'000'000;
};

inline constexpr qint64 kBeforeNow = 3600;
inline constexpr qsizetype kMaxTitleBytes = 1024;
inline constexpr qint64 kAfterNow = 86400;

// "YYYYMMDDhhmmss[ ]±hhmm…" (after trimming) as UTC epoch seconds; none without a zone
// offset or with an impossible date or time.
std::optional<qint64> xmltvTime(QByteArrayView text);

// Every &amp; decoded first, then every &lt; &gt; &quot; &apos; &#39;.
QString unescape(const QString &text);

// The text cut to its first `maxBytes` bytes of UTF-8, on a character's edge (never
// between the two halves of a surrogate pair); unchanged when it is not longer.
QString cutToUtf8Bytes(const QString &text, qsizetype maxBytes);

// The programmes of `document` inside the window of `cut`.
GuideMap scan(QByteArrayView document, const GuideCut &cut);

// The same cut over a document that arrives in pieces, each read as it comes: an
// element cut at a piece's edge is carried over to the next, so the document is never
// held whole. finish() gives exactly what scan() gives for all the pieces together,
// in the same order. Not for use from two threads at once.
class GuideScanner
{
public:
    explicit GuideScanner(GuideCut cut);
    ~GuideScanner();
    GuideScanner(const GuideScanner &) = delete;
    GuideScanner &operator=(const GuideScanner &) = delete;

    void feed(QByteArrayView piece);
    // With `GuideCut::channelsLater`: the channels' catch-up days and the wanted ids,
    // once (later calls are ignored). What was held is cut now.
    void tell(QHash<QString, qint64> archive, std::optional<QSet<QString>> wanted);
    bool told() const;
    // How many programmes are held for the channels to be told.
    std::size_t held() const;
    // The programmes of everything fed; the scanner is done with afterwards. With
    // `channelsLater` and nothing told, nothing is kept.
    GuideMap finish();
    // How many programmes of the window were dropped past the bounds.
    std::size_t dropped() const;

    class Pass;

private:
    std::unique_ptr<Pass> m_pass;
    std::string m_carry; // the text of an element (or its start) cut at the last edge
};

// A GuideScanner on a thread of its own, so that a document's pieces are cut while the
// thread that receives them goes on decoding the next ones: the two run side by side
// instead of one after the other. The pieces are copied into a queue of at most
// `queueBytes`; feed() waits while the queue is full (the cut is behind), so the
// document is never held whole. finish() and dropped() are exactly the scanner's.
// feed() from one thread; finish() once, from any thread, after the last feed().
// Destroying it before finish() drops what is queued (a transfer that failed).
class GuideCutThread
{
public:
    explicit GuideCutThread(GuideCut cut, qsizetype queueBytes = 8 * 1024 * 1024);
    ~GuideCutThread();
    GuideCutThread(const GuideCutThread &) = delete;
    GuideCutThread &operator=(const GuideCutThread &) = delete;

    void feed(QByteArrayView piece);
    // The scanner's tell(), from any thread. While the channels are not told and
    // `GuideCut::maxHeld` programmes are held, the thread takes no more pieces (so
    // feed() waits once the queue is full).
    void tell(QHash<QString, qint64> archive, std::optional<QSet<QString>> wanted);
    // Waits until every piece fed is cut (with `channelsLater` and nothing told,
    // nothing is kept).
    GuideMap finish();
    std::size_t dropped() const;

private:
    struct Queue;
    std::unique_ptr<Queue> m_queue;
};

} // namespace lunor::sablewave_guide

namespace lunor::sablewave_guide::detail {
// Forgets the guide kept for reuse (the adapter's cache reset calls it).
void dropCachedGuide();
} // namespace lunor::sablewave_guide::detail
