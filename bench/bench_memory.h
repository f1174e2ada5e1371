#pragma once
// Resident memory of this process, for the benchmarks' memory figures (Linux only; 0
// elsewhere).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lunor::bench {

// A "Vm…:" line of /proc/self/status in bytes, 0 when unreadable.
inline int64_t statusBytes(const char *field)
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    int64_t kilobytes = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kilobytes = std::strtoll(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kilobytes * 1024;
}

// Resident set now.
inline int64_t residentBytes()
{
    return statusBytes("VmRSS");
}

// High-water mark of the resident set since the start or the last resetPeakResident().
inline int64_t peakResidentBytes()
{
    return statusBytes("VmHWM");
}

// Starts a new high-water mark at the current resident set (Linux ≥ 4.0).
inline void resetPeakResident()
{
    if (std::FILE *refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

inline double megabytes(int64_t bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace lunor::bench
