/*
 * Checks which icon is shown for files, folders, drives, user places and message boxes, and that
 * its picture loads at the asked size. Most tests ask for an icon location, reduce it to a bare
 * theme icon name and compare that with a fixed name or with the first usable name gio reports.
 * Image tests load the picture and check its size or source path. Each test works in its own
 * temporary directory and needs the icon theme and the MIME database on the machine. The last
 * fixture also installs the global icon hooks, so it must save them before installing and restore
 * them afterwards.
 */
#include "editor/controls/services/winIconUtils.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "foundation/core/kvLists.h"
#include "foundation/desktop/kvIconUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/desktop/winUserFolders.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/lists/kvIconUtils.h"

using namespace slm;
using namespace slm::test;


namespace {

const std::string kTheme = "/usr/share/icons/Adwaita";

// The names gio gives a file, in its order.
std::vector<std::string> GioIconNames(const std::string& path) {
  std::string line = RunOutput({"gio", "info", "-a", "standard::icon", path});
  // Without this label in the output the list stays empty, FirstInTheme then returns "", and the
  // caller's assertion on an empty expectation reports the file.
  const size_t at = line.find("standard::icon: ");
  std::vector<std::string> names;
  if (at == std::string::npos) return names;
  // The label "standard::icon: " is 16 characters long, so the names start right behind it.
  std::istringstream list(line.substr(at + 16));
  // Splitting at commas leaves a space before the later names and a newline after the last:
  // "image-jpeg, image-x-generic\n" becomes "image-jpeg" and "image-x-generic". Untrimmed names
  // would match no theme picture.
  for (std::string name; std::getline(list, name, ',');) {
    while (!name.empty() && name[0] == ' ') name.erase(0, 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\n')) name.pop_back();
    names.push_back(name);
  }
  return names;
}

// The first of those the theme has a picture of (symbolic ones are not shown in lists).
std::string FirstInTheme(const std::vector<std::string>& names) {
  // The order of the names decides the result, so a later name counts only when the theme has no
  // 48 pixel picture for the ones before it.
  for (const std::string& n : names)
    if (n.find("-symbolic") == std::string::npos && !ThemeIconPath(n, 48).empty()) return n;
  return {};
}

// The icon name of a location inside the theme ("" for other locations).
std::string NameOfLocation(const std::u16string& location) {
  const std::string path = WideToUTF8(location);
  if (path.compare(0, kTheme.size(), kTheme) != 0) return {};
  const size_t slash = path.find_last_of('/');
  // Drops the directory and a four-character ending such as ".png" or ".svg". For "/x/a.png" the
  // size is 8 and the slash is at 2, so 8 - 2 - 5 = 1 character is kept: "a". A longer or shorter
  // file ending would give a wrong name.
  return path.substr(slash + 1, path.size() - slash - 5);
}

class ShellIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(HaveFile(kTheme + "/index.theme") && HaveFile("/usr/share/mime/globs2"),
                "adwaita-icon-theme or shared-mime-info missing");
    SetShellIconPaths({});
  }
  TempDir dir;
};

TEST_F(ShellIcons, FileIconsAreTheFirstOfGiosNamesFoundInTheTheme) {
  SLM_REQUIRE(HaveTools({"gio", "convert"}), "gio or ImageMagick missing");
  // Real content, so that gio's look at the bytes agrees with the name.
  ASSERT_EQ(std::system(("convert -size 8x8 xc:red " + dir / "a.jpg").c_str()), 0);
  // The upper case ending checks that the lookup by name does not depend on case.
  ASSERT_EQ(std::system(("convert -size 8x8 xc:red " + dir / "b.PNG").c_str()), 0);
  ASSERT_EQ(std::system(("convert -size 8x8 xc:red " + dir / "c.gif").c_str()), 0);
  WriteBytes(dir / "d.txt", "plain words\n");
  WriteBytes(dir / "e.html", "<html><body>x</body></html>\n");
  WriteBytes(dir / "f.sh", "#!/bin/sh\necho x\n");
  // The explicit length keeps the zero bytes, since a string built from the bare literal would end
  // at the first one. The same holds for the other binary samples with zeros in them.
  WriteBytes(dir / "g.tar.gz", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10));
  WriteBytes(dir / "h.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  WriteBytes(dir / "i.pdf", "%PDF-1.4\n%%EOF\n");
  WriteBytes(dir / "j.ttf", std::string("\0\1\0\0\0\0", 6));
  WriteBytes(dir / "k.odt", std::string("PK\x03\x04", 4));
  WriteBytes(dir / "l.mp3", std::string("ID3\x03\0\0\0\0\0\0", 10));
  ::mkdir((dir / "m").c_str(), 0700);
  for (const char* name : {"a.jpg", "b.PNG", "c.gif", "d.txt", "e.html", "f.sh", "g.tar.gz", "h.zip", "i.pdf", "j.ttf",
                           "k.odt", "l.mp3", "m"}) {
    const std::string expected = FirstInTheme(GioIconNames(dir / name));
    // An empty expectation must stop the test: NameOfLocation also gives "" for a location outside
    // the theme, so the comparison below could pass with no icon found on either side.
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(NameOfLocation(ShellPathIconLocation(dir.WPath(name))), expected) << name;
  }
}

TEST_F(ShellIcons, FixedKindsHaveFixedNames) {
  struct Case {
    std::u16string location;
    const char* name;
  };
  // None of the files named here is created, so these answers rest on the path or its ending
  // alone. The two folders, the temporary directory and the root, do exist.
  const Case cases[] = {
      {ShellFolderIconLocation(dir.WPath()), "inode-directory"},
      {ShellPathIconLocation(u"/"), "drive-harddisk"},
      {ShellPathIconLocation(dir.WPath("missing.exe")), "application-x-executable"},
      {ShellPathIconLocation(dir.WPath("missing.ico")), "application-x-executable"},
      {ShellExtensionIconLocation(u".EXE"), "application-x-executable"},
      {ShellPathIconLocation(dir.WPath("noextension")), "application-x-generic"},
      {ShellPathIconLocation(dir.WPath("x.unknownext")), "application-x-generic"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameOfLocation(c.location), c.name) << c.name;
  // Asked by ending alone, an unknown type gives an empty location, whereas the path lookup above
  // falls back to the generic icon for the same ending.
  EXPECT_EQ(ShellExtensionIconLocation(u".unknownext"), u"");
}

TEST_F(ShellIcons, MountedDrivesShowTheIconOfTheirKind) {
  struct Case {
    const char* line;  // a mountinfo line
    const char* name;
  };
  const Case cases[] = {
      {"36 25 8:1 / / rw - ext4 /dev/sda1 rw", "drive-harddisk"},
      {"37 25 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw", "drive-removable-media"},
      {"38 25 11:0 / /mnt/disc ro - iso9660 /dev/sr0 ro", "drive-optical"},
      {"39 25 0:50 / /mnt/share rw - cifs //server/share rw", "folder-remote"},
      {"40 25 0:5 / /proc rw - proc proc rw", ""},
      {"41 25 0:24 / /run/user/1000 rw - tmpfs tmpfs rw", ""},
  };
  for (const Case& c : cases) {
    const std::vector<TMountEntry> mounts = ParseMountInfo(std::string(c.line) + "\n");
    // Guards the access to the first entry below: a line the parser rejects would leave the list
    // empty.
    ASSERT_EQ(mounts.size(), 1u) << c.line;
    // An empty name means the mount is not shown as a drive, as for proc and tmpfs in the table.
    EXPECT_EQ(DriveIconName(mounts[0]), c.name) << c.line;
  }
  // The real table: the root is a disk, /proc a folder, whatever findmnt lists as mounted.
  EXPECT_EQ(NameOfLocation(ShellFolderIconLocation(u"/")), "drive-harddisk");
  EXPECT_EQ(NameOfLocation(ShellFolderIconLocation(u"/proc")), "inode-directory");
  for (const TMountEntry& mount : ReadMountTable()) {
    const std::string name = DriveIconName(mount);
    // Passes over mounts that have no drive icon, the root, which is checked above, and mount
    // points that cannot be found. What remains depends on the machine running the test.
    if (name.empty() || mount.MountPoint == "/" || !HaveFile(mount.MountPoint)) continue;
    const std::string shown = NameOfLocation(ShellFolderIconLocation(UTF8ToWide(mount.MountPoint)));
    // A drive kind the theme has no picture for is expected to show the hard disk icon instead, so
    // the expected name is worked out for each mount.
    EXPECT_EQ(shown, ThemeIconPath(name, 48).empty() ? "drive-harddisk" : name) << mount.MountPoint;
  }
}

TEST_F(ShellIcons, UserPlacesShowTheirOwnIcons) {
  // Both variables point into the temporary directory, so the result does not depend on the
  // account's own folders. It also makes that directory the home folder, which the last two checks
  // rely on.
  ScopedEnv home("HOME", dir.Path());
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  struct Case {
    TXdgUserDir place;
    const char* name;
  };
  const Case cases[] = {{TXdgUserDir::Pictures, "folder-pictures"}, {TXdgUserDir::Music, "folder-music"},
                        {TXdgUserDir::Videos, "folder-videos"},     {TXdgUserDir::Documents, "folder-documents"},
                        {TXdgUserDir::Download, "folder-download"}, {TXdgUserDir::Desktop, "user-desktop"}};
  // The places as the user-dirs file names them, read by us and by gio alike.
  ::mkdir((dir / "config").c_str(), 0700);
  // Pictures is mapped to "Bilder" on purpose: its icon can then come only from this file's entry,
  // not from the folder being called Pictures.
  WriteBytes(dir / "config/user-dirs.dirs",
             "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
             "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
  for (const Case& c : cases) {
    const std::u16string folder = GetXdgUserFolder(c.place);
    ASSERT_FALSE(folder.empty()) << c.name;
    ::mkdir(WideToUTF8(folder).c_str(), 0700);
    // Without gio the expectation is the fixed name itself, so the second comparison below holds
    // trivially and only our own lookup is tested.
    const std::string expected = HaveTools({"gio"}) ? FirstInTheme(GioIconNames(WideToUTF8(folder))) : c.name;
    EXPECT_EQ(NameOfLocation(ShellPathIconLocation(folder)), c.name) << c.name;
    EXPECT_EQ(expected, c.name) << "gio disagrees for " << c.name;
  }
  EXPECT_EQ(NameOfLocation(ShellFolderIconLocation(dir.WPath())), "user-home");
  // A trailing slash must not turn the home folder into an ordinary one.
  EXPECT_EQ(NameOfLocation(ShellFolderIconLocation(dir.WPath() + u"/")), "user-home");
}

TEST_F(ShellIcons, ExtensionsDifferingInCaseShareOneAnswer) {
  const std::u16string lower = ShellExtensionIconLocation(u".jpg");
  EXPECT_EQ(NameOfLocation(lower), "image-x-generic");
  // Compares whole locations, not just icon names, so a different size or directory of the same
  // icon would fail too.
  EXPECT_EQ(ShellExtensionIconLocation(u".JPG"), lower);
  EXPECT_EQ(ShellExtensionIconLocation(u".Jpg"), lower);
  EXPECT_EQ(MimeTypeOfName(u"photo.JPEG"), "image/jpeg");
  // The compound ending has to win over the plain ".gz", which would name a different type.
  EXPECT_EQ(MimeTypeOfName(u"archive.tar.gz"), "application/x-compressed-tar");
  EXPECT_EQ(MimeTypeOfName(u"nothing"), "");
}

TEST_F(ShellIcons, MessageBoxKindsLoadTheDialogIconsAtTheAskedSize) {
  struct Case {
    int32_t kind;  // index into the default locations
    const char* name;
  };
  const Case cases[] = {{0, "dialog-error"}, {1, "dialog-warning"}, {2, "dialog-question"}, {3, "dialog-information"},
                        {4, "application-x-executable"}, {5, "application-x-generic"}, {6, "inode-directory"}};
  for (const Case& c : cases) {
    for (int32_t size : {16, 32, 48}) {
      auto image = TRef<TImage>::Adopt(LoadShellIconImage(kDefaultIconLocations[c.kind], false, size, size));
      ASSERT_TRUE(image) << c.name << " " << size;
      // The theme's picture of the size, or the next larger one (the dialog icons come at 24 and 48).
      EXPECT_EQ(WideToUTF8(image->Name()), WideToUTF8(ThemeIconPath(c.name, size))) << c.name;
      // Unstretched pictures keep their own size. Kinds 0 to 3 give 24 for a request of 16, and 48
      // for 32 or 48; kinds 4 to 6 give exactly the size asked for.
      EXPECT_EQ(image->Width(), c.kind < 4 ? (size <= 24 ? 24 : 48) : size) << c.name;
    }
  }
  // With stretching on, the result has exactly the asked width and height, even when they differ
  // and the picture is not kept square.
  auto stretched = TRef<TImage>::Adopt(LoadShellIconImage(kDefaultIconLocations[0], true, 20, 30));
  ASSERT_TRUE(stretched);
  EXPECT_EQ(stretched->Width(), 20);
  EXPECT_EQ(stretched->Height(), 30);
  // A zero width gives no image at all, even with stretching on.
  EXPECT_EQ(LoadShellIconImage(kDefaultIconLocations[0], true, 0, 30), nullptr);
}

TEST_F(ShellIcons, IconFilesAndProgramsAreTheirOwnIcon) {
  SLM_REQUIRE(HaveTools({"convert", "x86_64-w64-mingw32-ld"}), "ImageMagick or binutils-mingw-w64 missing");
  // The icon file holds two pictures, 16 and 32 pixels wide, and the program built below embeds
  // the same file. The loads can therefore show whether the matching picture is picked.
  ASSERT_EQ(std::system(("convert -size 16x16 xc:red -size 32x32 xc:lime " + dir / "a.ico").c_str()), 0);
  WriteBytes(dir / "s.S", ".globl start\nstart:\n ret\n");
  WriteBytes(dir / "r.rc", "MAINICON ICON \"a.ico\"\n");
  // Builds a minimal Windows program from one instruction and the icon resource. Using cat as the
  // resource preprocessor avoids the need for a C compiler, and the linker is given the entry
  // symbol because no runtime supplies one.
  const std::string cmd = "cd " + dir.Path() +
                          " && x86_64-w64-mingw32-as s.S -o s.o && x86_64-w64-mingw32-windres --preprocessor=cat r.rc "
                          "-o r.o && x86_64-w64-mingw32-ld -e start -o p.exe s.o r.o";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char* name : {"a.ico", "p.exe"}) {
    // The location is the file's own path rather than one in the theme, so it is compared directly
    // and not through NameOfLocation.
    EXPECT_EQ(ShellPathIconLocation(dir.WPath(name)), dir.WPath(name)) << name;
    auto image = TRef<TImage>::Adopt(LoadShellIconImage(dir.WPath(name), false, 32, 32));
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->Width(), 32) << name;
    // Neither stored picture is 24 wide, so this size can only come from scaling.
    auto stretched = TRef<TImage>::Adopt(LoadShellIconImage(dir.WPath(name), true, 24, 24));
    ASSERT_TRUE(stretched) << name;
    EXPECT_EQ(stretched->Width(), 24) << name;
  }
  // A program without icons shows the program icon; a broken icon file the generic file.
  WriteBytes(dir / "bare.exe", "MZ");
  WriteBytes(dir / "bad.ico", "not an icon");
  struct Case {
    const char* name;
    const char* fallback;
  };
  for (const Case& c : {Case{"bare.exe", "application-x-executable"}, Case{"bad.ico", "application-x-generic"}}) {
    auto image = TRef<TImage>::Adopt(LoadShellIconImage(dir.WPath(c.name), false, 32, 32));
    ASSERT_TRUE(image) << c.name;
    // The loader is handed the file's path directly, so the fallback has to happen while loading.
    // The image's name shows which theme picture was used in its place.
    EXPECT_EQ(WideToUTF8(image->Name()), WideToUTF8(ThemeIconPath(c.fallback, 32))) << c.name;
  }
}

// Installs the shell icons for one test and puts the hooks found before back afterwards.
class InstalledShellIcons : public ShellIcons {
 protected:
  void SetUp() override {
    ShellIcons::SetUp();
    // Must run before the install below, or the installed functions would be saved as the old
    // ones. The values are matched to the members by position, and the first three share a type,
    // so swapping them would compile and restore the wrong hooks.
    mSaved = {ExtensionIconLocation, PathIconLocation, FolderIconLocation, PathIconLocationAndTip, FolderInfoText,
              LoadIconImage};
    InstallShellIcons();
  }
  void TearDown() override {
    ExtensionIconLocation = mSaved.Extension;
    PathIconLocation = mSaved.Path;
    FolderIconLocation = mSaved.Folder;
    PathIconLocationAndTip = mSaved.PathAndTip;
    FolderInfoText = mSaved.FolderText;
    LoadIconImage = mSaved.Image;
    // The desktop's two hooks are set to null here, not to a saved value, unlike the lists'
    // variables above.
    SetGetIconLocationHook(nullptr);
    SetLoadIconImageHook(nullptr);
  }

 private:
  struct {
    TIconLocationFunc Extension, Path, Folder;
    TIconLocationAndTipFunc PathAndTip;
    TFolderInfoTextFunc FolderText;
    TLoadIconImageFunc Image;
  } mSaved;
};

TEST_F(InstalledShellIcons, ServeTheListsTheMessageBoxesAndTheDesktop) {
  WriteBytes(dir / "a.txt", "words\n");
  auto image = TRef<TImage>::Adopt(FileIconImage(dir.WPath("a.txt"), 32, 32));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width(), 32);
  TIconImageInfo info;
  LoadDialogIcon(kDefaultIconLocations[0], 24, 24, info);
  TRef<TImage> held = TRef<TImage>::Adopt(info.Image);
  ASSERT_TRUE(held);
  EXPECT_EQ(info.Width, 24);
  EXPECT_EQ(NameOfLocation(PathIconLocation(dir.WPath())), "inode-directory");
  // The message box's own path to its icons.
  struct Kind {
    TDlgIconType kind;
    const char* name;
  };
  for (const Kind& k : {Kind{kDlgIconError, "dialog-error"}, Kind{kDlgIconWarning, "dialog-warning"},
                        Kind{kDlgIconQuestion, "dialog-question"}, Kind{kDlgIconInformation, "dialog-information"}}) {
    const TDialogIcon icon = GetDialogIconImage(k.kind);
    ASSERT_TRUE(icon.Image) << k.name;
    EXPECT_GT(icon.Width, 0) << k.name;
    // The width the message box reports is used to look up the theme file, so the check holds for
    // whatever size the box chooses.
    EXPECT_EQ(WideToUTF8(icon.Image->Name()), WideToUTF8(ThemeIconPath(k.name, icon.Width))) << k.name;
  }
  // Both icon seams answer, seen from one unit: the lists' variable and the desktop's hook.
  std::u16string location;
  GetIconLocation(dir.WPath(), location);
  EXPECT_EQ(NameOfLocation(location), "inode-directory");
  TRef<TImage> fromLists = TRef<TImage>::Adopt(LoadIconImage(location, 1, 16, 16));
  TRef<TImage> fromDesktop = TRef<TImage>::Adopt(LoadIconImageHook(location, 1, 16, 16));
  ASSERT_TRUE(fromLists);
  ASSERT_TRUE(fromDesktop);
  // The same location and size are asked through both routes, so pictures of different sizes would
  // mean that they are served differently.
  EXPECT_EQ(fromDesktop->Size(), fromLists->Size());
  // Starts non-empty so that the check below proves the call cleared the text, even though it
  // returns false.
  std::u16string text = u"x";
  EXPECT_FALSE(FolderInfoText(dir.WPath(), text));
  EXPECT_TRUE(text.empty());
  // The places ask the desktop's hooks: the location when listed, the picture when drawn.
  ScopedEnv home("HOME", dir.Path());
  // The config directory is not created in this test, so no user-dirs file names the places, and
  // Pictures has to be found under the home folder without one.
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  ::mkdir((dir / "Pictures").c_str(), 0700);
  auto task = MakeRef<TExtractFolderShellTask>("librarys");
  task->Execute();
  // Points at an item of the task's result without holding a reference, so the task must stay
  // alive until the last use of the place below.
  TWin32UserFolder* place = nullptr;
  for (int32_t i = 0; i < task->Result()->Count(); ++i) {
    auto* item = static_cast<TWin32UserFolder*>(task->Result()->GetItem(i));
    if (item->Path == dir.WPath("Pictures")) place = item;
  }
  // Stops here when no listed place has the path of the new folder, since the checks below go
  // through the pointer.
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(NameOfLocation(place->IconLocation), "folder-pictures");
  auto icon = TRef<TImage>::Adopt(place->GetIcon(20));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->Width(), 20);
  EXPECT_EQ(icon->Height(), 20);
}

}  // namespace
