// What a route answers, before faults, ranges and compression are applied.
#pragma once

#include "catalog.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace panel {

struct Reply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;

    // Exactly one of the three body forms is used:
    std::string body;       // a body in memory (the default)
    Chunker stream;         // a body of unknown length (sent chunked)
    size_t length = 0;      // a body of known length read by `provider`
    std::function<bool(size_t offset, size_t length, std::string &out)> provider;

    bool ranges = true;     // a Range header may cut the body
    std::function<void()> onDone; // runs when the response is finished or abandoned
};

} // namespace panel
