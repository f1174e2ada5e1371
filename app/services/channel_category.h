#pragma once
// The genre of a channel by keywords in its name (LocalStorage::getChannelCategory):
// "sports", "news", "kids", "music", "movies", "documentary" or "entertainment", the
// first of these genres one of whose words the lower-cased name contains. Reads
// nothing, so it is safe on any thread.

#include <QString>

namespace lunor::channel_category {

inline constexpr int kCount = 7;

// The genre as its position in the order above.
int indexOf(const QString &channelName);
// The genre's name at that position.
QString nameOf(int index);

} // namespace lunor::channel_category
