/*
 * Checks how the program finds its data folders, starts for the first time, and saves and reloads
 * its settings, and how the colour bridge serves integer reads and writes. Folder paths come from
 * a Settings.ini in which the %LocalAppData% macro may stand. A program object built on such
 * folders makes the user folder, and a second one built on the same folders finds the saved
 * settings. The bridges are addressed by setting Section first, which then holds for all later
 * calls.
 */
#include "document/options/SlmProgram.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmLanguage.h"
#include "document/options/kvIniBridge.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

TEST(ProgramSettings, LocalAppDataMacroExpandsOnce) {
  test::DocumentTestHome();
  const std::string data = test::DocumentTestHome() + "/data";
  struct Case {
    const char16_t* Text;
    std::string Expanded;
  };
  // The macro matches in any letter case, but only its first occurrence is replaced, so the second
  // one in "x%localappdata%%localappdata%" survives. Backslashes are left as they are.
  const Case cases[] = {{u"%LocalAppData%\\Slidemill\\", data + "\\Slidemill\\"},
                        {u"x%localappdata%%localappdata%", "x" + data + "%localappdata%"},
                        {u"C:\\", "C:\\"}};
  for (const Case& c : cases) EXPECT_EQ(WideToUTF8(ExpandLocalAppData(c.Text)), c.Expanded) << WideToUTF8(c.Text);
}

TEST(ProgramSettings, SettingsIniNamesTheDataFolders) {
  test::TempDir dir;
  // One folder ends in a backslash and the other in a slash: both come back without the final
  // separator, and with forward slashes inside.
  test::WriteBytes(dir / "Settings.ini",
                   "[Params]\r\nConfigCommon=%LOCALAPPDATA%\\Common\\\r\nConfig=" + dir.Path() + "/user/\r\n");
  std::u16string all, user;
  ASSERT_TRUE(ReadAppDataFolders(all, user, dir.WPath("Settings.ini")));
  EXPECT_EQ(WideToUTF8(all), test::DocumentTestHome() + "/data/Common");
  EXPECT_EQ(WideToUTF8(user), dir.Path() + "/user");
  test::WriteBytes(dir / "Root.ini", "[Params]\r\nConfigCommon=/\r\nConfig=C:\\\r\n");
  ASSERT_TRUE(ReadAppDataFolders(all, user, dir.WPath("Root.ini")));
  EXPECT_EQ(all, u"/");
  EXPECT_EQ(user, u"C:/");  // three characters keep their separator
  EXPECT_FALSE(ReadAppDataFolders(all, user, dir.WPath("Missing.ini")));
}

TEST(ProgramSettings, TheFirstStartMakesTheUserFolderAndDetectsTheLanguage) {
  test::TempDir config;
  TSlmProgramFolders folders = DefaultProgramFolders();
  // Only the configuration folder is redirected; the Settings.ini written there then points on to
  // "user" below it, which does not exist yet.
  folders.UserConfigFolder = config.WPath();
  test::WriteBytes(config / "Settings.ini", "[Params]\r\nConfigCommon=" + config.Path() + "/common\r\nConfig=" +
                                                config.Path() + "/user\r\n");
  std::u16string offeredFolder;
  // The hook has to be in place before the program is constructed, because the constructor is what
  // offers the folder for import.
  ImportEarlierSettingsHook = [&](const std::u16string& folder, const std::u16string&, const std::u16string&) {
    offeredFolder = folder;
  };
  TRef<TSlmProgram> program = MakeRef<TSlmProgram>(folders);
  // The lambda refers to a local of this test, so it must not stay installed after the test ends.
  ImportEarlierSettingsHook = nullptr;
  EXPECT_TRUE(program->FirstStart);
  EXPECT_EQ(offeredFolder, config.WPath("user"));
  EXPECT_TRUE(DirectoryExistsW(config.WPath("user")));
  EXPECT_EQ(program->SettingsFile, config.WPath("user/nvo.ini"));
  EXPECT_EQ(program->FullProductText, u"Photavia 9.01");
  EXPECT_EQ(program->GetVersionText(false), u"9.0");
  EXPECT_EQ(CurrentLanguageName(), "English");
  EXPECT_EQ(GetLangText(u"Messages", u"DefaultProjectName", u""), u"Project1");  // the shipped file

  // Settings survive a save; the colour cache goes with them.
  program->SetString(u":Options:CurrentLanguage", u"English");
  // Section is kept on the shared bridge and selects where the following reads and writes go.
  IniBridge->Section = "ColorCache";
  IniBridge->WriteInteger("Count", 2);
  IniBridge->WriteInteger("Color1", 255);
  ASSERT_TRUE(program->SaveSettings());
  // A second object on the same folders stands for the next start: the settings file now exists,
  // so FirstStart is false.
  TRef<TSlmProgram> second = MakeRef<TSlmProgram>(folders);
  EXPECT_FALSE(second->FirstStart);
  EXPECT_EQ(second->GetString(u":Options:CurrentLanguage"), u"English");
  // Reading ignores the letter case of both section and key.
  IniBridge->Section = "colorcache";
  EXPECT_EQ(IniBridge->ReadInteger("count", 0), 2);
  EXPECT_EQ(IniBridge->ReadInteger("color1", 0), 255);
}

TEST(ProgramSettings, ColourBridgeAnswersItsVirtualSection) {
  TIniBridgeColor bridge;
  bridge.Colors = {10, 20, 30, 40};
  bridge.Section = "ColorCache";
  struct Case {
    const char* Key;
    int32_t Value;
  };
  // Keys count from zero, so "color3" is the fourth entry, 40. An index past the end, a suffix
  // that is no number and an unknown key all give the caller's default of -1.
  const Case cases[] = {{"color3", 40}, {"Color9", -1}, {"COUNT", 4}, {"Colorx", -1}, {"Other", -1}};
  for (const Case& c : cases) EXPECT_EQ(bridge.ReadInteger(c.Key, -1), c.Value) << c.Key;
  bridge.Section = "colorcache";  // writes need the exact name
  bridge.WriteInteger("Count", 1);
  EXPECT_EQ(bridge.Colors.size(), 4u);
  bridge.Section = "ColorCache";
  bridge.WriteInteger("color0", 7);  // and the exact key
  EXPECT_EQ(bridge.Colors[0], 10);
  bridge.WriteInteger("Color0", 7);
  // Writing Count resizes the list: four entries shrink to one, and the 7 just written at index 0
  // remains.
  bridge.WriteInteger("Count", 1);
  EXPECT_EQ(bridge.Colors, std::vector<int32_t>{7});
  std::vector<std::string> written;
  bridge.Section = "Forms";
  // Sections other than the colour cache are passed to the Write callback as text, with WriteData
  // handed back as its first argument. A captureless lambda can therefore still reach the local
  // vector.
  bridge.Write = [](void* data, const std::string& section, const std::string& key, const std::string& text) {
    static_cast<std::vector<std::string>*>(data)->push_back(section + ":" + key + "=" + text);
  };
  bridge.WriteData = &written;
  bridge.WriteBool("Checked_x", true);
  bridge.WriteInteger("PreviewWidth", 320);
  EXPECT_EQ(written, (std::vector<std::string>{"Forms:Checked_x=1", "Forms:PreviewWidth=320"}));
  bridge.Read = [](void*, const std::string&, const std::string&, std::string& text, const std::string&) { text = "12a"; };
  EXPECT_EQ(bridge.ReadInteger("PreviewWidth", 5), 5);  // no number: the default
}

}  // namespace
}  // namespace slm
