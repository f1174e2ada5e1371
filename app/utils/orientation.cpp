#include "utils/orientation.h"

namespace lunor::orientation_helper {

namespace {
QStringList &preferred()
{
    static QStringList list;
    return list;
}

QCoro::Task<> request(QStringList orientations)
{
    preferred() = std::move(orientations);
    co_return;
}
} // namespace

QCoro::Task<> unlockAllOrientations()
{
    return request({QStringLiteral("portraitUp"), QStringLiteral("portraitDown"),
                    QStringLiteral("landscapeLeft"), QStringLiteral("landscapeRight")});
}

QCoro::Task<> lockLandscape()
{
    return request({QStringLiteral("landscapeLeft"), QStringLiteral("landscapeRight")});
}

QCoro::Task<> lockPortrait()
{
    return request({QStringLiteral("portraitUp")});
}

QStringList preferredOrientations()
{
    return preferred();
}

} // namespace lunor::orientation_helper
