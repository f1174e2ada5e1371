#include "main/app_entry.h"

#include "main/entry_qml_types.h"
#include "main/session_revoked.h"
#include "main/startup.h"
#include "platform/ui/fonts.h"
#include "platform/ui/gamepad_bridge.h"
#include "platform/ui/input_mode.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "providers/connectivity_notifier.h"
#include "routes/routes.h"
#include "screens/films/films_qml_types.h"
#include "screens/discover/discover_qml_types.h"
#include "screens/guide/guide_qml_types.h"
#include "screens/home/home_qml_types.h"
#include "screens/live/live_qml_types.h"
#include "screens/player/player_qml_types.h"
#include "screens/account/account_qml_types.h"
#include "screens/signin/signin_qml_types.h"
#include "services/catalog_repository.h"
#include "services/image_cache_provider.h"
#include "services/notification_service.h"
#include "theme/responsive.h"
#include "utils/async.h"
#include "widgets/offline_state.h"
#include "widgets/shell_qml_types.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

Q_LOGGING_CATEGORY(lcEntry, "lunor.entry", QtInfoMsg)

namespace {

const QUrl kRootSource{QStringLiteral("qrc:/Lunor/main/lunor_root.qml")};
const QUrl kStorageUnavailableSource{QStringLiteral("qrc:/Lunor/main/storage_unavailable.qml")};

// Loads `source` as the view's root; false (errors logged) when it did not load.
bool loadRoot(QQuickView &view, const QUrl &source)
{
    view.setSource(source);
    if (view.status() == QQuickView::Ready)
        return true;
    for (const auto &error : view.errors())
        qCWarning(lcEntry).noquote() << error.toString();
    return false;
}

// The application-wide listeners that live for the whole run.
void installListeners()
{
    // The offline strip follows the connectivity watch.
    auto &connectivity = lunor::ConnectivityNotifier::instance();
    lunor::OfflineState::instance().setOffline(connectivity.isOffline());
    QObject::connect(&connectivity, &lunor::ConnectivityNotifier::offlineChanged,
                     &lunor::OfflineState::instance(), &lunor::OfflineState::setOffline);
    lunor::main::watchSessionRevocation();
    lunor::CatalogRepository::watchAppLifecycle();
}

// The rest of the start: wait for the start-up tasks, then show the application (or
// the page saying that its storage cannot be opened).
QCoro::Task<> start(QPointer<QQuickView> view)
{
    const lunor::main::StartupOutcome outcome = co_await lunor::main::runStartup(lunor::main::applicationStartupSteps());
    if (!view)
        co_return;
    if (outcome == lunor::main::StartupOutcome::StoreUnavailable) {
        qCWarning(lcEntry) << "the local store could not be opened";
        lunor::main::StartupFailure::instance().arm();
        if (!loadRoot(*view, kStorageUnavailableSource))
            QCoreApplication::exit(2);
        co_return;
    }
    // Reminders stored on the device are armed once both the store and the
    // notifications are there, whichever came first.
    lunor::detach(lunor::NotificationService::init(), "reminders");

    auto &navigator = lunor::ui::Navigator::instance();
    lunor::routes::install(navigator);
    if (navigator.depth() == 0)
        navigator.push(lunor::routes::firstRoute());
    installListeners();
    if (!loadRoot(*view, kRootSource)) {
        qCCritical(lcEntry) << "the application's root view did not load";
        QCoreApplication::exit(2);
    }
}

} // namespace

extern "C" int lunor_app_entry(QQuickView *view)
{
    if (!view)
        return 1;
    // One locale for the whole run: English, United States. The system bars a mobile
    // device would hide do not exist on the desktop, so there is no system UI mode to set.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    lunor::ui::loadApplicationFonts();
    lunor::ui::InputFilter::install(QCoreApplication::instance());
    // Game controllers send their keys to the focused window (none without SDL's support).
    lunor::ui::GamepadBridge::instance().start();
    lunor::registerShellQmlTypes();
    lunor::registerSignInQmlTypes();
    lunor::registerPlayerQmlTypes();
    lunor::registerFilmsQmlTypes();
    lunor::registerDiscoverQmlTypes();
    lunor::registerLiveQmlTypes();
    lunor::registerGuideQmlTypes();
    lunor::registerAccountQmlTypes();
    lunor::registerHomeQmlTypes();
    lunor::main::registerEntryQmlTypes();

    QQmlEngine *engine = view->engine();
    // Views of the Lunor module load from the library's own resources; the module's
    // plug-in library lies in the "qml" folder beside the program's folder.
    engine->addImportPath(QStringLiteral("qrc:/"));
    const QString modules = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../qml"));
    if (QFileInfo::exists(modules))
        engine->addImportPath(QDir::cleanPath(modules));
    if (!engine->imageProvider(QString::fromLatin1(lunor::CachedImageProvider::kProviderId)))
        engine->addImageProvider(QString::fromLatin1(lunor::CachedImageProvider::kProviderId),
                                 new lunor::CachedImageProvider);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setTitle(QStringLiteral("Lunor Live"));
    view->setColor(QColor::fromRgba(0xFF08090C));
    lunor::Responsive::instance().watch(view);
    lunor::ui::AppLifecycle::instance().watch(view);

    lunor::detach(start(QPointer<QQuickView>(view)), "start-up");
    return 0;
}
