#pragma once
// libmpv, opened when the first player needs it instead of linked. The library and the
// media libraries under it are a few hundred shared objects: linked, every program that
// carries the application pays for loading them at start, also those that never play.
//
// Types and constants come from libmpv's own headers; the functions the application
// calls are reached through the pointers of MpvLibrary. The library opened is the one
// of the client API major version those headers declare (libmpv.so.2 for 2.x).

#include <mpv/client.h>
#include <mpv/render.h>

#include <QByteArray>
#include <QString>

#include <memory>

namespace lunor::platform {

struct MpvLibrary
{
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_set_property_async) setPropertyAsync = nullptr;
    decltype(&::mpv_command_async) commandAsync = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_error_string) errorString = nullptr;
    decltype(&::mpv_render_context_create) renderContextCreate = nullptr;
    decltype(&::mpv_render_context_free) renderContextFree = nullptr;
    decltype(&::mpv_render_context_render) renderContextRender = nullptr;
    decltype(&::mpv_render_context_update) renderContextUpdate = nullptr;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback = nullptr;
};

// The file name of the library matching the headers: "libmpv.so.<major>".
QByteArray mpvLibraryFile();

// libmpv, opened and resolved by the first call from any thread; later calls return the
// same. Null when the library or one of its functions could not be loaded: that is
// logged once, naming the library and the loader's reason.
const MpvLibrary *mpvLibrary();

// Opens `file` and resolves every function. Null on failure, with the loader's reason
// in `error`. The library stays loaded for the process's life.
std::unique_ptr<MpvLibrary> loadMpvLibrary(const QByteArray &file, QString *error = nullptr);

} // namespace lunor::platform
