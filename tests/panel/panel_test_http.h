// Small HTTP and JSON helpers shared by the test panel's own tests.
#pragma once

#include "support/panel_fixture.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QDateTime>
#include <QRegularExpression>

#include <string>

namespace lunor::test {

// A plain client on the panel's http port that shows bodies exactly as sent.
inline httplib::Client panelClient(const TestPanel &panel)
{
    httplib::Client client("127.0.0.1", panel.httpPort());
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    client.set_decompress(false);
    client.set_url_encode(false); // targets go out exactly as the test wrote them
    return client;
}

inline httplib::Result panelGet(const TestPanel &panel, const std::string &target, const httplib::Headers &headers = {})
{
    httplib::Headers all = headers;
    if (!all.count("Accept-Encoding"))
        all.emplace("Accept-Encoding", "identity");
    return panelClient(panel).Get(target.c_str(), all);
}

inline QJsonDocument parseJson(const std::string &body)
{
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    return error.error == QJsonParseError::NoError ? doc : QJsonDocument();
}

inline QString qs(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace lunor::test
