#include "catalog.h"

#include "util.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace panel {

namespace {

const Account kAccounts[] = {
    // What a newcomer sees: the tidy line-up, its status and device counts in step with
    // /app/account (two devices watching of three allowed).
    {"demo", "lunor-demo", AccountKind::Active, "active", R"("1924992000")",
     R"("message":"Welcome to the Lunor test panel","auth":1,"is_trial":"0","active_cons":"2","created_at":"1704067200","max_connections":"3","allowed_output_formats":["m3u8","ts"])",
     false, LineUp::Tidy, true},
    // The awkward line-up with every right: most tests run as this account.
    {"edge", "edge-pass", AccountKind::Active, "Active", R"("1924992000")",
     R"("message":"Welcome to the Lunor test panel","auth":1,"is_trial":"0","active_cons":"0","created_at":"1704067200","max_connections":"2","allowed_output_formats":["m3u8","ts"])",
     false, LineUp::Awkward, true},
    // Name and password with every character that needs encoding in a path and a query.
    {"j\xC3\xBCrgen d\xC3\xB6/%+&", "s3cr/t %+& '\xC3\xA9", AccountKind::Active, "Active", "1924992000",
     R"("message":"","auth":"1","is_trial":0,"active_cons":0,"created_at":1704067200,"max_connections":1,"allowed_output_formats":["ts"])"},
    {"expired", "expired-pass", AccountKind::Expired, "Expired", R"("1577836800")",
     R"("message":"Subscription expired","auth":1,"is_trial":"0","active_cons":"0","created_at":"1546300800","max_connections":"1","allowed_output_formats":["m3u8","ts"])"},
    {"forever", "forever-pass", AccountKind::NoExpiry, "Active", "null",
     R"("auth":1,"is_trial":"0","active_cons":"1","created_at":null,"max_connections":"3.0","allowed_output_formats":[])"},
    {"banned", "banned-pass", AccountKind::Rejected, "Banned", "null", ""},
    // A provider that has published nothing yet: no channels, films or series.
    {"empty", "lunor-demo", AccountKind::Active, "Active", R"("1924992000")",
     R"("message":"","auth":1,"is_trial":"0","active_cons":"0","created_at":"1704067200","max_connections":"1","allowed_output_formats":["m3u8","ts"])",
     true},
};

struct DemoChannel {
    const char *json;
    const char *categoryId;
    const char *epgId;
    int archiveDays;
    const char *guideName;
};

// The demo channels, exactly as a panel lists them: numbers as text and as numbers,
// blank and odd numbers, prefixed names, the four archive variants, a shared, a
// missing, a null and an empty guide id, a missing, an empty and a broken icon.
const std::array<DemoChannel, 13> kDemoChannels = {{
    {R"({"num":1,"name":"UK: News 24","stream_type":"live","stream_id":101,"stream_icon":"{O}/img/ch101.png","epg_channel_id":"news24.uk","added":"1714550000","category_id":"1","custom_sid":"","tv_archive":1,"direct_source":"","tv_archive_duration":"3"})",
     "1", "news24.uk", 3, "News 24"},
    {R"({"num":"2","name":"UK: Sports Live","stream_type":"live","stream_id":"102","stream_icon":"{O}/img/short-ch102.png","epg_channel_id":"sports.uk","added":"1714550100","category_id":"2","tv_archive":1})",
     "2", "sports.uk", 1, "Sports Live"},
    {R"({"num":"10","name":"UKX: Music Box","stream_type":"live","stream_id":103,"stream_icon":"{O}/img/nocache-ch103.png","epg_channel_id":"music.uk","added":"1714550200","category_id":"4","tv_archive":1,"tv_archive_duration":"0"})",
     "4", "music.uk", 1, "Music Box"},
    {R"({"num":"1","name":"uk: Kids Club","stream_type":"live","stream_id":104,"stream_icon":"{O}/img/ch104.png","epg_channel_id":"kids.uk","added":"1714550300","category_id":3,"tv_archive":0,"tv_archive_duration":0})",
     "3", "kids.uk", 0, "Kids Club"},
    {R"({"num":"x","name":"DE: Welt Aktuell","stream_type":"live","stream_id":105,"stream_icon":"{O}/img/ch105.png","epg_channel_id":"welt.de","added":"","category_id":"1","tv_archive":"1","tv_archive_duration":7})",
     "1", "welt.de", 7, "Welt Aktuell"},
    {R"({"num":"","name":"UK: News 24 HD","stream_type":"live","stream_id":106,"stream_icon":"{O}/img/ch106.png","epg_channel_id":"news24.uk","category_id":"1","tv_archive":0,"tv_archive_duration":null})",
     "1", "news24.uk", 0, "News 24 HD"},
    {R"({"num":" 2","name":"FR: Cin\u00e9ma Plus","stream_type":"live","stream_id":107,"stream_icon":"{O}/img/ch107.png","epg_channel_id":"cinema.fr","added":"1714550600","category_id":"5","tv_archive":0})",
     "5", "cinema.fr", 0, "Cinéma Plus"},
    {R"({"num":0,"name":"UK: Nature World","stream_type":"live","stream_id":108,"stream_icon":"{O}/img/ch108.png","epg_channel_id":"nature.uk","added":"1714550700","category_id":"5","tv_archive":0})",
     "5", "nature.uk", 0, "Nature World"},
    {R"({"num":"3","name":"UK: Comedy Gold","stream_type":"live","stream_id":109,"stream_icon":"{O}/img/ch109.png","added":"1714550800","category_id":"6","tv_archive":0})",
     "6", "", 0, "Comedy Gold"},
    {R"({"num":"4","name":"UK: Cinema Two","stream_type":"live","stream_id":110,"epg_channel_id":"cinema2.uk","added":"1714550900","category_id":"5","tv_archive":0})",
     "5", "cinema2.uk", 0, "Cinema Two"},
    {R"({"num":"5","name":"UK: Weather Now","stream_type":"live","stream_id":111,"stream_icon":"{O}/img/missing-ch111.png","epg_channel_id":null,"added":"1714551000","category_id":null,"tv_archive":0})",
     "", "", 0, "Weather Now"},
    {R"({"num":"6","name":"ES: F\u00fatbol Directo","stream_type":"live","stream_id":112,"stream_icon":"","epg_channel_id":"","added":"1714551100","category_id":"2","tv_archive":0})",
     "2", "", 0, "Fútbol Directo"},
    {R"({"num":"13","name":"UK: Box Office Live","stream_type":"live","stream_id":113,"stream_icon":"{O}/img/ch113.png","epg_channel_id":"boxoffice.uk","added":"1714551200","category_id":"5","tv_archive":0})",
     "5", "boxoffice.uk", 0, "Box Office Live"},
}};

// The demo account's channels: numbers 1 to 13, one guide id each, catch-up on four of
// them. The stream ids, categories and media match the awkward set's, so a test of the
// streams holds for both.
const std::array<DemoChannel, 13> kTidyChannels = {{
    {R"({"num":"1","name":"UK: News 24","stream_type":"live","stream_id":101,"stream_icon":"{O}/img/ch101.png","epg_channel_id":"news24.uk","added":"1714550000","category_id":"1","tv_archive":1,"tv_archive_duration":"3"})",
     "1", "news24.uk", 3, "News 24"},
    {R"({"num":"2","name":"UK: Sports Live","stream_type":"live","stream_id":102,"stream_icon":"{O}/img/ch102.png","epg_channel_id":"sports.uk","added":"1714550100","category_id":"2","tv_archive":1,"tv_archive_duration":"1"})",
     "2", "sports.uk", 1, "Sports Live"},
    {R"({"num":"3","name":"UK: Music Box","stream_type":"live","stream_id":103,"stream_icon":"{O}/img/ch103.png","epg_channel_id":"music.uk","added":"1714550200","category_id":"4","tv_archive":0,"tv_archive_duration":"0"})",
     "4", "music.uk", 0, "Music Box"},
    {R"({"num":"4","name":"UK: Kids Club","stream_type":"live","stream_id":104,"stream_icon":"{O}/img/ch104.png","epg_channel_id":"kids.uk","added":"1714550300","category_id":"3","tv_archive":0,"tv_archive_duration":"0"})",
     "3", "kids.uk", 0, "Kids Club"},
    {R"({"num":"5","name":"DE: Welt Aktuell","stream_type":"live","stream_id":105,"stream_icon":"{O}/img/ch105.png","epg_channel_id":"welt.de","added":"1714550400","category_id":"1","tv_archive":1,"tv_archive_duration":"3"})",
     "1", "welt.de", 3, "Welt Aktuell"},
    {R"({"num":"6","name":"UK: News 24 HD","stream_type":"live","stream_id":106,"stream_icon":"{O}/img/ch106.png","epg_channel_id":"news24hd.uk","added":"1714550500","category_id":"1","tv_archive":1,"tv_archive_duration":"2"})",
     "1", "news24hd.uk", 2, "News 24 HD"},
    {R"({"num":"7","name":"FR: Cin\u00e9ma Plus","stream_type":"live","stream_id":107,"stream_icon":"{O}/img/ch107.png","epg_channel_id":"cinema.fr","added":"1714550600","category_id":"5","tv_archive":0,"tv_archive_duration":"0"})",
     "5", "cinema.fr", 0, "Cinéma Plus"},
    {R"({"num":"8","name":"UK: Nature World","stream_type":"live","stream_id":108,"stream_icon":"{O}/img/ch108.png","epg_channel_id":"nature.uk","added":"1714550700","category_id":"5","tv_archive":0,"tv_archive_duration":"0"})",
     "5", "nature.uk", 0, "Nature World"},
    {R"({"num":"9","name":"UK: Comedy Gold","stream_type":"live","stream_id":109,"stream_icon":"{O}/img/ch109.png","epg_channel_id":"comedy.uk","added":"1714550800","category_id":"6","tv_archive":0,"tv_archive_duration":"0"})",
     "6", "comedy.uk", 0, "Comedy Gold"},
    {R"({"num":"10","name":"UK: Cinema Two","stream_type":"live","stream_id":110,"stream_icon":"{O}/img/ch110.png","epg_channel_id":"cinema2.uk","added":"1714550900","category_id":"5","tv_archive":0,"tv_archive_duration":"0"})",
     "5", "cinema2.uk", 0, "Cinema Two"},
    {R"({"num":"11","name":"UK: Weather Now","stream_type":"live","stream_id":111,"stream_icon":"{O}/img/ch111.png","epg_channel_id":"weather.uk","added":"1714551000","category_id":"1","tv_archive":0,"tv_archive_duration":"0"})",
     "1", "weather.uk", 0, "Weather Now"},
    {R"({"num":"12","name":"ES: F\u00fatbol Directo","stream_type":"live","stream_id":112,"stream_icon":"{O}/img/ch112.png","epg_channel_id":"futbol.es","added":"1714551100","category_id":"2","tv_archive":0,"tv_archive_duration":"0"})",
     "2", "futbol.es", 0, "Fútbol Directo"},
    {R"({"num":"13","name":"UK: Box Office Live","stream_type":"live","stream_id":113,"stream_icon":"{O}/img/ch113.png","epg_channel_id":"boxoffice.uk","added":"1714551200","category_id":"5","tv_archive":0,"tv_archive_duration":"0"})",
     "5", "boxoffice.uk", 0, "Box Office Live"},
}};

struct DemoItem {
    const char *json;
    const char *categoryId;
};

// Films (names written both as raw UTF-8 and as JSON escapes): the rating shapes ("8", "" with 0, null, 4.5 five-based, not a number), a
// missing and an empty container extension, a category that does not exist, non-ASCII
// names, a missing icon and a missing "added".
const std::array<DemoItem, 6> kDemoFilms = {{
    {R"({"num":1,"name":"The Long Voyage","stream_type":"movie","stream_id":2001,"stream_icon":"{O}/img/film2001.png","rating":"8","added":"1714550000","category_id":"10","container_extension":"mkv","custom_sid":"","direct_source":"","plot":"A sailor crosses three oceans to keep a promise."})",
     "10"},
    {R"({"num":2,"name":"Nordlicht – Die Rückkehr","stream_type":"movie","stream_id":2002,"stream_icon":"{O}/img/film2002.png","rating":"","rating_5based":0,"added":"1714560000","category_id":"11","container_extension":"mp4","plot":"\u00dcber den Winter am Polarkreis."})",
     "11"},
    {R"({"num":3,"name":"Caf\u00e9 au lait","stream_type":"movie","stream_id":2003,"stream_icon":"{O}/img/film2003.png","rating":null,"rating_5based":null,"added":"1714570000","category_id":"10","plot":null})",
     "10"},
    {R"({"num":4,"name":"Mountain Echoes","stream_type":"movie","stream_id":2004,"stream_icon":"{O}/img/film2004.png","rating":"9","rating_5based":4.5,"added":1714580000,"category_id":"12","container_extension":"","plot":"Two climbers, one rope."})",
     "12"},
    {R"({"num":5,"name":"Orphan Reel","stream_type":"movie","stream_id":2005,"stream_icon":"","rating":"abc","added":"1714590000","category_id":"999","container_extension":"mkv","plot":"A film whose category no longer exists."})",
     "999"},
    {R"J({"num":"6","name":"\u6771\u4eac\u306e\u591c (Tokyo Nights)","stream_type":"movie","stream_id":2006,"rating":"7.2","rating_5based":"3.6","category_id":"11","container_extension":"mp4","plot":"Neon, rain and a last train."})J",
     "11"},
}};

// The demo account's films: the same ids and containers (2001 is the MKV with three
// audio tracks), ratings as text, every one with a poster, a plot and a category.
const std::array<DemoItem, 6> kTidyFilms = {{
    {R"({"num":1,"name":"The Long Voyage","stream_type":"movie","stream_id":2001,"stream_icon":"{O}/img/film2001.png","rating":"8","rating_5based":4,"added":"1714550000","category_id":"10","container_extension":"mkv","plot":"A sailor crosses three oceans to keep a promise."})",
     "10"},
    {R"({"num":2,"name":"Nordlicht – Die Rückkehr","stream_type":"movie","stream_id":2002,"stream_icon":"{O}/img/film2002.png","rating":"7.4","rating_5based":3.7,"added":"1714560000","category_id":"11","container_extension":"mp4","plot":"A winter above the Arctic Circle."})",
     "11"},
    {R"({"num":3,"name":"Caf\u00e9 au lait","stream_type":"movie","stream_id":2003,"stream_icon":"{O}/img/film2003.png","rating":"6.8","rating_5based":3.4,"added":"1714570000","category_id":"10","container_extension":"mp4","plot":"Two neighbours share one kitchen and no opinions."})",
     "10"},
    {R"({"num":4,"name":"Mountain Echoes","stream_type":"movie","stream_id":2004,"stream_icon":"{O}/img/film2004.png","rating":"9","rating_5based":4.5,"added":"1714580000","category_id":"12","container_extension":"mp4","plot":"Two climbers, one rope."})",
     "12"},
    {R"({"num":5,"name":"Orphan Reel","stream_type":"movie","stream_id":2005,"stream_icon":"{O}/img/film2005.png","rating":"5.9","rating_5based":2.95,"added":"1714590000","category_id":"12","container_extension":"mkv","plot":"A projectionist finds a reel nobody remembers shooting."})",
     "12"},
    {R"J({"num":6,"name":"\u6771\u4eac\u306e\u591c (Tokyo Nights)","stream_type":"movie","stream_id":2006,"stream_icon":"{O}/img/film2006.png","rating":"7.2","rating_5based":3.6,"added":"1714600000","category_id":"11","container_extension":"mp4","plot":"Neon, rain and a last train."})J",
     "11"},
}};

const std::array<DemoItem, 3> kDemoSeries = {{
    {R"({"num":1,"name":"Harbour Lights","series_id":7,"cover":"{O}/img/series7.png","plot":"A coastal town keeps its secrets.","cast":"","director":"","genre":"Crime","releaseDate":"2021-03-01","last_modified":"1714550000.5","rating":"8","rating_5based":4,"backdrop_path":["{O}/img/series7-backdrop.png"],"youtube_trailer":"","episode_run_time":"45","category_id":"20"})",
     "20"},
    {R"({"num":2,"name":"\u0421\u0435\u0432\u0435\u0440\u043d\u044b\u0439 \u0432\u0435\u0442\u0435\u0440","series_id":"8","cover":"","plot":"Wind from the north.","genre":"Drama","last_modified":null,"added":"1714560000","rating":"","backdrop_path":[],"category_id":"22"})",
     "22"},
    {R"({"num":3,"name":"  The Odd Ones  ","series_id":9,"cover":null,"plot":"","genre":null,"category_id":"21"})",
     "21"},
}};

// Series details in the three shapes of "episodes": a map of season to list (with a
// season "0", an item filed under another season than its own, an item without id), a
// list of lists, and a map with a key that is no number and a season that is no list.
const char *const kDemoSeriesInfo[] = {
    R"({"seasons":[{"season_number":1,"name":"Season 1","episode_count":"3"},{"season_number":2,"name":"Season 2"}],"info":{"name":"Harbour Lights","cover":"","backdrop_path":["{O}/img/series7-backdrop.png"],"plot":"A coastal town keeps its secrets.","genre":"Crime","releaseDate":"2021-03-01","rating":"8","category_id":"20"},"episodes":{"2":[{"id":"9004","episode_num":"1","title":"Harbour Lights S02E01 - Low Tide","container_extension":"mkv","info":{"duration_secs":2700,"duration":"00:45:00","plot":"The tide goes out."},"season":2},{"id":"9005","episode_num":2,"title":"Harbour Lights S02E02 - Fog","container_extension":"mp4","info":{"duration_secs":"2640","duration":"00:44:00"},"season":"2"}],"1":[{"id":"9002","episode_num":2,"title":"","container_extension":"mp4","info":{"duration_secs":0,"duration":"01:02:03","plot":"An episode without a title."},"season":1},{"id":"9001","episode_num":1,"title":"Harbour Lights S01E01 - Arrival","container_extension":"mp4","info":{"duration_secs":2700},"season":1},{"id":"9006","episode_num":1,"title":"Special: Behind the Lights","container_extension":"mp4","info":[],"season":3},{"episode_num":9,"title":"An item without id"}],"0":[{"id":"9003","episode_num":3,"title":"Harbour Lights S01E03 - Storm","info":{"duration":"62:03"},"season":0}]}})",
    R"({"info":{"name":"\u0421\u0435\u0432\u0435\u0440\u043d\u044b\u0439 \u0432\u0435\u0442\u0435\u0440","cover":"","backdrop_path":["{O}/img/series8-backdrop.png"],"plot":"Wind from the north.","genre":"Drama"},"episodes":[[{"id":"9101","episode_num":1,"title":"Episode one","container_extension":"mp4","info":{"duration_secs":"1800"}},{"id":"9102","episode_num":2,"title":"Episode two","container_extension":"mp4","info":{"duration":"00:31:00"}}],[{"id":"9103","episode_num":1,"title":"\u0412\u0442\u043e\u0440\u043e\u0439 \u0441\u0435\u0437\u043e\u043d","container_extension":"mkv","info":{"duration_secs":1900}}]]})",
    R"({"info":[],"episodes":{"special":[{"id":9201,"episode_num":"1","title":" Pilot ","container_extension":null,"info":{"duration_secs":null,"duration":" 00:20:00 "}}],"2":"not a list","3":[]}})",
};

// The demo account's series, with the awkward set's ids and episode ids; episode titles
// name the episode only.
const std::array<DemoItem, 3> kTidySeries = {{
    {R"({"num":1,"name":"Harbour Lights","series_id":7,"cover":"{O}/img/series7.png","plot":"A coastal town keeps its secrets.","cast":"","director":"","genre":"Crime","releaseDate":"2021-03-01","last_modified":"1714550000","rating":"8","rating_5based":4,"backdrop_path":["{O}/img/series7-backdrop.png"],"episode_run_time":"45","category_id":"20"})",
     "20"},
    {R"({"num":2,"name":"\u0421\u0435\u0432\u0435\u0440\u043d\u044b\u0439 \u0432\u0435\u0442\u0435\u0440","series_id":8,"cover":"{O}/img/series8.png","plot":"Wind from the north.","genre":"Drama","last_modified":"1714560000","rating":"7","rating_5based":3.5,"backdrop_path":["{O}/img/series8-backdrop.png"],"category_id":"22"})",
     "22"},
    {R"({"num":3,"name":"The Odd Ones","series_id":9,"cover":"{O}/img/series9.png","plot":"A family of inventors and their neighbours.","genre":"Comedy","last_modified":"1714570000","rating":"7.5","rating_5based":3.75,"backdrop_path":[],"category_id":"21"})",
     "21"},
}};

const char *const kTidySeriesInfo[] = {
    R"({"seasons":[{"season_number":1,"name":"Season 1","episode_count":"3"},{"season_number":2,"name":"Season 2","episode_count":"2"}],"info":{"name":"Harbour Lights","cover":"{O}/img/series7.png","backdrop_path":["{O}/img/series7-backdrop.png"],"plot":"A coastal town keeps its secrets.","genre":"Crime","releaseDate":"2021-03-01","rating":"8","category_id":"20"},"episodes":{"1":[{"id":"9001","episode_num":1,"title":"Arrival","container_extension":"mp4","info":{"duration_secs":2700,"duration":"00:45:00","plot":"A stranger steps off the last ferry."},"season":1},{"id":"9002","episode_num":2,"title":"The Lighthouse","container_extension":"mp4","info":{"duration_secs":2640,"duration":"00:44:00","plot":"The keeper has not been seen for a week."},"season":1},{"id":"9003","episode_num":3,"title":"Storm","container_extension":"mp4","info":{"duration_secs":2820,"duration":"00:47:00","plot":"Nobody leaves the island tonight."},"season":1}],"2":[{"id":"9004","episode_num":1,"title":"Low Tide","container_extension":"mkv","info":{"duration_secs":2700,"duration":"00:45:00","plot":"The tide goes out."},"season":2},{"id":"9005","episode_num":2,"title":"Fog","container_extension":"mp4","info":{"duration_secs":2640,"duration":"00:44:00","plot":"A boat comes back without its crew."},"season":2}]}})",
    R"({"seasons":[{"season_number":1,"name":"Season 1","episode_count":"2"},{"season_number":2,"name":"Season 2","episode_count":"1"}],"info":{"name":"\u0421\u0435\u0432\u0435\u0440\u043d\u044b\u0439 \u0432\u0435\u0442\u0435\u0440","cover":"{O}/img/series8.png","backdrop_path":["{O}/img/series8-backdrop.png"],"plot":"Wind from the north.","genre":"Drama"},"episodes":{"1":[{"id":"9101","episode_num":1,"title":"First Frost","container_extension":"mp4","info":{"duration_secs":1800,"duration":"00:30:00","plot":"The station loses its radio."},"season":1},{"id":"9102","episode_num":2,"title":"White Road","container_extension":"mp4","info":{"duration_secs":1860,"duration":"00:31:00","plot":"A convoy sets out across the ice."},"season":1}],"2":[{"id":"9103","episode_num":1,"title":"Thaw","container_extension":"mkv","info":{"duration_secs":1900,"duration":"00:31:40","plot":"Spring, and old debts."},"season":2}]}})",
    R"({"seasons":[{"season_number":1,"name":"Season 1","episode_count":"1"}],"info":{"name":"The Odd Ones","cover":"{O}/img/series9.png","backdrop_path":[],"plot":"A family of inventors and their neighbours.","genre":"Comedy"},"episodes":{"1":[{"id":"9201","episode_num":1,"title":"Pilot","container_extension":"mp4","info":{"duration_secs":1200,"duration":"00:20:00","plot":"The toaster has opinions."},"season":1}]}})",
};

const int64_t kDemoEpisodeIds[] = {9001, 9002, 9003, 9004, 9005, 9006, 9101, 9102, 9103, 9201};

const char *const kLiveCategoriesDemo =
    R"({"category_id":"1","category_name":" News ","parent_id":0},{"category_id":"2","category_name":"Sports","parent_id":0},{"category_id":3,"category_name":"Kids","parent_id":0},{"category_id":"4","category_name":"Music","parent_id":"0"},{"category_id":"5","category_name":"Films & Series","parent_id":0},{"category_id":"6","category_name":"Unterhaltung – Komödie","parent_id":0},{"category_name":"An entry without id","parent_id":0})";
const char *const kVodCategoriesDemo =
    R"({"category_id":"10","category_name":"Drama","parent_id":0},{"category_id":"11","category_name":"Documentary","parent_id":0},{"category_id":12,"category_name":" Adventure ","parent_id":0})";
const char *const kSeriesCategoriesDemo =
    R"({"category_id":"20","category_name":"Crime","parent_id":0},{"category_id":"21","category_name":"Comedy","parent_id":0},{"category_id":"22","category_name":"Drama","parent_id":0})";

const char *const kLiveCategoriesTidy =
    R"({"category_id":"1","category_name":"News","parent_id":0},{"category_id":"2","category_name":"Sports","parent_id":0},{"category_id":"3","category_name":"Kids","parent_id":0},{"category_id":"4","category_name":"Music","parent_id":0},{"category_id":"5","category_name":"Films & Series","parent_id":0},{"category_id":"6","category_name":"Comedy","parent_id":0})";
const char *const kVodCategoriesTidy =
    R"({"category_id":"10","category_name":"Drama","parent_id":0},{"category_id":"11","category_name":"Documentary","parent_id":0},{"category_id":"12","category_name":"Adventure","parent_id":0})";

constexpr int kFirstGeneratedLiveCategory = 7;
constexpr int kFirstGeneratedVodCategory = 13;
constexpr int kFirstGeneratedSeriesCategory = 23;
constexpr int64_t kFirstChannelId = 101;
constexpr int64_t kFirstFilmId = 2001;
constexpr int64_t kFirstSeriesId = 7;
constexpr int64_t kFirstGeneratedEpisodeId = 1000000;

const char *const kAdjectives[] = {"Golden", "Silent", "Northern", "Hidden", "Electric", "Crimson", "Quiet",
                                   "Wild",   "Broken", "Bright",   "Endless", "Lost",    "Secret",  "Blue",
                                   "Final",  "Second", "Midnight", "Rising",  "Frozen",  "Distant"};
const char *const kNouns[] = {"River",  "Harbour", "Signal", "Garden", "Empire", "Voyage",  "Station",
                              "Summit", "Mirror",  "Orchard", "Valley", "Letters", "Archive", "Compass",
                              "Lantern", "Frontier", "Island", "Season", "Avenue", "Horizon"};
const char *const kPrefixes[] = {"UK: ", "US: ", "DE: ", "FR: ", "UKX: ", "uk: ", "", "IT: "};
const char *const kGenres[] = {"Drama", "Comedy", "Crime", "Documentary", "Adventure", "Family"};

template <typename T, size_t N>
const T &pick(const T (&list)[N], uint64_t h)
{
    return list[h % N];
}

// A demo item as written, unless a category filter leaves it out.
template <typename Demo>
bool writeDemo(const Demo &demo, const std::string &origin, const std::string &categoryId, std::string &out)
{
    if (!categoryId.empty() && categoryId != demo.categoryId)
        return false;
    out += withOrigin(demo.json, origin);
    return true;
}

// The category of a generated item (one of count ids from first), or none when a
// category filter leaves the item out.
std::optional<std::string> generatedCategory(uint64_t h, int first, int count, const std::string &categoryId)
{
    std::string category = std::to_string(first + static_cast<int>(h % static_cast<uint64_t>(count)));
    if (!categoryId.empty() && categoryId != category)
        return std::nullopt;
    return category;
}

} // namespace

std::string generatedTitle(uint64_t seed, uint64_t a, uint64_t b)
{
    const uint64_t h = hashOf(seed, a, b, 17);
    return std::string(pick(kAdjectives, h)) + " " + pick(kNouns, h >> 20);
}

std::string withOrigin(std::string_view text, const std::string &origin)
{
    std::string out;
    out.reserve(text.size() + 64);
    size_t pos = 0;
    while (true) {
        const size_t at = text.find("{O}", pos);
        if (at == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, at - pos));
        out.append(origin);
        pos = at + 3;
    }
}

std::string drain(const Chunker &chunker)
{
    std::string out;
    while (chunker(out)) {
    }
    return out;
}

std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

Chunker jsonArray(int count, std::function<bool(int index, std::string &out)> writeItem)
{
    struct State {
        int next = 0;
        bool any = false;
        bool opened = false;
    };
    auto state = std::make_shared<State>();
    return [state, count, writeItem = std::move(writeItem)](std::string &out) {
        if (!state->opened) {
            out.push_back('[');
            state->opened = true;
        }
        const int end = std::min(count, state->next + 512);
        std::string item;
        for (; state->next < end; ++state->next) {
            item.clear();
            if (!writeItem(state->next, item))
                continue;
            if (state->any)
                out.push_back(',');
            out += item;
            state->any = true;
        }
        if (state->next >= count) {
            out.push_back(']');
            return false;
        }
        return true;
    };
}

Catalog::Catalog(Sizes sizes) : m_sizes(sizes)
{
    m_sizes.channels = std::max(0, m_sizes.channels);
    m_sizes.films = std::max(0, m_sizes.films);
    m_sizes.series = std::max(0, m_sizes.series);
    m_sizes.guideDays = std::clamp(m_sizes.guideDays, 1, 31);
}

const Account *Catalog::findAccount(std::string_view user) const
{
    for (const Account &account : kAccounts)
        if (account.name == user)
            return &account;
    return nullptr;
}

std::string Catalog::userAndServerInfo(const Account &account, const std::string &password, const std::string &status,
                                       const std::string &expDate, int64_t now, int httpPort, int httpsPort) const
{
    std::string out = R"({"user_info":{"username":)";
    appendJsonString(out, account.name);
    out += R"(,"password":)";
    appendJsonString(out, password);
    out += R"(,"status":)";
    appendJsonString(out, status);
    out += R"(,"exp_date":)" + expDate + ',';
    out += account.userInfoExtra;
    out += R"(},"server_info":{"url":"127.0.0.1","port":")" + std::to_string(httpPort) + R"(","https_port":")" +
           std::to_string(httpsPort) +
           R"(","server_protocol":"http","rtmp_port":"0","timezone":"Europe/Berlin","timestamp_now":)" +
           std::to_string(now) + R"(,"time_now":")" + wallClockText(now, berlinOffsetSeconds(now)) + R"("}})";
    return out;
}

int Catalog::liveCategoryCount() const
{
    const int generated = m_sizes.channels - static_cast<int>(kDemoChannels.size());
    return generated > 0 ? std::clamp(generated / 250, 1, 200) : 0;
}

int Catalog::vodCategoryCount() const
{
    const int generated = m_sizes.films - static_cast<int>(kDemoFilms.size());
    return generated > 0 ? std::clamp(generated / 500, 1, 300) : 0;
}

int Catalog::seriesCategoryCount() const
{
    const int generated = m_sizes.series - static_cast<int>(kDemoSeries.size());
    return generated > 0 ? std::clamp(generated / 100, 1, 100) : 0;
}

namespace {
const std::array<DemoChannel, 13> &channelsOf(LineUp lineUp)
{
    return lineUp == LineUp::Tidy ? kTidyChannels : kDemoChannels;
}
const std::array<DemoItem, 6> &filmsOf(LineUp lineUp)
{
    return lineUp == LineUp::Tidy ? kTidyFilms : kDemoFilms;
}
const std::array<DemoItem, 3> &seriesOf(LineUp lineUp)
{
    return lineUp == LineUp::Tidy ? kTidySeries : kDemoSeries;
}

std::string categoryList(const char *demo, int generated, int firstId, const char *label)
{
    std::string out = "[";
    out += demo;
    for (int i = 0; i < generated; ++i) {
        out += R"(,{"category_id":")" + std::to_string(firstId + i) + R"(","category_name":")" + label + " " +
               std::to_string(i + 1) + R"(","parent_id":0})";
    }
    out += ']';
    return out;
}
} // namespace

int Catalog::handWrittenChannels()
{
    return static_cast<int>(kDemoChannels.size());
}

std::string Catalog::liveCategories(LineUp lineUp) const
{
    return categoryList(lineUp == LineUp::Tidy ? kLiveCategoriesTidy : kLiveCategoriesDemo, liveCategoryCount(), kFirstGeneratedLiveCategory, "Channels");
}

std::string Catalog::vodCategories(LineUp lineUp) const
{
    return categoryList(lineUp == LineUp::Tidy ? kVodCategoriesTidy : kVodCategoriesDemo, vodCategoryCount(), kFirstGeneratedVodCategory, "Films");
}

std::string Catalog::seriesCategories(LineUp) const
{
    return categoryList(kSeriesCategoriesDemo, seriesCategoryCount(), kFirstGeneratedSeriesCategory, "Series");
}

ChannelInfo Catalog::channelAt(int index, LineUp lineUp) const
{
    ChannelInfo info;
    info.index = index;
    info.streamId = kFirstChannelId + index;
    info.mediaSlot = index % 12;
    info.altAudio = info.mediaSlot == 9;
    if (index < static_cast<int>(kDemoChannels.size())) {
        const DemoChannel &demo = channelsOf(lineUp)[static_cast<size_t>(index)];
        info.name = demo.guideName;
        info.epgId = demo.epgId;
        info.archiveDays = demo.archiveDays;
        return info;
    }
    info.name = generatedTitle(m_sizes.seed, 1, static_cast<uint64_t>(index)) + " " + std::to_string(index + 1);
    if (index % 59 == 0)
        info.epgId.clear();
    else if (index % 53 == 0)
        info.epgId = "gen" + std::to_string(index - 1) + ".tv"; // shared with the channel before
    else
        info.epgId = "gen" + std::to_string(index) + ".tv";
    if (index % 5 == 0)
        info.archiveDays = 2;
    else if (index % 7 == 0)
        info.archiveDays = 1;
    return info;
}

std::optional<ChannelInfo> Catalog::channelById(int64_t streamId, LineUp lineUp) const
{
    const int64_t index = streamId - kFirstChannelId;
    if (index < 0 || index >= m_sizes.channels)
        return std::nullopt;
    return channelAt(static_cast<int>(index), lineUp);
}

std::string Catalog::channelIcon(const std::string &origin, int index, LineUp lineUp) const
{
    if (index < static_cast<int>(kDemoChannels.size())) {
        const std::string_view json = channelsOf(lineUp)[static_cast<size_t>(index)].json;
        const size_t at = json.find(R"("stream_icon":")");
        if (at == std::string_view::npos)
            return {};
        const size_t start = at + 15;
        const size_t end = json.find('"', start);
        return withOrigin(json.substr(start, end - start), origin);
    }
    if (index % 50 == 0)
        return {};
    return origin + "/img/ch" + std::to_string(kFirstChannelId + index) + ".png";
}

bool Catalog::writeLive(int index, const std::string &origin, const std::string &categoryId, LineUp lineUp,
                        std::string &out) const
{
    if (index < static_cast<int>(kDemoChannels.size()))
        return writeDemo(channelsOf(lineUp)[static_cast<size_t>(index)], origin, categoryId, out);
    const uint64_t h = hashOf(m_sizes.seed, 2, static_cast<uint64_t>(index));
    const auto category = generatedCategory(h, kFirstGeneratedLiveCategory, liveCategoryCount(), categoryId);
    if (!category)
        return false;
    const ChannelInfo info = channelAt(index, lineUp);
    const int64_t id = info.streamId;

    out += R"({"num":)";
    if (index % 97 == 0)
        out += R"("")";
    else if (index % 101 == 0)
        out += R"(" 7 ")";
    else if (index % 103 == 0)
        out += R"("05")";
    else if (index % 89 == 0)
        out += std::to_string(index + 1);
    else
        out += '"' + std::to_string(index + 1) + '"';
    out += R"(,"name":)";
    appendJsonString(out, std::string(pick(kPrefixes, h >> 8)) + info.name);
    out += R"(,"stream_type":"live","stream_id":)" + std::to_string(id);
    if (index % 4999 == 0)
        out += R"(,"stream_icon":")" + origin + R"(/img/huge-logo.png")";
    else if (index % 211 == 0)
        out += R"(,"stream_icon":")" + origin + "/img/missing-ch" + std::to_string(id) + R"(.png")";
    else if (index % 50 != 0)
        out += R"(,"stream_icon":")" + origin + "/img/ch" + std::to_string(id) + R"(.png")";
    if (index % 59 != 0) {
        out += R"(,"epg_channel_id":)";
        appendJsonString(out, info.epgId);
    }
    out += R"(,"added":")" + std::to_string(1700000000 + static_cast<int64_t>(h % 20000000)) + '"';
    out += R"(,"category_id":")" + *category + '"';
    if (info.archiveDays == 2)
        out += R"(,"tv_archive":1,"tv_archive_duration":"2")";
    else if (info.archiveDays == 1)
        out += R"(,"tv_archive":1)";
    else
        out += R"(,"tv_archive":0,"tv_archive_duration":0)";
    out += '}';
    return true;
}

bool Catalog::writeFilm(int index, const std::string &origin, const std::string &categoryId, LineUp lineUp,
                        std::string &out) const
{
    if (index < static_cast<int>(kDemoFilms.size()))
        return writeDemo(filmsOf(lineUp)[static_cast<size_t>(index)], origin, categoryId, out);
    const uint64_t h = hashOf(m_sizes.seed, 3, static_cast<uint64_t>(index));
    const auto category = generatedCategory(h, kFirstGeneratedVodCategory, vodCategoryCount(), categoryId);
    if (!category)
        return false;
    const int64_t id = kFirstFilmId + index;
    const int rating10 = static_cast<int>((h >> 12) % 91); // 0.0 .. 9.0
    char rating[32];
    std::snprintf(rating, sizeof rating, "%d.%d", rating10 / 10, rating10 % 10);
    char rating5[32];
    std::snprintf(rating5, sizeof rating5, "%.2f", rating10 / 20.0);

    out += R"({"num":)" + std::to_string(index + 1) + R"(,"name":)";
    appendJsonString(out, generatedTitle(m_sizes.seed, 3, static_cast<uint64_t>(index)) + " (" +
                              std::to_string(1960 + static_cast<int>((h >> 24) % 65)) + ")");
    out += R"(,"stream_type":"movie","stream_id":)" + std::to_string(id);
    if (index % 40 != 0)
        out += R"(,"stream_icon":")" + origin + "/img/film" + std::to_string(id) + R"(.png")";
    if (index % 9 == 0)
        out += R"(,"rating":"")";
    else
        out += R"(,"rating":")" + std::string(rating) + R"(","rating_5based":)" + rating5;
    out += R"(,"added":")" + std::to_string(1600000000 + static_cast<int64_t>((h >> 30) % 100000000)) + '"';
    out += R"(,"category_id":")" + *category + '"';
    out += R"(,"container_extension":")" + std::string((h >> 40) % 3 == 0 ? "mkv" : "mp4") + '"';
    out += R"(,"plot":"A generated film for the large catalogue."})";
    return true;
}

bool Catalog::writeSeries(int index, const std::string &origin, const std::string &categoryId, LineUp lineUp,
                          std::string &out) const
{
    if (index < static_cast<int>(kDemoSeries.size()))
        return writeDemo(seriesOf(lineUp)[static_cast<size_t>(index)], origin, categoryId, out);
    const uint64_t h = hashOf(m_sizes.seed, 4, static_cast<uint64_t>(index));
    const auto category = generatedCategory(h, kFirstGeneratedSeriesCategory, seriesCategoryCount(), categoryId);
    if (!category)
        return false;
    const int64_t id = kFirstSeriesId + index;
    out += R"({"num":)" + std::to_string(index + 1) + R"(,"name":)";
    appendJsonString(out, "The " + generatedTitle(m_sizes.seed, 4, static_cast<uint64_t>(index)));
    out += R"(,"series_id":)" + std::to_string(id) + R"(,"cover":")" + origin + "/img/series" + std::to_string(id) +
           R"(.png","plot":"A generated series.","genre":")" + pick(kGenres, h >> 5) + R"(","last_modified":")" +
           std::to_string(1650000000 + static_cast<int64_t>((h >> 16) % 60000000)) + R"(","category_id":")" +
           *category + R"("})";
    return true;
}

Chunker Catalog::liveStreams(const std::string &origin, const std::string &categoryId, LineUp lineUp) const
{
    return jsonArray(m_sizes.channels, [this, origin, categoryId, lineUp](int index, std::string &out) {
        return writeLive(index, origin, categoryId, lineUp, out);
    });
}

Chunker Catalog::vodStreams(const std::string &origin, const std::string &categoryId, LineUp lineUp) const
{
    return jsonArray(m_sizes.films, [this, origin, categoryId, lineUp](int index, std::string &out) {
        return writeFilm(index, origin, categoryId, lineUp, out);
    });
}

Chunker Catalog::seriesList(const std::string &origin, const std::string &categoryId, LineUp lineUp) const
{
    return jsonArray(m_sizes.series, [this, origin, categoryId, lineUp](int index, std::string &out) {
        return writeSeries(index, origin, categoryId, lineUp, out);
    });
}

std::string Catalog::seriesInfo(const std::string &origin, int64_t seriesId, LineUp lineUp) const
{
    const int64_t index = seriesId - kFirstSeriesId;
    if (index < 0 || index >= m_sizes.series)
        return R"({"seasons":[],"info":[],"episodes":[]})";
    if (index < static_cast<int64_t>(kDemoSeries.size()))
        return withOrigin(lineUp == LineUp::Tidy ? kTidySeriesInfo[index] : kDemoSeriesInfo[index], origin);

    const uint64_t h = hashOf(m_sizes.seed, 5, static_cast<uint64_t>(index));
    const int seasons = 1 + static_cast<int>(h % 3);
    std::string out = R"({"info":{"name":)";
    appendJsonString(out, "The " + generatedTitle(m_sizes.seed, 4, static_cast<uint64_t>(index)));
    out += R"(,"cover":")" + origin + "/img/series" + std::to_string(seriesId) + R"(.png","plot":"A generated series.","genre":")" +
           pick(kGenres, h >> 5) + R"("},"episodes":{)";
    for (int season = 1; season <= seasons; ++season) {
        if (season > 1)
            out += ',';
        out += '"' + std::to_string(season) + R"(":[)";
        const int episodes = 4 + static_cast<int>((h >> (8 * season)) % 5);
        for (int episode = 1; episode <= episodes; ++episode) {
            if (episode > 1)
                out += ',';
            const int64_t episodeId = kFirstGeneratedEpisodeId + seriesId * 64 + season * 16 + episode;
            out += R"({"id":")" + std::to_string(episodeId) + R"(","episode_num":)" + std::to_string(episode) +
                   R"(,"title":)";
            appendJsonString(out, "Episode " + std::to_string(episode) + " - " +
                                      generatedTitle(m_sizes.seed, static_cast<uint64_t>(seriesId),
                                                     static_cast<uint64_t>(season * 100 + episode)));
            out += R"(,"container_extension":")" + std::string(episode % 4 == 0 ? "mkv" : "mp4") +
                   R"(","info":{"duration_secs":)" + std::to_string(1500 + (episode * 97) % 1500) +
                   R"(},"season":)" + std::to_string(season) + '}';
        }
        out += ']';
    }
    out += "}}";
    return out;
}

bool Catalog::isFilm(int64_t streamId) const
{
    return streamId >= kFirstFilmId && streamId < kFirstFilmId + m_sizes.films;
}

bool Catalog::isEpisode(int64_t streamId) const
{
    for (int64_t id : kDemoEpisodeIds)
        if (id == streamId)
            return true;
    if (streamId <= kFirstGeneratedEpisodeId)
        return false;
    const int64_t rest = streamId - kFirstGeneratedEpisodeId;
    const int64_t seriesId = rest / 64;
    const int64_t index = seriesId - kFirstSeriesId;
    const int64_t season = (rest % 64) / 16;
    const int64_t episode = rest % 16;
    return index >= static_cast<int64_t>(kDemoSeries.size()) && index < m_sizes.series && season >= 1 &&
           season <= 3 && episode >= 1 && episode <= 8;
}

} // namespace panel
