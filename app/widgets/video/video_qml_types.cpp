// The player's picture types in the QML module "Lunor": registered when the library is
// loaded (or when the application object is made, whichever comes later), so any view
// host can use them.

#include "widgets/video/media_engine.h"
#include "widgets/video/video_view.h"
#include "widgets/video_screen_android.h"
#include "widgets/live_preview.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace {

void registerVideoQmlTypes()
{
    using namespace lunor;
    constexpr const char *uri = "Lunor";
    qmlRegisterUncreatableType<MediaEngine>(uri, 1, 0, "MediaEngine",
                                            QStringLiteral("Engines belong to the view that plays them"));
    qmlRegisterType<VideoView>(uri, 1, 0, "VideoView");
    qmlRegisterType<VideoScreenAndroidState>(uri, 1, 0, "VideoScreenAndroidState");
    qmlRegisterType<LivePreviewState>(uri, 1, 0, "LivePreviewState");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerVideoQmlTypes)
