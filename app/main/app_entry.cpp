#include "main/app_entry.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

Q_LOGGING_CATEGORY(lcEntry, "lunor.entry")

extern "C" int lunor_app_entry(QQuickView *view)
{
    if (!view)
        return 1;
    QQmlEngine *engine = view->engine();
    // Views of the Lunor module load from the library's own resources.
    engine->addImportPath(QStringLiteral("qrc:/"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setTitle(QStringLiteral("Lunor Live"));
    view->setSource(QUrl(QStringLiteral("qrc:/Lunor/main/lunor_root.qml")));
    if (view->status() != QQuickView::Ready) {
        for (const auto &error : view->errors())
            qCWarning(lcEntry) << error.toString();
        return 2;
    }
    return 0;
}
