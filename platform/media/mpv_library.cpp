#include "platform/media/mpv_library.h"

#include <QLoggingCategory>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcMediaLibrary, "lunor.platform.media", QtInfoMsg)

namespace lunor::platform {

namespace {

QString loaderError()
{
    const char *text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

template <class Function>
bool resolve(void *library, const char *name, Function &slot, QString *error)
{
    dlerror(); // clears an earlier error
    slot = reinterpret_cast<Function>(dlsym(library, name));
    if (slot)
        return true;
    if (error)
        *error = loaderError();
    return false;
}

} // namespace

QByteArray mpvLibraryFile()
{
    return QByteArrayLiteral("libmpv.so.") + QByteArray::number(qulonglong(MPV_CLIENT_API_VERSION >> 16));
}

std::unique_ptr<MpvLibrary> loadMpvLibrary(const QByteArray &file, QString *error)
{
    // Once resolved, never closed: players may be destroyed on worker threads until the
    // process ends, and the media libraries keep process-wide state.
    void *library = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        if (error)
            *error = loaderError();
        return nullptr;
    }
    auto mpv = std::make_unique<MpvLibrary>();
    const bool resolved = resolve(library, "mpv_create", mpv->create, error)
        && resolve(library, "mpv_initialize", mpv->initialize, error)
        && resolve(library, "mpv_terminate_destroy", mpv->terminateDestroy, error)
        && resolve(library, "mpv_set_option_string", mpv->setOptionString, error)
        && resolve(library, "mpv_set_property_async", mpv->setPropertyAsync, error)
        && resolve(library, "mpv_command_async", mpv->commandAsync, error)
        && resolve(library, "mpv_observe_property", mpv->observeProperty, error)
        && resolve(library, "mpv_wait_event", mpv->waitEvent, error)
        && resolve(library, "mpv_set_wakeup_callback", mpv->setWakeupCallback, error)
        && resolve(library, "mpv_error_string", mpv->errorString, error)
        && resolve(library, "mpv_render_context_create", mpv->renderContextCreate, error)
        && resolve(library, "mpv_render_context_free", mpv->renderContextFree, error)
        && resolve(library, "mpv_render_context_render", mpv->renderContextRender, error)
        && resolve(library, "mpv_render_context_update", mpv->renderContextUpdate, error)
        && resolve(library, "mpv_render_context_set_update_callback", mpv->renderContextSetUpdateCallback, error);
    if (!resolved) {
        dlclose(library);
        return nullptr;
    }
    return mpv;
}

const MpvLibrary *mpvLibrary()
{
    static const std::unique_ptr<MpvLibrary> loaded = [] {
        QString error;
        auto mpv = loadMpvLibrary(mpvLibraryFile(), &error);
        if (!mpv)
            qCWarning(lcMediaLibrary) << "the media library" << mpvLibraryFile() << "could not be loaded:" << error;
        return mpv;
    }();
    return loaded.get();
}

} // namespace lunor::platform
