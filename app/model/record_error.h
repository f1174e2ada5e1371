#pragma once
// The one way a record read fails: a value of the wrong kind where the reading rules
// allow no leniency (a channel's "epg" that is neither a list nor null, a rail
// entry's "logo" that is neither a text nor null). Inside a list read it fails the
// whole list.

#include <stdexcept>
#include <string>

namespace lunor {

class RecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace lunor
