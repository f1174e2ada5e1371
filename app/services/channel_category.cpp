#include "services/channel_category.h"

#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>

namespace lunor::channel_category {

namespace {

struct GenreWord
{
    QStringView word;
    int genre;
};

// Every genre's words, in genre order.
constexpr GenreWord kGenreWords[] = {
    {u"sport", 0},   {u"arena", 0},
    {u"news", 1},    {u"lajm", 1},      {u"rtk", 1},       {u"rtv", 1},   {u"alsat", 1},
    {u"kids", 2},    {u"baby", 2},      {u"cartoon", 2},   {u"nick", 2},  {u"disney", 2},
    {u"music", 3},   {u"muzik", 3},     {u"mtv", 3},
    {u"film", 4},    {u"movie", 4},     {u"cinema", 4},    {u"kino", 4},  {u"hbo", 4}, {u"fox", 4},
    {u"doc", 5},     {u"nat geo", 5},   {u"discovery", 5}, {u"history", 5},
};
constexpr int kOtherGenre = 6;
const char *const kGenreNames[] = {"sports", "news", "kids", "music", "movies", "documentary", "entertainment"};

// The genre of a lower-cased name: one pass over its characters, trying only the words
// that begin with each one; the lowest genre met wins, as if the genres were tried in
// order.
int genreOfLowered(QStringView name)
{
    int best = kOtherGenre;
    for (qsizetype i = 0; i < name.size() && best > 0; ++i) {
        const char16_t c = name[i].unicode();
        if (c < u'a' || c > u'z')
            continue;
        for (const GenreWord &w : kGenreWords) {
            if (w.genre < best && w.word[0] == c && name.sliced(i).startsWith(w.word))
                best = w.genre;
        }
    }
    return best;
}

} // namespace

int indexOf(const QString &channelName)
{
    // ASCII names (nearly all) are lowered here; others as QString::toLower does.
    QVarLengthArray<char16_t, 128> lowered(channelName.size());
    const QChar *in = channelName.constData();
    for (qsizetype i = 0; i < channelName.size(); ++i) {
        char16_t c = in[i].unicode();
        if (c >= 0x80)
            return genreOfLowered(channelName.toLower());
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        lowered[i] = c;
    }
    return genreOfLowered(QStringView(lowered.constData(), lowered.size()));
}

QString nameOf(int index)
{
    return QString::fromLatin1(kGenreNames[std::clamp(index, 0, kOtherGenre)]);
}

} // namespace lunor::channel_category
