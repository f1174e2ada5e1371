#pragma once
// The one C entry routine that the runner resolves in the loaded library and calls
// once, on the event loop's turn after it has registered the platform services.

class QQuickView;

#if defined(APP_BUILDING_LIBRARY)
#define LUNOR_APP_EXPORT __attribute__((visibility("default")))
#else
#define LUNOR_APP_EXPORT
#endif

extern "C" {

// The name the runner looks up.
#define LUNOR_APP_ENTRY_SYMBOL "lunor_app_entry"

// Starts the application inside `view` (the runner's window): prepares the view and
// starts the start-up tasks; the application's root view loads once they have
// finished (or, when the local store cannot be opened, the page that says so).
// Returns 0 when start-up began, non-zero without a view. When the root view later
// fails to load, the errors are logged and the event loop ends with exit code 2.
LUNOR_APP_EXPORT int lunor_app_entry(QQuickView *view);

using LunorAppEntry = int (*)(QQuickView *);
}
