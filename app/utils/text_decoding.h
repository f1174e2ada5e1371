#pragma once
// Text of response bodies. Three rules exist side by side, each used by its own
// caller; they differ on purpose and are kept apart.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lunor {

enum class TextRule {
    // Panel JSON replies. The charset parameter of Content-Type when it names UTF-8,
    // ISO-8859-1 or US-ASCII (aliases such as latin1, iso8859-1, ascii, utf8 too); a
    // reply that declares no charset is UTF-8 whatever its content type; a declared
    // charset we do not know is read as ISO-8859-1. Bytes the charset does not allow
    // (malformed UTF-8, non-ASCII under US-ASCII) are a failure.
    PanelReply,
    // The panel's XMLTV document: always UTF-8, malformed bytes replaced by U+FFFD.
    GuideDocument,
    // External guide addresses: UTF-8 or US-ASCII strictly when declared (malformed
    // bytes are a failure); Latin-1 when Latin-1, no charset or an unknown one is
    // declared.
    ExternalGuide,
};

// The body's text under `rule`, or nullopt when the bytes break the rule. A leading
// UTF-8 byte-order mark is dropped whenever the body is read as UTF-8.
std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType, TextRule rule);

// The body's bytes when its text under `rule` is exactly their UTF-8 decoding, so that
// a reader of UTF-8 (the JSON reader) can take them as they are, without the text in
// between; nothing when that is not so (then decodeBody gives the text or the failure).
// Only panel replies are looked at: UTF-8 (or no charset) that the rule accepts, after a
// leading byte-order mark, and any other declared charset when every byte is ASCII.
std::optional<QByteArrayView> utf8Text(const QByteArray &body, const QByteArray &contentType, TextRule rule);

// The lower-cased "charset" parameter of a Content-Type value, unquoted; empty when
// there is none.
QByteArray charsetOf(const QByteArray &contentType);

} // namespace lunor
