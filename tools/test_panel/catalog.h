// The panel's data: accounts, live channels, films and series, generated from a seed.
// The first items of every list are hand-written: for the demo account a tidy line-up
// that looks like a real service, for the test accounts the awkward shapes real panels
// send. Items past them are generated from (seed, index), so any size is served without
// being held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace panel {

// Appends the next piece of a body to `out`; returns false once the body is complete.
using Chunker = std::function<bool(std::string &out)>;

struct Sizes {
    int channels = 13;
    int films = 6;
    int series = 3;
    int guideDays = 1;
    // When set, a hostile guide: every generated channel has 300 programmes a day, each
    // with its own title of this many bytes.
    int guideTitleBytes = 0;
    uint64_t seed = 1;
};

enum class AccountKind { Active, Expired, NoExpiry, Rejected };

// Which hand-written set heads an account's lists (the same stream ids in both).
enum class LineUp {
    Tidy,    // unique numbers, a sorted week of guide on every channel, clean names
    Awkward, // the odd shapes the client must cope with (see README.md)
};

struct Account {
    std::string name;
    std::string password;    // as created; a password change is kept by the panel
    AccountKind kind;
    std::string status;      // "status" of user_info
    std::string expDate;     // "exp_date" of user_info, as JSON text
    std::string userInfoExtra; // the other JSON members of user_info
    bool empty = false;      // its channel, film and series lists are empty
    LineUp lineUp = LineUp::Awkward;
    bool allRights = false;  // /app/account: may change the password, redeem and kick
};

enum class AuthResult { Ok, WrongPassword, UnknownUser, Rejected };

// What the stream paths need to know about one live channel.
struct ChannelInfo {
    int64_t streamId = 0;
    int index = 0;
    std::string name;
    std::string epgId;      // empty when the channel has none
    int archiveDays = 0;    // catch-up days (0: none)
    int mediaSlot = 0;      // which of the twelve generated live clips it plays
    bool altAudio = false;  // its HLS master has separate audio renditions
};

class Catalog
{
public:
    explicit Catalog(Sizes sizes);

    const Sizes &sizes() const { return m_sizes; }

    const Account *findAccount(std::string_view user) const;

    // Reply of player_api.php without an action, with the account's current password,
    // status and expiry.
    std::string userAndServerInfo(const Account &account, const std::string &password, const std::string &status,
                                  const std::string &expDate, int64_t now, int httpPort, int httpsPort) const;

    Chunker liveStreams(const std::string &origin, const std::string &categoryId, LineUp lineUp) const;
    Chunker vodStreams(const std::string &origin, const std::string &categoryId, LineUp lineUp) const;
    Chunker seriesList(const std::string &origin, const std::string &categoryId, LineUp lineUp) const;
    std::string liveCategories(LineUp lineUp) const;
    std::string vodCategories(LineUp lineUp) const;
    std::string seriesCategories(LineUp lineUp) const;
    std::string seriesInfo(const std::string &origin, int64_t seriesId, LineUp lineUp) const;

    int channelCount() const { return m_sizes.channels; }
    // How many channels head the list hand-written (the same count in both line-ups).
    static int handWrittenChannels();
    std::optional<ChannelInfo> channelById(int64_t streamId, LineUp lineUp) const;
    ChannelInfo channelAt(int index, LineUp lineUp) const;
    std::string channelIcon(const std::string &origin, int index, LineUp lineUp) const; // empty when none
    bool isFilm(int64_t streamId) const;
    bool isEpisode(int64_t streamId) const;

    // The demo channel whose streams are always refused, and its reason.
    static constexpr int64_t kRefusedChannelId = 113;
    static constexpr const char *kRefusedReason = "MAX_CONNECTIONS";

private:
    int liveCategoryCount() const;
    int vodCategoryCount() const;
    int seriesCategoryCount() const;
    bool writeLive(int index, const std::string &origin, const std::string &categoryId, LineUp lineUp,
                   std::string &out) const;
    bool writeFilm(int index, const std::string &origin, const std::string &categoryId, LineUp lineUp,
                   std::string &out) const;
    bool writeSeries(int index, const std::string &origin, const std::string &categoryId, LineUp lineUp,
                     std::string &out) const;

    Sizes m_sizes;
};

// Items [0, count) written by `writeItem` (which may skip an item by returning false)
// as one JSON array, a batch of items per piece.
Chunker jsonArray(int count, std::function<bool(int index, std::string &out)> writeItem);

// "{O}" in a template replaced by the origin.
std::string withOrigin(std::string_view text, const std::string &origin);

// Joins every piece of a chunker into one text (for small bodies and tests).
std::string drain(const Chunker &chunker);

std::string xmlEscape(std::string_view text);

// Word lists shared by the generated names and titles.
std::string generatedTitle(uint64_t seed, uint64_t a, uint64_t b);

} // namespace panel
