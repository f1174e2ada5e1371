#pragma once
// The one C entry routine that the runner resolves in the loaded library and calls
// once, after it has registered the platform services.

class QQuickView;

#if defined(APP_BUILDING_LIBRARY)
#define LUNOR_APP_EXPORT __attribute__((visibility("default")))
#else
#define LUNOR_APP_EXPORT
#endif

extern "C" {

// The name the runner looks up.
#define LUNOR_APP_ENTRY_SYMBOL "lunor_app_entry"

// Starts the application inside `view` (the runner's window). Returns 0 when the
// application started, non-zero when it could not (its root view did not load).
LUNOR_APP_EXPORT int lunor_app_entry(QQuickView *view);

using LunorAppEntry = int (*)(QQuickView *);
}
