#include "platform/linux_services.h"
#include "platform/registry.h"
#include "platform/services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

using namespace lunor::platform;

TEST(PlatformRegistry, RegistersInOrderAndAFailingStepDoesNotStopTheRest)
{
    Registry registry;
    registry.registerGuarded("First", [](Registry &r) {
        struct Name final : DeviceInfo {
            QString computerName() const override { return QStringLiteral("den"); }
        };
        r.provide<DeviceInfo>(std::make_shared<Name>());
    });
    EXPECT_FALSE(registry.registerGuarded("Broken", [](Registry &) { throw std::runtime_error("no bus"); }));
    registerPlugins(registry);

    ASSERT_TRUE(registry.get<DeviceInfo>());
    EXPECT_FALSE(registry.get<DeviceInfo>()->computerName().isEmpty());
    EXPECT_TRUE(registry.get<PackageInfo>());
    EXPECT_EQ(registry.failures(), QStringList{QStringLiteral("Broken")});
    EXPECT_EQ(registry.order().first(), QStringLiteral("DeviceInfoPlugin"));
    EXPECT_TRUE(registry.get<WakeLock>());
    EXPECT_TRUE(registry.get<ScreenBrightness>());
}

TEST(PlatformRegistry, PrivateFoldersAreOwnerOnly)
{
    // Whatever the umask: the folders made, parents included, are 0700; a parent that
    // was there keeps its mode.
    for (const mode_t mask : {mode_t(022), mode_t(0), mode_t(077)}) {
        const mode_t previous = ::umask(mask);
        QTemporaryDir tmp;
        ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("open")));
        ASSERT_TRUE(QFile::setPermissions(tmp.filePath(QStringLiteral("open")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const QString dir = tmp.filePath(QStringLiteral("open/a/b/c"));
        const bool made = ensurePrivateDir(dir);
        ::umask(previous);
        ASSERT_TRUE(made) << mask;
        for (const char *folder : {"open/a", "open/a/b", "open/a/b/c"}) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(tmp.filePath(QString::fromLatin1(folder))).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, mode_t(0700)) << folder << " umask " << mask;
        }
        struct stat open {};
        ASSERT_EQ(::stat(QFile::encodeName(tmp.filePath(QStringLiteral("open"))).constData(), &open), 0);
        EXPECT_EQ(open.st_mode & 07777, mode_t(0755)) << mask;
        EXPECT_TRUE(ensurePrivateDir(dir)); // already there
        EXPECT_FALSE(ensurePrivateDir(tmp.filePath(QStringLiteral("open/a/b/c/../../../../../../../../../../proc/x"))));
    }
}
