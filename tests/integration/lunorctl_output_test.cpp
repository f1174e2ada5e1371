// lunorctl's list answers are written a block of elements at a time on workers: the
// line must be byte for byte what writing the whole array as one value gives, masked
// and raw, on a real channel list of the test panel.

#include "output.h"

#include "model/list.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "support/panel_fixture.h"
#include "utils/http.h"
#include "utils/log.h"

#include <QCoroTask>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace lunor;
using test::TestPanel;

namespace {

struct Written {
    QByteArray text;
    qsizetype largestPiece = 0;
    int pieces = 0;
};

Written writeAll(const ctl::ElementList &list, bool raw)
{
    Written out;
    QCoro::waitFor(ctl::writeList(list, raw, [&out](QByteArrayView piece) {
        out.text += piece;
        out.largestPiece = std::max(out.largestPiece, piece.size());
        ++out.pieces;
    }));
    return out;
}

// The first `count` channels as the playlist verb lists them: each channel's text
// written straight (`direct`), or from its map.
ctl::ElementList firstChannels(const ChannelVector &channels, std::size_t count, bool direct = true)
{
    auto copies = std::make_shared<std::vector<ListModel>>();
    for (std::size_t i = 0; i < count; ++i)
        copies->push_back(*channels[i]);
    ctl::ElementList list{count, [copies](std::size_t i) { return (*copies)[i].toJson(); }};
    if (direct)
        list.text = [copies](std::size_t i, bool raw, QByteArray &out) { ctl::appendChannelText((*copies)[i], raw, out); };
    return list;
}

// Masking written the plain way, every value rebuilt: what ctl::masked must give.
Json referenceMasked(const Json &value)
{
    if (value.isString())
        return Json(maskAddressPassword(value.string()));
    if (value.isArray()) {
        Json out = Json::array();
        for (const Json &item : value.items())
            out.append(referenceMasked(item));
        return out;
    }
    if (value.isObject()) {
        Json out = Json::object();
        for (const Json::Member &member : value.members()) {
            const bool secret = member.first.compare(QLatin1String("token"), Qt::CaseInsensitive) == 0
                                || member.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
            out.insert(member.first, secret && member.second.isString() ? Json("***") : referenceMasked(member.second));
        }
        return out;
    }
    return value;
}

} // namespace

TEST(LunorctlOutput, MaskingChangesOnlySecrets)
{
    // Secrets first, in the middle and last, nested in lists and maps, beside values
    // that hold none (kept as they stand).
    const char *const cases[] = {
        R"({"password":"p","a":1})",
        R"({"a":[1,"x",{"b":"http://u:pw@host/live/u/pw/1.ts"}],"Token":"t"})",
        R"([{"x":"y"},{"z":["https://h/movie/user/secret/2.mp4?password=s&k=1"]},3])",
        R"({"a":{"b":{"c":"plain"}},"d":[[],{}],"password":7})",
        R"(["a","b",{"password":null}])",
        R"({"url":"http://h/player_api.php?username=u&PASSWORD=p#f"})",
    };
    for (const char *text : cases) {
        const Json value = *Json::parse(QByteArrayView(text));
        EXPECT_EQ(ctl::masked(value).serialize(), referenceMasked(value).serialize()) << text;
    }
    const Json untouched = *Json::parse(QByteArrayView(R"([{"title":"News","start":"1"},"http://h/img/1.png"])"));
    EXPECT_EQ(ctl::masked(untouched).serialize(), untouched.serialize());
}

TEST(LunorctlOutput, ListAnswerIsTheTextOfTheWholeArray)
{
    // 9,000 channels: the records are built in slices on several workers (one whole
    // slice and a part of one), the answer written in blocks of 256.
    TestPanel panel(test::PanelOptions{.extraArgs = {"--channels", "9000", "--guide-days", "1"}});
    HttpClient::setTestCaFile(QString::fromStdString(panel.caPath()));
    SablewaveBackend::resetForTests();
    ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel.httpsOrigin()))));
    QTemporaryDir store;
    LocalStorage::resetForTests();
    QCoro::waitFor(LocalStorage::init(store.path()));

    // The awkward account puts a different password, escapes and non-ASCII text in
    // every address, which the masked form hides and the raw form keeps.
    for (const auto &[user, password] : {std::pair{test::kDemoUser, test::kDemoPassword},
                                         std::pair{test::kAwkwardUser, test::kAwkwardPassword}}) {
        SCOPED_TRACE(user);
        const ChannelList records = QCoro::waitFor(
            SablewaveBackend::playlistRecords(QString::fromUtf8(user), QString::fromUtf8(password)));
        ChannelVector channels = *records;
        CatalogRepository::sortByChannelNumber(channels);
        ASSERT_FALSE(channels.front()->epg()->empty()) << "the channels carry guide entries";

        // Every stream of the panel is one record, whatever slice it was built in.
        const Json streams = QCoro::waitFor(SablewaveBackend::get(SablewaveBackend::api(
            QString::fromUtf8(user), QString::fromUtf8(password), {{"action", "get_live_streams"}})));
        ASSERT_EQ(streams.size(), 9000u);
        QStringList panelIds, recordIds;
        for (const Json &stream : streams.items())
            panelIds << stream.textOf(u"stream_id") + u'|' + stream.textOf(u"epg_channel_id");
        for (const ListModelPtr &channel : *records)
            recordIds << channel->id() + u'|' + channel->epgFile();
        panelIds.sort();
        recordIds.sort();
        ASSERT_EQ(recordIds, panelIds);

        for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(256), std::size_t(257),
                                        std::size_t(600), channels.size()}) {
            Json whole = Json::array();
            for (std::size_t i = 0; i < count; ++i)
                whole.append(channels[i]->toJson());
            if (count == channels.size()) {
                EXPECT_TRUE(ctl::masked(whole).serialize() == referenceMasked(whole).serialize());
            }
            for (const auto &[raw, direct] : {std::pair{false, true}, std::pair{true, true}, std::pair{false, false},
                                              std::pair{true, false}}) {
                SCOPED_TRACE(testing::Message() << count << " channels, raw " << raw << ", direct " << direct);
                const Written written = writeAll(firstChannels(channels, count, direct), raw);
                const QByteArray expected = ctl::answerText(whole, raw);
                ASSERT_EQ(written.text.size(), expected.size());
                EXPECT_TRUE(written.text == expected);
                if (count >= 600) {
                    EXPECT_LT(written.largestPiece, expected.size() / 2) << "written in pieces, not whole";
                }
            }
        }
        // The masked answer hides the password that the raw one keeps.
        const QByteArray secret = SablewaveBackend::encodePathComponent(QString::fromUtf8(password));
        EXPECT_FALSE(writeAll(firstChannels(channels, 600), false).text.contains("/" + secret + "/"));
        EXPECT_TRUE(writeAll(firstChannels(channels, 600), true).text.contains("/" + secret + "/"));
    }

    SablewaveBackend::resetForTests();
    SablewaveBackend::setOriginForTests(QUrl());
    HttpClient::setTestCaFile(QString());
    LocalStorage::resetForTests();
}
