#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

// A file list that records the fonts the manager gives its entries.
class TRecordingFileList : public IMarkableFileList {
 public:
  struct TEntry {
    std::u16string Path;
    bool Folder = false;
  };

  TRecordingFileList() : mEvents(MakeRef<TEvents>(nullptr, 16)) {
    mEvents->SetSender(mEvents.Get());
    Font = MakeFontParams(u"Sans", kFontItalic, false, 9.5f, MakeRGB24(10, 20, 30), MakeRGB24(1, 2, 3));
  }

  void SetEntries(std::vector<TEntry> entries) {
    Entries = std::move(entries);
    Fonts.assign(Entries.size(), TFontParams{});
    SetCalls.assign(Entries.size(), 0);
  }
  bool Bold(size_t index) const { return (Fonts.at(index).Style & kFontBold) != 0; }
  // Raises change as the list does after a listing or a mode change.
  void RaiseChange() { mEvents->Fire(TSLMFileViewManager::kChangeEvent, nullptr); }

  int32_t ItemCount() override { return static_cast<int32_t>(Entries.size()); }
  std::u16string ItemPath(int32_t index) override { return Entries.at(static_cast<size_t>(index)).Path; }
  bool ItemIsFolder(int32_t index) override { return Entries.at(static_cast<size_t>(index)).Folder; }
  void GetListFont(TFontParams& font) override { font = Font; }
  void SetItemFont(int32_t index, const TFontParams& font) override {
    Fonts.at(static_cast<size_t>(index)) = font;
    ++SetCalls.at(static_cast<size_t>(index));
  }
  TEvents* ChangeEvents() override { return mEvents.Get(); }

  std::vector<TEntry> Entries;
  std::vector<TFontParams> Fonts;
  std::vector<int32_t> SetCalls;
  TFontParams Font;

 private:
  TRef<TEvents> mEvents;
};

TEST(UsedFileMarks, CountUsesSoASecondSlideKeepsTheFileBold) {
  TRecordingFileList list;
  list.SetEntries({{u"/show/a.jpg"}, {u"/show/b.jpg"}});
  auto manager = MakeRef<TSLMFileViewManager>(&list);

  EXPECT_TRUE(manager->Add(u"/show/a.jpg"));
  EXPECT_TRUE(manager->Add(u"/show/a.jpg"));
  EXPECT_TRUE(manager->Remove(u"/show/a.jpg"));
  EXPECT_TRUE(list.Bold(0)) << "one use is left";
  EXPECT_FALSE(list.Bold(1));
  // The marked entry keeps the list's font and only gains the bold bit.
  TFontParams expected = list.Font;
  expected.Style |= kFontBold;
  EXPECT_TRUE(SameFontParams(list.Fonts[0], expected));
  EXPECT_TRUE(SameFontParams(list.Fonts[1], list.Font));

  EXPECT_TRUE(manager->Remove(u"/show/a.jpg"));
  EXPECT_FALSE(list.Bold(0)) << "the last use is gone";
  EXPECT_TRUE(SameFontParams(list.Fonts[0], list.Font));
  EXPECT_FALSE(manager->Remove(u"/show/a.jpg")) << "no use left to remove";
  EXPECT_FALSE(manager->Remove(u"/show/never.jpg"));
  EXPECT_FALSE(manager->IsUsed(u"/show/a.jpg"));
  // A refused remove leaves the count at none, so one add marks again.
  manager->Add(u"/show/a.jpg");
  EXPECT_TRUE(list.Bold(0));
}

TEST(UsedFileMarks, ClearAndListChangesMarkEveryShownEntryAgain) {
  TRecordingFileList list;
  list.SetEntries({{u"/show/a.jpg"}});
  auto manager = MakeRef<TSLMFileViewManager>(&list);
  manager->Add(u"/show/a.jpg");
  manager->Add(u"/show/c.mp3");

  // A new listing: the list raises change and the new entries get their marks.
  list.SetEntries({{u"/show/"}, {u"/show/b.jpg"}, {u"/show/c.mp3"}, {u"/show/a.jpg"}});
  list.RaiseChange();
  EXPECT_EQ(list.SetCalls, (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_FALSE(list.Bold(1));
  EXPECT_TRUE(list.Bold(2));
  EXPECT_TRUE(list.Bold(3));

  manager->Clear();
  for (size_t i = 0; i < list.Entries.size(); ++i) EXPECT_FALSE(list.Bold(i)) << "entry " << i;
  EXPECT_FALSE(manager->IsUsed(u"/show/c.mp3"));

  // Once disposed the manager has left the list's events: a change reaches nobody.
  manager.Reset();
  list.SetEntries({{u"/show/a.jpg"}});
  list.RaiseChange();
  EXPECT_EQ(list.SetCalls, (std::vector<int32_t>{0}));
}

TEST(UsedFileMarks, AssignFromGivesEachUsedFileOneUse) {
  TRecordingFileList paneList;
  auto pane = MakeRef<TSLMFileViewManager>(&paneList);
  pane->AddFiles({u"/show/a.jpg", u"/show/a.jpg", u"/show/a.jpg", u"/show/B.png", u"/show/gone.jpg"});
  EXPECT_TRUE(pane->Remove(u"/show/gone.jpg"));

  TRecordingFileList viewList;
  viewList.SetEntries({{u"/show/a.jpg"}, {u"/show/b.png"}, {u"/show/gone.jpg"}, {u"/show/old.jpg"}});
  auto view = MakeRef<TSLMFileViewManager>(&viewList);
  view->Add(u"/show/old.jpg");
  view->AssignFrom(pane.Get());
  EXPECT_TRUE(viewList.Bold(0));
  EXPECT_TRUE(viewList.Bold(1));
  EXPECT_FALSE(viewList.Bold(2)) << "a file whose every use was removed is not used";
  EXPECT_FALSE(viewList.Bold(3)) << "the view's own marks are replaced";

  // Three uses in the pane, one in the view: a single remove unmarks it there.
  EXPECT_TRUE(view->Remove(u"/show/a.jpg"));
  EXPECT_FALSE(viewList.Bold(0));
  EXPECT_FALSE(view->Remove(u"/show/a.jpg"));
  EXPECT_TRUE(pane->IsUsed(u"/show/a.jpg"));
}

// A project of two slides sharing a picture, a second picture, a background and music.
std::string ProjectText(const std::string& d) {
  return "[Main]\r\nglobalversion=1\r\nProjectFilePath=" + d + "Show.slm\r\nopt_bstyle=2\r\nopt_bfn=" + d + "back.jpg\r\n"
         "object Sound:Music\r\n  object Track0:TMusicTrack\r\n    object Item0:TMusicItem\r\n"
         "      FileName=" + d + "Song.mp3\r\n    end\r\n  end\r\nend\r\n\r\n"
         "[Times]\r\nopt_slidescount=2\r\n\r\n"
         "[Slide1]\r\nobject Container:Root\r\n"
         "  object a:Image\r\n    ImageName=" + d + "a.jpg\r\n  end\r\n"
         "  object c:Image\r\n    ImageName=" + d + "\xD0\x81lka.png\r\n  end\r\nend\r\n\r\n"
         "[Slide2]\r\nobject Container:Root\r\n"
         "  object a:Image\r\n    ImageName=" + d + "a.jpg\r\n  end\r\nend\r\n\r\n";
}

TSlmProject* LoadProject(const std::string& text) {
  auto document = MakeRef<TIniFile>();
  auto stream = MakeRef<TStringStream>("\xEF\xBB\xBF" + text);
  if (!document->LoadFromStream(stream.Get())) return nullptr;
  auto project = MakeRef<TSlmProject>();
  if (!LoadProjectFromIni(document.Get(), project.Get())) return nullptr;
  return project.Detach();
}

TEST(UsedFileMarks, ProjectFilesMarkEntriesWhosePathsDifferAtMostInCase) {
  TempDir dir;
  for (const char* name : {"a.jpg", "back.jpg", "Song.mp3", "\xD0\x81lka.png", "unused.jpg"})
    test::WriteBytes(dir / name, "x");
  const std::string d = dir.Path() + "/";
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(LoadProject(ProjectText(d)));
  ASSERT_TRUE(project);

  struct Case {
    const char* Entry;  // below the fixture folder
    bool Folder;
    bool Marked;
  };
  const Case cases[] = {
      {"a.jpg", false, true},
      {"A.JPG", false, true},            // letter case does not matter
      {"song.MP3", false, true},         // the music
      {"back.jpg", false, true},         // the background
      {"\xD1\x91lka.png", false, true},  // a capital outside ASCII folds too
      {"unused.jpg", false, false},
      {"./a.jpg", false, false},         // paths are not normalised: they match as listed
      {"sub/a.jpg", false, false},
      {"a.jpg/", true, false},
      {"a.jpg", true, false},            // a folder is never marked, whatever its path
      {"..", true, false},
  };
  std::vector<TRecordingFileList::TEntry> entries;
  for (const Case& c : cases) entries.push_back({UTF8ToWide(d + c.Entry), c.Folder});
  entries.push_back({UTF8ToWide(dir.Path() + "//a.jpg"), false});
  TRecordingFileList list;
  list.SetEntries(entries);
  auto manager = MakeRef<TSLMFileViewManager>(&list);
  AddProjectFiles(manager.Get(), project.Get());

  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(list.Bold(i), cases[i].Marked) << "row " << i << ": " << cases[i].Entry << (cases[i].Folder ? " (folder)" : "");
  EXPECT_FALSE(list.Bold(std::size(cases))) << "a doubled separator is another path";

  // Both slides use a.jpg: one of them letting it go leaves it marked.
  EXPECT_TRUE(manager->Remove(dir.WPath("a.jpg")));
  EXPECT_TRUE(list.Bold(0));
  EXPECT_TRUE(manager->Remove(dir.WPath("A.jpg")));
  EXPECT_FALSE(list.Bold(0));
  EXPECT_FALSE(list.Bold(1));
}

}  // namespace
}  // namespace slm
