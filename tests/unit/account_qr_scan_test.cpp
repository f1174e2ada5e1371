// Approving a television's sign-in on this device: the shape check before anything is
// sent, the confirmation (dismissed, approve, deny), the token rule, the error words,
// the device name, one dialog and one request per press, and replies after closing.

#include "platform/ui/navigator.h"
#include "screens/account/qr_scan_state.h"
#include "services/api_service.h"
#include "services/local_storage.h"

#include "signin_test_support.h"

#include <QPointer>

using namespace lunor;
using lunor::test::ScriptedService;
using Decision = QrScanScreenState::Decision;

namespace {

const QString kCode = QStringLiteral("0123456789abcdef0123456789abcdef");

class QrScan : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        blockingWait(LocalStorage::setToken(QStringLiteral("phone-token")));
        state = new QrScanScreenState;
        state->setPost(service.postFn());
        state->setConfirm([this]() -> QCoro::Task<std::optional<Decision>> {
            ++dialogs;
            pending = std::make_shared<ui::RouteResult>();
            auto result = pending;
            const QVariant v = co_await *result;
            if (!v.isValid())
                co_return std::nullopt;
            co_return v.toBool() ? Decision::Approve : Decision::Deny;
        });
    }
    void TearDown() override
    {
        if (pending && !pending->isDone())
            pending->complete(QVariant());
        delete state.data();
        SigninStoreTest::TearDown();
    }
    void decide(const QVariant &v)
    {
        pending->complete(v);
        settle();
    }

    ScriptedService service;
    QPointer<QrScanScreenState> state;
    int dialogs = 0;
    std::shared_ptr<ui::RouteResult> pending;
};

TEST_F(QrScan, ShapeIsCheckedBeforeAnyRequest)
{
    const QString bad = QStringLiteral("This isn't a LUNOR sign-in code");
    const QString refused[] = {kCode.left(31), kCode + QStringLiteral("0"), kCode.left(31) + QStringLiteral("g"),
                               QString()};
    for (const QString &code : refused) {
        state->setCode(code);
        blockingWait(state->submit());
        EXPECT_EQ(state->error(), bad) << qPrintable(code);
        EXPECT_EQ(dialogs, 0);
    }
    // One more character clears the message.
    state->setCode(state->code() + QStringLiteral("a"));
    EXPECT_FALSE(state->hasError());

    // Upper case with blanks and hyphens: accepted and sent lower case, bare.
    state->setCode(QStringLiteral(" 0123-4567 89AB CDEF-0123 4567 89ab-CDEF "));
    detach(state->submit(), "submit");
    settle();
    EXPECT_EQ(dialogs, 1);
    decide(true);
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].path, QStringLiteral("/api/qr-approve"));
    EXPECT_EQ(service.requests[0].body.textOf(u"pair_code"), kCode);
    EXPECT_EQ(service.requests[0].body.textOf(u"token"), QStringLiteral("phone-token"));
    EXPECT_EQ(state->stage(), QrScanScreenState::Stage::Sending);
    service.reply(Json::object({{QStringLiteral("status"), QStringLiteral("ok")}}));
    settle();
    EXPECT_EQ(state->stage(), QrScanScreenState::Stage::Approved);
    EXPECT_FALSE(m_log.mentions(kCode));
}

TEST_F(QrScan, DismissDenyAndDoublePress)
{
    state->setCode(kCode);
    detach(state->submit(), "submit");
    detach(state->submit(), "second Enter");
    settle();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(state->busy());
    decide(QVariant()); // dismissed
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(state->code(), kCode);
    EXPECT_EQ(state->stage(), QrScanScreenState::Stage::Input);
    EXPECT_TRUE(service.requests.empty());

    detach(state->submit(), "submit");
    settle();
    decide(false);
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].path, QStringLiteral("/api/qr-deny"));
    service.reply(Json::object({{QStringLiteral("status"), QStringLiteral("ok")}}));
    settle();
    EXPECT_EQ(state->stage(), QrScanScreenState::Stage::Denied);
    EXPECT_EQ(state->resultTitle(), QStringLiteral("Sign-in declined"));
    EXPECT_EQ(state->resultText(), QStringLiteral("The TV was not signed in to your account."));

    state->restart();
    EXPECT_EQ(state->code(), QString());
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(state->stage(), QrScanScreenState::Stage::Input);
}

TEST_F(QrScan, NoStoredTokenSendsNothing)
{
    for (const QString &token : {QString(), QStringLiteral("")}) {
        if (token.isNull())
            blockingWait(LocalStorage::removeToken());
        else
            state->setToken([] { return std::optional<QString>(QString()); });
        blockingWait(state->send(kCode, Decision::Approve));
        EXPECT_EQ(state->error(), QStringLiteral("You need to be signed in on this device first."));
        EXPECT_TRUE(service.requests.empty());
        EXPECT_FALSE(state->busy());
    }
}

TEST_F(QrScan, DeviceNames)
{
    struct Case
    {
        Json reply;
        QString title;
    };
    const Case cases[] = {
        {Json::object(), QStringLiteral("TV signed in")},
        {Json::object({{QStringLiteral("device"), QStringLiteral("  ")}}), QStringLiteral("TV signed in")},
        {Json::object({{QStringLiteral("device"), 12}}), QStringLiteral("TV signed in")},
        {Json::object({{QStringLiteral("device"), QStringLiteral("Living room ")}}),
         QStringLiteral("Signed in Living room ")},
    };
    for (const Case &c : cases) {
        state->restart();
        detach(state->send(kCode, Decision::Approve), "send");
        service.reply(c.reply);
        settle();
        EXPECT_EQ(state->resultTitle(), c.title);
        EXPECT_EQ(state->resultText(), QStringLiteral("The TV will finish signing in within a few seconds."));
    }
}

TEST_F(QrScan, ErrorWordsBackToInput)
{
    const std::pair<const char *, const char *> cases[] = {
        {"expired_token", "Code expired — show a new code on the TV."},
        {"tls", "Couldn't connect securely to LUNOR. Check this phone's date and time, then try again."},
        {"line_blocked", "This account cannot sign in a TV right now. Contact support."},
        {"unauthorized", "You were signed out on this phone. Sign in again, then retry."},
        {"something_new", "Something went wrong. Try again."},
    };
    for (const auto &[word, text] : cases) {
        state->setCode(kCode);
        detach(state->send(kCode, Decision::Approve), "send");
        service.fail(std::make_exception_ptr(ApiException(QString::fromLatin1(word))));
        settle();
        EXPECT_EQ(state->stage(), QrScanScreenState::Stage::Input) << word;
        EXPECT_EQ(state->error(), QString::fromUtf8(text)) << word;
        EXPECT_EQ(state->code(), kCode);
        EXPECT_FALSE(state->busy());
    }
    EXPECT_EQ(QrScanScreenState::messageFor(QStringLiteral("network")),
              QStringLiteral("Can't reach LUNOR. Check your connection and try again."));
}

TEST_F(QrScan, ReplyAfterClosingChangesNothing)
{
    detach(state->send(kCode, Decision::Approve), "send");
    delete state.data();
    service.reply(Json::object({{QStringLiteral("device"), QStringLiteral("TV")}}));
    settle();
    SUCCEED();
}

} // namespace

namespace {

TEST_F(QrScan, UnauthorizedThroughTheRealPipelineSignsThisDeviceOut)
{
    // A stored token the adapter cannot decode: it answers "unauthorized" itself, and
    // the service pipeline raises the session guard for it.
    blockingWait(LocalStorage::setToken(QStringLiteral("not-a-token")));
    QrScanScreenState real;
    blockingWait(real.send(kCode, Decision::Approve));
    EXPECT_EQ(real.error(), QStringLiteral("You were signed out on this phone. Sign in again, then retry."));
    EXPECT_EQ(SessionGuard::revoked(), 1);
}

} // namespace
