// The panel's HTTP side: one request handler for both the http and the https server.
#pragma once

#include "catalog.h"
#include "control.h"
#include "extensions.h"
#include "guide.h"
#include "media.h"
#include "reply.h"

#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace panel {

struct RequestContext;

class Panel
{
public:
    Panel(const Catalog &catalog, const MediaLibrary &media);

    // Installs the handler on a server; `https` tells the schemes apart in the log and in
    // the absolute addresses the panel writes.
    void install(httplib::Server &server, bool https);
    void setPorts(int httpPort, int httpsPort);

private:
    void handle(const httplib::Request &req, httplib::Response &res, bool https);
    void control(const RequestContext &ctx, httplib::Response &res);
    void route(const RequestContext &ctx, Reply &reply);

    void playerApi(const RequestContext &ctx, Reply &reply);
    void xmltv(const RequestContext &ctx, Reply &reply);
    void stream(const RequestContext &ctx, Reply &reply);
    void image(const RequestContext &ctx, Reply &reply);
    void externalGuide(const RequestContext &ctx, Reply &reply);

    void liveTs(const RequestContext &ctx, const ChannelInfo &channel, const std::string &user, Reply &reply);
    void hlsMaster(const RequestContext &ctx, const ChannelInfo &channel, Reply &reply);
    void hlsVariant(const RequestContext &ctx, const std::string &track, Reply &reply);
    void hlsSegment(const std::string &track, int64_t sequence, Reply &reply);
    void timeshift(const RequestContext &ctx, const ChannelInfo &channel, int minutes, const std::string &ext,
                   Reply &reply);
    void file(const std::string &path, const std::string &contentType, Reply &reply);

    double hlsElapsed(int64_t streamId) const;

    const Catalog &m_catalog;
    Guide m_guide;
    const MediaLibrary &m_media;
    ControlState m_control;
    Extensions m_extensions;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    int64_t m_originMs; // wall-clock origin of the live HLS timelines

    // The guide documents made last, each with its gzip form once asked for: a
    // document depends only on the origin it names and the half hour of now, so it is
    // made once per origin and half hour rather than for every request.
    struct GuideDocument {
        std::string key; // origin and half hour
        std::shared_ptr<const std::string> plain;
        std::shared_ptr<const std::string> gzip;
    };
    std::mutex m_guideMutex;
    std::vector<GuideDocument> m_guideDocuments; // the newest last, at most a few
    std::mutex m_imageMutex;
    std::map<std::string, std::shared_ptr<const std::string>> m_images;
};

} // namespace panel
