#include "screens/signin/onboarding_state.h"

#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/log.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace lunor {

OnboardingScreenState::OnboardingScreenState(QObject *parent)
    : QObject(parent)
    , m_storeMark([] { return LocalStorage::setSeenOnboarding(); })
{
}

const QList<OnboardingPage> &OnboardingScreenState::pages()
{
    static const QList<OnboardingPage> all{
        {QStringLiteral("live_tv"), QStringLiteral("#76B74F"), QStringLiteral("Live TV Channels"),
         QStringLiteral("Watch 100+ live channels in HD quality.\nSwipe through channels or use the guide.")},
        {QStringLiteral("history"), QStringLiteral("#9FE36E"), QStringLiteral("Pick up where you left off"),
         QStringLiteral("Your watch history is saved automatically so you can resume your last session in one tap.")},
        {QStringLiteral("calendar_today"), QStringLiteral("#2FA8E0"), QStringLiteral("TV Program Guide"),
         QStringLiteral("See what's on now and what's coming up.\nFull EPG data for supported channels.")},
        {QStringLiteral("search"), QStringLiteral("#F5F6F8"), QStringLiteral("Search Everything"),
         QStringLiteral("Search channels, programs, and VOD content.\nFind exactly what you want to watch.")},
        {QStringLiteral("lock"), QStringLiteral("#FF3B5C"), QStringLiteral("Parental Controls"),
         QStringLiteral("Set a PIN to lock specific channels.\nKeep content safe for the whole family.")},
    };
    return all;
}

QVariantList OnboardingScreenState::pagesForView() const
{
    QVariantList out;
    for (const OnboardingPage &p : pages())
        out.append(QVariantMap{{QStringLiteral("icon"), p.icon},
                               {QStringLiteral("color"), p.color},
                               {QStringLiteral("glowStrong"), QStringLiteral("#33") + p.color.mid(1)},
                               {QStringLiteral("glowWeak"), QStringLiteral("#0D") + p.color.mid(1)},
                               {QStringLiteral("title"), p.title},
                               {QStringLiteral("text"), p.text}});
    return out;
}

void OnboardingScreenState::setCurrentPage(int page)
{
    page = std::clamp(page, 0, pageCount() - 1);
    if (m_currentPage == page)
        return;
    m_currentPage = page;
    emit currentPageChanged();
}

QString OnboardingScreenState::buttonLabel() const
{
    return m_currentPage >= pageCount() - 1 ? QStringLiteral("Get Started") : QStringLiteral("Next");
}

void OnboardingScreenState::next()
{
    if (m_currentPage >= pageCount() - 1) {
        finish();
        return;
    }
    emit scrollRequested(m_currentPage + 1);
}

bool OnboardingScreenState::previous()
{
    if (m_currentPage <= 0)
        return false;
    emit scrollRequested(m_currentPage - 1);
    return true;
}

void OnboardingScreenState::finish()
{
    detach(finishTask(), "Onboarding");
}

QCoro::Task<> OnboardingScreenState::finishTask()
{
    if (m_finishing)
        co_return;
    m_finishing = true;
    QPointer<OnboardingScreenState> self(this);
    try {
        co_await m_storeMark();
    } catch (...) {
        // The viewer is not kept on these pages because the mark could not be written;
        // they may see them again at the next start.
        qCDebug(lcStore).noquote() << "Onboarding: the seen mark could not be stored";
    }
    if (self)
        emit self->done();
}

} // namespace lunor
