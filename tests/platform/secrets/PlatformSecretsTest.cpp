// The user's secrets: with gnome-keyring on a private D-Bus session secret-tool finds what was
// stored and no file is left; without a session bus the file alone keeps it, readable by the user
// only, and a file others could read is not believed.
#include "platform/secrets/PlatformSecrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/FileTestSupport.h"
#include "support/KeyringSessionSupport.h"

namespace slm::platform {
namespace {

TEST(UserSecrets, TheKeyringOfTheSessionKeepsThemAndSecretToolFindsThem) {
  SLM_REQUIRE(test::HaveKeyringTools(), "dbus-run-session, gnome-keyring or secret-tool missing");
  test::TempDir dir;
  if (test::RunInKeyringSession(dir.Path())) return;
  // The child's home is the parent's folder.
  const std::string file = std::string(std::getenv("HOME")) + "/fallback.secret";
  // A file left from a time without the service goes when the service takes the secret.
  test::WriteBytes(file, "old");
  ::chmod(file.c_str(), 0600);
  const std::string secret = "pä ss wörd & \"quotes\"";
  ASSERT_EQ(StoreUserSecret("video-service", secret, file), TSecretPlace::SecretService);
  EXPECT_FALSE(test::Exists(file));
  bool found = false;
  EXPECT_EQ(test::SecretToolLookup("video-service", &found), secret);
  EXPECT_TRUE(found);
  std::string back;
  ASSERT_TRUE(LookupUserSecret("video-service", file, back));
  EXPECT_EQ(back, secret);

  ASSERT_EQ(StoreUserSecret("video-service", "second", file), TSecretPlace::SecretService);
  EXPECT_EQ(test::SecretToolLookup("video-service"), "second") << "a second store replaces the first";
  ClearUserSecret("video-service", file);
  test::SecretToolLookup("video-service", &found);
  EXPECT_FALSE(found);
  EXPECT_FALSE(LookupUserSecret("video-service", file, back));
}

TEST(UserSecrets, WithoutASessionBusTheFileOfTheUserAloneKeepsThem) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "run");
  test::TNoSessionBus noBus(dir / "run");
  ASSERT_FALSE(HasSessionBus());
  const std::string file = dir / "video-service.secret";
  ASSERT_EQ(StoreUserSecret("video-service", "pä ss", file), TSecretPlace::File);
  EXPECT_EQ(test::ModeOf(file), 0600u);
  EXPECT_EQ(test::ReadBytes(file), "pä ss");
  EXPECT_FALSE(test::Exists(file + ".new")) << "no temporary file is left";
  std::string back;
  ASSERT_TRUE(LookupUserSecret("video-service", file, back));
  EXPECT_EQ(back, "pä ss");

  // A replacement is whole; a file others may read is no keeper of the secret.
  ASSERT_EQ(StoreUserSecret("video-service", "x", file), TSecretPlace::File);
  EXPECT_EQ(test::ReadBytes(file), "x");
  ::chmod(file.c_str(), 0644);
  EXPECT_FALSE(LookupUserSecret("video-service", file, back));
  ClearUserSecret("video-service", file);
  EXPECT_FALSE(test::Exists(file));

  struct Case {
    const char* What;
    std::string Name, Secret, File;
  };
  const Case refused[] = {{"no name", "", "s", file},
                          {"a zero byte", "n", std::string("a\0b", 3), file},
                          {"no file to fall back on", "n", "s", ""},
                          {"a folder that is not there", "n", "s", dir / "missing/secret"}};
  for (const Case& c : refused) EXPECT_EQ(StoreUserSecret(c.Name, c.Secret, c.File), TSecretPlace::None) << c.What;
}

}  // namespace
}  // namespace slm::platform
