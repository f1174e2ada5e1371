#include "platform/linux_services.h"
#include "platform/registry.h"
#include "platform/services.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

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
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("a/b"));
    ASSERT_TRUE(ensurePrivateDir(dir));
    const auto perms = QFileInfo(dir).permissions();
    EXPECT_TRUE(perms & QFile::ReadOwner);
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther));
}
