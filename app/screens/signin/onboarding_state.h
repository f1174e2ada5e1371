#pragma once
// OnboardingScreenState: the five first-run pages, the current page and the finish
// road. Finishing stores "seen_onboarding" and then says done(); the view hands that
// to whoever showed it.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace lunor {

struct OnboardingPage
{
    QString icon;
    QString color;
    QString title;
    QString text;
};

class OnboardingScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY currentPageChanged)
    Q_PROPERTY(QVariantList pages READ pagesForView CONSTANT)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)

public:
    using StoreMarkFn = std::function<QCoro::Task<>()>;

    explicit OnboardingScreenState(QObject *parent = nullptr);

    static const QList<OnboardingPage> &pages();
    int pageCount() const { return int(pages().size()); }
    QVariantList pagesForView() const;

    int currentPage() const { return m_currentPage; }
    // The pager settled on `page`.
    void setCurrentPage(int page);
    QString buttonLabel() const;

    void setStoreMark(StoreMarkFn fn) { m_storeMark = std::move(fn); }

    // The main button: the next page, or finish on the last one.
    Q_INVOKABLE void next();
    // The page before (Left): false on the first page, where the key is not used.
    Q_INVOKABLE bool previous();
    // "Skip", and the last page's "Get Started".
    Q_INVOKABLE void finish();
    QCoro::Task<> finishTask();

Q_SIGNALS:
    void currentPageChanged();
    // The view animates its pager to `page` (400 ms, ease-out cubic).
    void scrollRequested(int page);
    // Onboarding is over (the mark was stored, or storing it failed and was logged).
    void done();

private:
    int m_currentPage = 0;
    bool m_finishing = false;
    StoreMarkFn m_storeMark;
};

} // namespace lunor
