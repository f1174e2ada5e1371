#pragma once
// ActivityLog: tells the service, fire-and-forget, that a channel or a film was opened.
// The player reports channels and films found in the loaded lists.

#include "utils/json.h"

#include <QCoroTask>

#include <QString>

#include <functional>

namespace lunor {

class ActivityLog {
public:
    ActivityLog() = delete;

    static constexpr const char *kPath = "/api/log-activity";

    // A live channel was opened: value type "1".
    static void channelOpen(const QString &channelId);
    // A film was opened: value type "2".
    static void vodOpen(const QString &filmId);
    // Posts {"token", "type": "channel_open", "value", "value_type"} when a non-empty
    // session token is stored and the value is not empty; otherwise does nothing.
    // Returns at once; a failure of the post is logged and dropped.
    static void send(const QString &value, const QString &valueType);

    // The post itself: the report body through the service interface.
    static QCoro::Task<> post(Json body);

#ifdef LUNOR_TESTING
    // Replaces the post (an empty function restores it). The function must outlive
    // every report it was given.
    using Poster = std::function<QCoro::Task<>(Json body)>;
    static void setPosterForTests(Poster poster);
#endif
};

} // namespace lunor
