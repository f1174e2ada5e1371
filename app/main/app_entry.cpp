#include "main/app_entry.h"

#include "platform/ui/fonts.h"
#include "providers/connectivity_notifier.h"
#include "platform/ui/input_mode.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "routes/routes.h"
#include "screens/player/player_qml_types.h"
#include "screens/signin/signin_qml_types.h"
#include "theme/responsive.h"
#include "widgets/offline_state.h"
#include "widgets/shell_qml_types.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

Q_LOGGING_CATEGORY(lcEntry, "lunor.entry")

extern "C" int lunor_app_entry(QQuickView *view)
{
    if (!view)
        return 1;
    lunor::ui::loadApplicationFonts();
    lunor::ui::InputFilter::install(QCoreApplication::instance());
    lunor::registerShellQmlTypes();
    lunor::registerSignInQmlTypes();
    lunor::registerPlayerQmlTypes();

    // The offline strip follows the connectivity watch.
    auto &connectivity = lunor::ConnectivityNotifier::instance();
    lunor::OfflineState::instance().setOffline(connectivity.isOffline());
    QObject::connect(&connectivity, &lunor::ConnectivityNotifier::offlineChanged,
                     &lunor::OfflineState::instance(), &lunor::OfflineState::setOffline);

    auto &navigator = lunor::ui::Navigator::instance();
    lunor::routes::install(navigator);
    if (navigator.depth() == 0)
        navigator.push(lunor::routes::firstRoute());

    QQmlEngine *engine = view->engine();
    // Views of the Lunor module load from the library's own resources; the module's
    // plug-in library lies in the "qml" folder beside the program's folder.
    engine->addImportPath(QStringLiteral("qrc:/"));
    const QString modules = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../qml"));
    if (QFileInfo::exists(modules))
        engine->addImportPath(QDir::cleanPath(modules));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setTitle(QStringLiteral("Lunor Live"));
    view->setColor(QColor::fromRgba(0xFF08090C));
    lunor::Responsive::instance().watch(view);
    lunor::ui::AppLifecycle::instance().watch(view);
    view->setSource(QUrl(QStringLiteral("qrc:/Lunor/main/lunor_root.qml")));
    if (view->status() != QQuickView::Ready) {
        for (const auto &error : view->errors())
            qCWarning(lcEntry) << error.toString();
        return 2;
    }
    return 0;
}
