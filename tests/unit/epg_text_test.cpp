// A guide entry written straight as text is byte for byte its map's serialized text,
// with every text given to the writer's function first.

#include "model/list.h"
#include "utils/json.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using lunor::EPG;
using lunor::Json;

TEST(EpgText, TheTextIsTheMapsText)
{
    const EPG entries[] = {
        EPG::fromSeconds(1714550000, 1714553600, QStringLiteral("News")),
        EPG::fromSeconds(0, 1, QString()),
        EPG(QStringLiteral("20240501120000 +0000"), QStringLiteral(" 1714553600"), QStringLiteral("Kept texts")),
        EPG(QString(), QString(), QString::fromUtf8("Quote \" back \\ tab \t line \n bell \x07 caf\xC3\xA9 \xF0\x9F\x98\x80")),
        EPG::fromSeconds(1714550000, 1714553600, QStringLiteral("http://user:secret@host/live/user/secret/1.ts")),
    };
    for (const EPG &entry : entries) {
        QByteArray text = "x";
        entry.appendJson(text);
        EXPECT_EQ(text, "x" + entry.toJson().serialize());

        const Json map = entry.toJson();
        Json masked = Json::object();
        for (const Json::Member &member : map.members())
            masked.insert(member.first, Json(lunor::maskAddressPassword(member.second.string())));
        QByteArray maskedText;
        entry.appendJson(maskedText, &lunor::maskAddressPassword);
        EXPECT_EQ(maskedText, masked.serialize());
    }
}
