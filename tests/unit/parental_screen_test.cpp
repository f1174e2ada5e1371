// The parental controls screen's state: the gate with its attempt limit and 60 s
// lockout on the virtual clock, the two-step PIN dialog, the switch that keeps the
// locks, the wipe, and the support mail link.

#include "providers/list_provider.h"
#include "screens/parental/parental_state.h"
#include "services/local_storage.h"

#include "signin_test_support.h"

#include <QPointer>

using namespace lunor;
using namespace std::chrono_literals;
using Recovery = ParentalControlsScreenState::Recovery;

namespace {

class Parental : public lunor::test::SigninStoreTest
{
protected:
    void TearDown() override
    {
        // The screen goes before the base fixture is torn down. Deleting is also fine in a test
        // that never opened one, since the pointer is then null.
        delete state.data();
        SigninStoreTest::TearDown();
    }
    // Starts a new visit by replacing any earlier screen. Tests that need the gate store the PIN
    // first, so the new screen finds it.
    void open()
    {
        delete state.data();
        state = new ParentalControlsScreenState;
        // The callbacks read the fixture's fields when they are called, not when they are set. A
        // test can therefore change an answer between two flows without opening the screen again.
        state->setSnack([this](const QString &text) { snacks.append(text); });
        state->setClearSnack([this] { ++snackClears; });
        state->setSetPinDialog([this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> pin = dialogPin; // a copy: the task takes its result by move
            co_return pin;
        });
        state->setRecoveryDialog([this]() -> QCoro::Task<std::optional<Recovery>> { co_return recovery; });
        state->setConfirmWipe([this]() -> QCoro::Task<bool> { co_return sure; });
        state->setLauncher([this](const QString &url) {
            launched.append(url);
            return false; // the mail client could not be opened: nothing is shown
        });
    }

    // Becomes null by itself when the screen is destroyed, so neither open() nor TearDown() can
    // delete the same screen twice.
    QPointer<ParentalControlsScreenState> state;
    QStringList snacks;
    int snackClears = 0;
    // What the user will answer in the PIN dialog; empty stands for a cancelled dialog.
    std::optional<QString> dialogPin;
    // Empty stands for a recovery dialog dismissed without a choice.
    std::optional<Recovery> recovery;
    bool sure = false;
    QStringList launched;
};

TEST_F(Parental, GateLockoutRunsOnTheClock)
{
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    open();
    EXPECT_TRUE(state->gateShown());
    // A PIN is checked only once four digits are in, so a partial entry neither counts as an
    // attempt nor shows a message.
    state->setPinText(QStringLiteral("99")); // too short: nothing happens
    EXPECT_EQ(state->wrongAttempts(), 0);
    state->setPinText(QStringLiteral("0000"));
    state->setPinText(QStringLiteral("1111"));
    EXPECT_EQ(snacks, (QStringList{QStringLiteral("Incorrect PIN"), QStringLiteral("Incorrect PIN")}));
    // A wrong PIN empties the field, so the next try starts from nothing.
    EXPECT_EQ(state->pinText(), QString());
    // The third wrong PIN starts the lockout, and its message takes the place of "Incorrect PIN".
    state->setPinText(QStringLiteral("2222"));
    EXPECT_EQ(snacks.last(), QStringLiteral("Too many attempts — locked for 60s"));
    // One clear for each of the three wrong PINs, so messages do not pile up; the short entry
    // cleared nothing.
    EXPECT_EQ(snackClears, 3);
    EXPECT_EQ(state->lockoutSeconds(), 60);
    EXPECT_EQ(state->gateLine(), QStringLiteral("Too many attempts — try again in 60s"));
    // The field takes nothing during the lockout, not even the right PIN.
    state->setPinText(QStringLiteral("1234"));
    EXPECT_TRUE(state->gateShown());

    // The remaining time follows the virtual clock: 59 of 60 seconds leave 1, and the next second
    // ends the lockout without any input.
    m_clock->advance(59s);
    EXPECT_EQ(state->gateLine(), QStringLiteral("Too many attempts — try again in 1s"));
    m_clock->advance(1s);
    EXPECT_EQ(state->lockoutSeconds(), 0);
    EXPECT_FALSE(state->lockoutRunning());
    EXPECT_EQ(state->gateLine(), QStringLiteral("Enter your 4-digit PIN to access parental controls"));
    // The count has to return to zero with the lockout. If it stayed at three, the first slip
    // afterwards could lock the screen again.
    EXPECT_EQ(state->wrongAttempts(), 0);
    // Three more tries are allowed again.
    state->setPinText(QStringLiteral("0000"));
    state->setPinText(QStringLiteral("0001"));
    EXPECT_EQ(state->lockoutSeconds(), 0);
    state->setPinText(QStringLiteral("1234"));
    EXPECT_FALSE(state->gateShown());
    EXPECT_TRUE(state->unlocked());
    // The PIN was typed both during the lockout and afterwards; neither attempt may leave it in
    // the log.
    EXPECT_FALSE(m_log.mentions(QStringLiteral("1234")));
}

TEST_F(Parental, ANewVisitStartsWithoutLockout)
{
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    open();
    for (const char *pin : {"0000", "0001", "0002"})
        state->setPinText(QString::fromLatin1(pin));
    EXPECT_EQ(state->lockoutSeconds(), 60);
    // Lockout and attempt count belong to the screen object and are not stored, so a new visit
    // begins with neither, though the gate is still up.
    open();
    EXPECT_EQ(state->lockoutSeconds(), 0);
    EXPECT_EQ(state->wrongAttempts(), 0);
    EXPECT_TRUE(state->gateShown());
    // The earlier screen was deleted in the middle of its lockout. Its countdown must leave the
    // clock with it, or a timer would still be pending here.
    EXPECT_EQ(m_clock->pendingTimers(), 0);
}

TEST_F(Parental, SetPinDialogSteps)
{
    SetPinDialogState dialog;
    QStringList chosen;
    QObject::connect(&dialog, &SetPinDialogState::pinSet, [&](const QString &pin) { chosen.append(pin); });
    dialog.onFirstChanged(QStringLiteral("12"));
    EXPECT_EQ(dialog.step(), 0);
    // The fourth digit alone moves the dialog to the confirm step; no button is involved.
    dialog.onFirstChanged(QStringLiteral("1234"));
    EXPECT_EQ(dialog.step(), 1);
    // A mismatch stays on the confirm step and empties only that field, so the user can retype it
    // against the same first entry.
    dialog.onConfirmChanged(QStringLiteral("1235"));
    EXPECT_EQ(dialog.step(), 1);
    EXPECT_EQ(dialog.error(), QStringLiteral("PINs do not match. Try again."));
    EXPECT_EQ(dialog.confirmText(), QString());
    // Going back also forgets the first PIN and the error, so the user starts over.
    dialog.back();
    EXPECT_EQ(dialog.step(), 0);
    EXPECT_EQ(dialog.firstText(), QString());
    EXPECT_EQ(dialog.error(), QString());
    dialog.onFirstChanged(QStringLiteral("4321"));
    dialog.onConfirmChanged(QStringLiteral("4321"));
    // Exactly one entry: the mismatch before must not have emitted anything.
    EXPECT_EQ(chosen, QStringList{QStringLiteral("4321")});
}

TEST_F(Parental, SwitchKeepsLocksAndANewPinBringsThemBack)
{
    open();
    // Without a stored PIN there is nothing to ask for, so the screen opens directly.
    EXPECT_FALSE(state->gateShown());
    EXPECT_EQ(state->subtitle(), QStringLiteral("Restrict mature content"));
    dialogPin = QStringLiteral("1234");
    blockingWait(state->showSetPinDialog());
    EXPECT_TRUE(state->enabled());
    // Whoever has just chosen the PIN is not asked for it again on this visit.
    EXPECT_TRUE(state->unlocked());
    EXPECT_EQ(snacks.last(), QStringLiteral("PIN updated"));
    EXPECT_TRUE(LocalStorage::checkParentalPin(QStringLiteral("1234")));

    // Ids no longer in the playlist count too.
    for (const char *id : {"101", "gone"})
        blockingWait(state->toggle(QString::fromLatin1(id)));
    EXPECT_EQ(state->lockedCountText(), QStringLiteral("2 locked"));

    state->setSwitch(false);
    // setSwitch() is not awaited like the dialog flows, so settle() gives its work time to finish
    // before storage is checked.
    settle();
    EXPECT_FALSE(state->enabled());
    EXPECT_FALSE(LocalStorage::isParentalEnabled());
    // Switching off leaves both locked ids stored. They take effect again once a new PIN turns the
    // controls back on, as channel 101 shows below.
    EXPECT_EQ(LocalStorage::getLockedChannels().size(), 2);

    dialogPin = QStringLiteral("5678");
    blockingWait(state->showSetPinDialog());
    EXPECT_TRUE(state->enabled());
    EXPECT_TRUE(LocalStorage::isChannelLocked(QStringLiteral("101")));
    // A cancelled dialog stores nothing.
    dialogPin.reset();
    // Removes the earlier "PIN updated" message, so that an empty list proves the cancelled dialog
    // said nothing.
    snacks.clear();
    blockingWait(state->showSetPinDialog());
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(LocalStorage::checkParentalPin(QStringLiteral("5678")));
}

TEST_F(Parental, WipeFromTheGate)
{
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    // Channel 101 is toggled twice and ends up unlocked, leaving 102 and "gone" for the wipe to
    // remove.
    for (const char *id : {"101", "102", "101", "gone"})
        blockingWait(LocalStorage::toggleLockedChannel(QString::fromLatin1(id)));
    open();
    // Cancel or dismissal changes nothing.
    sure = false;
    recovery = Recovery::Wipe;
    // Wipe is chosen here but not confirmed; the next flow is dismissed before a choice is made.
    // Both must leave the PIN and the gate alone.
    blockingWait(state->recoveryFlow());
    recovery.reset();
    blockingWait(state->recoveryFlow());
    EXPECT_TRUE(LocalStorage::isParentalEnabled());
    EXPECT_TRUE(state->gateShown());

    sure = true;
    recovery = Recovery::Wipe;
    blockingWait(state->recoveryFlow());
    EXPECT_FALSE(LocalStorage::isParentalEnabled());
    // Unlike the switch, which keeps the locks, the wipe removes them along with the PIN.
    EXPECT_TRUE(LocalStorage::getLockedChannels().isEmpty());
    EXPECT_FALSE(state->enabled());
    EXPECT_FALSE(state->gateShown());
    EXPECT_EQ(snacks.last(), QStringLiteral("Parental controls reset"));
}

TEST_F(Parental, SupportMailLink)
{
    // Subject and body are percent-encoded, with spaces as %20 and line breaks as %0D%0A, while
    // the address goes in as it is.
    EXPECT_EQ(ParentalControlsScreenState::supportMailUrl(QStringLiteral("support@lunor.tv")),
              QStringLiteral("mailto:support@lunor.tv?subject=Parental%20PIN%20reset&body=Hi%20LUNOR%2C%0D%0A%0D%0AI%20"
                             "forgot%20my%20parental%20control%20PIN%20on%20this%20device%20and%20need%20help%20"
                             "recovering%20it.%0D%0A%0D%0AThanks."));
    // Because the address is not encoded, one that could change the link is refused: "?cc=" would
    // add another recipient. Addresses with a space, without an at sign or with no text at all
    // give no link either.
    for (const char *bad : {"support@lunor.tv?cc=x@y.z", "a&b@lunor.tv", "no-at-sign", "", "x@y z"})
        EXPECT_EQ(ParentalControlsScreenState::supportMailUrl(QString::fromLatin1(bad)), std::nullopt) << bad;

    open();
    recovery = Recovery::Email;
    blockingWait(state->recoveryFlow());
    // Asserted because the next line reads the first entry.
    ASSERT_EQ(launched.size(), 1);
    EXPECT_TRUE(launched[0].startsWith(QStringLiteral("mailto:")));
    EXPECT_TRUE(snacks.isEmpty());
}

} // namespace
