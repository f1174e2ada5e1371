#include "screens/signin/pin_dialog.h"

#include "platform/ui/navigator.h"
#include "screens/signin/signin_dialogs.h"

#include <QPointer>

namespace lunor::pin_dialog {

namespace {
const QUrl kSource{QStringLiteral("qrc:/Lunor/screens/signin/pin_dialog.qml")};
}

ui::Route *makePinRoute(const QString &channelName)
{
    return signin_dialogs::makePopupRoute(kSource, {{QStringLiteral("channelName"), channelName}},
                                          QStringLiteral("PinDialog"));
}

QCoro::Task<bool> promptParentalPin(QObject *context, QString channelName)
{
    // The question goes on the application's navigator; `context` only tells whether
    // the caller still exists, which callers check again themselves.
    Q_UNUSED(context);
    const QVariant answer = co_await ui::Navigator::instance().push(makePinRoute(channelName));
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

} // namespace lunor::pin_dialog
