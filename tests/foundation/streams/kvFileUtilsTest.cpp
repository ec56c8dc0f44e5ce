/*
 * Exercises file name and path helpers on plain strings, then folder snapshots on real files in a
 * temporary folder. The string tests run tables of input and expected output through each helper.
 * The snapshot tests change files between calls of Refresh and watch a subclass that records which
 * entries were announced as added or removed. That record grows across refreshes, so a test clears
 * it with Reset before a refresh it wants to judge alone. Entry pointers are compared to tell a
 * kept entry from a replaced one.
 */
#include "foundation/streams/kvFileUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {
namespace {

using test::TempDir;
using test::WriteBytes;

TEST(kvFileUtils, ReplaceInvalidFileNameChars) {
  // Control characters become a space whatever the replacement is, other invalid ones become the
  // replacement, and both kinds count: "a\tb:c" turns into "a b_c" with a count of 2.
  struct Case {
    std::u16string name;
    char16_t replacement;
    std::u16string expected;
    int32_t count;
  };
  // The third name needs its explicit length, since a null character inside it would otherwise end
  // it. In the last row U+013A has the low byte 0x3A, a colon, and U+012F has 0x2F, a slash.
  const Case cases[] = {
      {u"a\tb:c\u00e9\u4e2d", u'_', u"a b_c\u00e9\u4e2d", 2},
      {u"*|\\:\"<>?/", u'-', u"---------", 9},
      {std::u16string(u"x\0y\x1f", 4), u'_', u"x y ", 2},
      {u"plain name.txt", u'_', u"plain name.txt", 0},
      {u"", u'_', u"", 0},
      // Characters above 255 are never invalid, even where their low byte would be.
      {u"\u013a\u012f", u'_', u"\u013a\u012f", 0},
  };
  for (const Case& c : cases) {
    std::u16string name = c.name;
    EXPECT_EQ(ReplaceInvalidFileNameChars(name, c.replacement), c.count) << WideToUTF8(c.name);
    EXPECT_EQ(name, c.expected) << WideToUTF8(c.name);
  }
}

TEST(kvFileUtils, AnInvalidReplacementIsAnAssertion) {
  test::CaptureReports reports;
  for (char16_t bad : {u'/', u'?', u'\t', u'\0'}) {
    std::u16string name = u"a:b";
    // The name holds an invalid colon, yet it must come back unchanged: the replacement is checked
    // before any character is touched.
    EXPECT_THROW(ReplaceInvalidFileNameChars(name, bad), EAbort);
    EXPECT_EQ(name, u"a:b");
  }
  // A fatal check, because back() on an empty list is undefined.
  ASSERT_FALSE(reports.DebugLines().empty());
  EXPECT_NE(reports.DebugLines().back().find("kvFileUtils"), std::string::npos);
}

TEST(kvFileUtils, RootsAndTrailingSeparators) {
  EXPECT_TRUE(IsDriveRoot(u"/"));
  // The single slash is the one root accepted here; drive letters and a doubled slash are not.
  for (const char16_t* path : {u"", u"/home", u"/home/", u"C:", u"C:/", u"//"}) EXPECT_FALSE(IsDriveRoot(path));

  struct Case {
    std::u16string path;
    bool wanted;
    std::u16string expected;
  };
  // Removal takes one separator, so "a//" keeps a slash. The root keeps its slash even when none
  // is wanted, and an empty path gains none, as a slash would turn it into the root.
  const Case cases[] = {
      {u"/a/b", true, u"/a/b/"}, {u"/a/b/", true, u"/a/b/"}, {u"/a/b/", false, u"/a/b"},
      {u"/a/b", false, u"/a/b"}, {u"", true, u""},           {u"", false, u""},
      {u"/", false, u"/"},       {u"/", true, u"/"},         {u"a//", false, u"a/"},
  };
  for (const Case& c : cases) {
    std::u16string path = c.path;
    SetTrailingBackslash(path, c.wanted);
    EXPECT_EQ(path, c.expected) << WideToUTF8(c.path) << " " << c.wanted;
  }
}

TEST(kvFileUtils, ExpandPathFrom) {
  struct Case {
    std::u16string base, path, expected;
  };
  // Each "../" drops one folder: from /a/b/c two of them leave /a, and x.txt is added there. A
  // trailing separator on the base makes no difference, the result ends without one, doubled
  // separators collapse, and an absolute path replaces the base.
  const Case cases[] = {
      {u"/a/b/c/", u"../../x.txt", u"/a/x.txt"},
      {u"/a/b/c", u"../../x.txt", u"/a/x.txt"},
      {u"/a/b/c/", u"../", u"/a/b"},
      {u"/a/b/c/", u"", u"/a/b/c"},
      {u"/a/b/c/", u"x/y", u"/a/b/c/x/y"},
      {u"/a/b/c/", u"../..//x", u"/a/x"},
      {u"/a/", u"../../../x", u"/x"},  // never above the root
      {u"/a/b/", u"/etc/x", u"/etc/x"},
      {u"rel/dir", u"../x", u"rel/x"},
      {u"rel", u"../../x", u"x"},
      {u"", u"x", u"x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandPathFrom(c.base, c.path), c.expected) << WideToUTF8(c.base) << " + " << WideToUTF8(c.path);

  std::u16string program = ProgramFolder();
  ASSERT_FALSE(program.empty());
  // Plain concatenation is right here because the program folder is expected to end with a
  // separator.
  EXPECT_EQ(ExpandProgramRelativePath(u"All/Mods/mods.ini"), program + u"All/Mods/mods.ini");
  EXPECT_EQ(ExpandRelativePath(u"x", true), program + u"x");
  // The flag picks the base: true for the program folder, false for the current one. The expected
  // value takes the current folder without its trailing separator, so that extracting the path
  // leaves its parent.
  EXPECT_EQ(ExpandRelativePath(u"../x", false), JoinPathW(ExtractFilePathW(GetCurrentDirW(false), false), u"x"));
}

TEST(kvFileUtils, NextPercentToken) {
  struct Step {
    bool found;
    std::u16string token;
    // Positions count from 1 and point just behind the token found: %B% in "a%B%c%D%" fills 2 to
    // 4, so the next search starts at 5. When nothing is found the position becomes the length
    // plus one.
    int32_t position;
  };
  struct Case {
    std::u16string text;
    int32_t start;
    bool fold;
    std::vector<Step> steps;
  };
  // A start in the middle pairs whichever signs come next: from 3, "%A%%B%" yields "%%" and then
  // nothing. Starts outside the text are brought back into range, and folding lowers the case of
  // the token.
  const Case cases[] = {
      {u"a%B%c%D%", 1, false, {{true, u"%B%", 5}, {true, u"%D%", 9}, {false, u"", 9}}},
      {u"only % one", 1, false, {{false, u"", 11}}},
      {u"none", 1, false, {{false, u"", 5}}},
      {u"%%x", 1, false, {{true, u"%%", 3}, {false, u"", 4}}},
      {u"%A%%B%", 3, false, {{true, u"%%", 5}, {false, u"", 7}}},
      {u"x%\u00c4Bc%", 1, true, {{true, u"%\u00e4bc%", 7}}},
      {u"%A%", 10, false, {{false, u"", 4}}},
      {u"%A%", -3, false, {{true, u"%A%", 4}}},
  };
  for (const Case& c : cases) {
    // Carried from step to step, as each call resumes where the last one stopped.
    int32_t position = c.start;
    for (const Step& s : c.steps) {
      // Filled beforehand so that a failed search must be seen to empty it.
      std::u16string token = u"junk";
      EXPECT_EQ(NextPercentToken(c.text, position, token, c.fold), s.found) << WideToUTF8(c.text);
      EXPECT_EQ(token, s.token) << WideToUTF8(c.text);
      EXPECT_EQ(position, s.position) << WideToUTF8(c.text);
    }
  }
}

// --- TFolderSnapshot ---------------------------------------------------------------------------

class TRecordingSnapshot : public TFolderSnapshot {
 public:
  std::vector<std::string> Added, Removed;
  std::string Skipped;  // a name Accept refuses
  void EntryAdded(TFileInfo* entry) override { Added.push_back(WideToUTF8(entry->Params.Name)); }
  void EntryRemoved(TFileInfo* entry) override { Removed.push_back(WideToUTF8(entry->Params.Name)); }
  bool Accept(TFileInfo* entry) override { return WideToUTF8(entry->Params.Name) != Skipped; }
  // Clears the record alone; the entries the snapshot holds stay, so the next refresh still
  // compares with them.
  void Reset() {
    Added.clear();
    Removed.clear();
  }
  // Keyed by name, so tests can find an entry without knowing the listing order.
  std::map<std::string, TFileInfo*> Entries() const {
    std::map<std::string, TFileInfo*> m;
    for (int32_t i = 0; i < Count(); ++i) m[WideToUTF8(GetItem(i)->Params.Name)] = GetItem(i);
    return m;
  }

 protected:
  // Instances are counted references made with MakeRef; a protected destructor keeps them off the
  // stack and from being deleted directly.
  ~TRecordingSnapshot() override = default;
};

using Names = std::vector<std::string>;

TEST(kvFileUtils, SnapshotReportsWhatCameAndWent) {
  TempDir dir;
  auto snapshot = MakeRef<TRecordingSnapshot>();
  WriteBytes(dir / "a.txt", "1");
  WriteBytes(dir / "b.txt", "22");
  ::mkdir((dir / "sub").c_str(), 0700);

  EXPECT_TRUE(snapshot->Refresh(dir.WPath()));
  // Entries are announced in an order the system decides, so the record is sorted before
  // comparing.
  std::sort(snapshot->Added.begin(), snapshot->Added.end());
  EXPECT_EQ(snapshot->Added, (Names{"a.txt", "b.txt", "sub"}));
  EXPECT_TRUE(snapshot->Removed.empty());
  ASSERT_EQ(snapshot->Count(), 3);
  EXPECT_EQ(snapshot->GetItem(3), nullptr);
  EXPECT_EQ(snapshot->GetItem(-1), nullptr);
  TFileInfo* a = snapshot->Entries()["a.txt"];
  TFileInfo* b = snapshot->Entries()["b.txt"];

  // Nothing changed: no report, and the entries keep their objects.
  snapshot->Reset();
  EXPECT_FALSE(snapshot->Refresh(dir.WPath()));
  EXPECT_TRUE(snapshot->Added.empty() && snapshot->Removed.empty());
  EXPECT_EQ(snapshot->Entries()["a.txt"], a);

  // A size change is neither added nor removed: the new entry takes the old one's place.
  WriteBytes(dir / "b.txt", "333");
  snapshot->Reset();
  // The result tells whether entries came or went, so a mere change gives false although an object
  // was replaced.
  EXPECT_FALSE(snapshot->Refresh(dir.WPath()));
  EXPECT_TRUE(snapshot->Added.empty() && snapshot->Removed.empty());
  // The old pointer serves for comparison and is not read, since its object may be gone by now.
  EXPECT_NE(snapshot->Entries()["b.txt"], b);
  EXPECT_EQ(snapshot->Entries()["b.txt"]->Params.Size, 3);
  EXPECT_EQ(snapshot->Entries()["a.txt"], a);

  // Gone at one refresh, back at the next: removed, then added as a new entry.
  ::unlink((dir / "a.txt").c_str());
  snapshot->Reset();
  EXPECT_TRUE(snapshot->Refresh(dir.WPath()));
  EXPECT_EQ(snapshot->Removed, (Names{"a.txt"}));
  EXPECT_TRUE(snapshot->Added.empty());
  EXPECT_EQ(snapshot->Count(), 2);
  WriteBytes(dir / "a.txt", "1");
  snapshot->Reset();
  EXPECT_TRUE(snapshot->Refresh(dir.WPath()));
  EXPECT_EQ(snapshot->Added, (Names{"a.txt"}));
  EXPECT_TRUE(snapshot->Removed.empty());

  // A missing folder lists nothing: everything is removed.
  snapshot->Reset();
  EXPECT_TRUE(snapshot->Refresh(dir.WPath("missing")));
  // These are a.txt, which had come back, b.txt and sub.
  EXPECT_EQ(snapshot->Removed.size(), 3u);
  EXPECT_EQ(snapshot->Count(), 0);
}

TEST(kvFileUtils, SnapshotMatchesNamesThatDifferOnlyInCase) {
  TempDir dir;
  auto snapshot = MakeRef<TRecordingSnapshot>();
  WriteBytes(dir / "a.txt", "1");
  snapshot->Refresh(dir.WPath());
  TFileInfo* lower = snapshot->Entries()["a.txt"];

  // A second file whose name differs only in case is a file of its own.
  WriteBytes(dir / "A.txt", "2");
  snapshot->Reset();
  EXPECT_TRUE(snapshot->Refresh(dir.WPath()));
  EXPECT_EQ(snapshot->Added, (Names{"A.txt"}));
  EXPECT_TRUE(snapshot->Removed.empty());
  EXPECT_EQ(snapshot->Entries()["a.txt"], lower);
  TFileInfo* upper = snapshot->Entries()["A.txt"];

  snapshot->Reset();
  EXPECT_FALSE(snapshot->Refresh(dir.WPath()));
  EXPECT_EQ(snapshot->Entries()["a.txt"], lower);
  EXPECT_EQ(snapshot->Entries()["A.txt"], upper);

  // A rename that only changes case is a change of the one entry.
  ::unlink((dir / "A.txt").c_str());
  ::rename((dir / "a.txt").c_str(), (dir / "A.TXT").c_str());
  snapshot->Reset();
  EXPECT_TRUE(snapshot->Refresh(dir.WPath()));
  EXPECT_TRUE(snapshot->Added.empty());
  // Two old entries, a.txt and A.txt, face the single file A.TXT. One is matched without regard to
  // case and so counts as changed; the other finds no partner and is removed. Which one is matched
  // is left open.
  EXPECT_EQ(snapshot->Removed.size(), 1u);
  ASSERT_EQ(snapshot->Count(), 1);
  EXPECT_EQ(snapshot->GetItem(0)->Params.Name, u"A.TXT");
}

TEST(kvFileUtils, SnapshotSkipsRefusedEntriesAndOrdersByListing) {
  TempDir dir;
  for (const char* name : {"c", "a", "b", "skip"}) WriteBytes(dir / name, "x");
  auto snapshot = MakeRef<TRecordingSnapshot>();
  // Must be set before the refresh, which asks Accept about the entries.
  snapshot->Skipped = "skip";
  snapshot->Refresh(dir.WPath());
  ASSERT_EQ(snapshot->Count(), 3);
  // Equal creation times fall back to the listing order, which the system chose.
  for (int32_t i = 1; i < snapshot->Count(); ++i)
    EXPECT_LE(snapshot->CompareEntries(snapshot->GetItem(i - 1), snapshot->GetItem(i)), 0);
  EXPECT_EQ(snapshot->Entries().count("skip"), 0u);
}

class TThrowingSnapshot : public TRecordingSnapshot {
 public:
  bool Throw = false;
  void EntryAdded(TFileInfo* entry) override {
    // Thrown before the base class records anything, so Added stays empty after a failed refresh.
    if (Throw) throw std::runtime_error("handler fails");
    TRecordingSnapshot::EntryAdded(entry);
  }

 protected:
  ~TThrowingSnapshot() override = default;
};

TEST(kvFileUtils, ASnapshotStaysAsItWasWhenAHandlerFails) {
  TempDir dir;
  WriteBytes(dir / "a", "x");
  WriteBytes(dir / "b", "x");
  auto snapshot = MakeRef<TThrowingSnapshot>();
  snapshot->Refresh(dir.WPath());
  auto before = snapshot->Entries();
  // The next refresh meets one addition, one change and one removal together, so a half-applied
  // result of any kind would show.
  WriteBytes(dir / "c", "x");
  WriteBytes(dir / "b", "longer");
  ::unlink((dir / "a").c_str());
  snapshot->Throw = true;
  snapshot->Reset();
  EXPECT_THROW(snapshot->Refresh(dir.WPath()), std::runtime_error);
  // The maps compare pointers as well as names, so the changed b must still be its old object.
  EXPECT_EQ(snapshot->Entries(), before);
  // An empty list also shows that the addition was announced before the removal.
  EXPECT_TRUE(snapshot->Removed.empty());
  // The next refresh sees the same differences again.
  snapshot->Throw = false;
  EXPECT_TRUE(snapshot->Refresh(dir.WPath()));
  // No Reset is needed before this refresh because the failed one recorded nothing.
  EXPECT_EQ(snapshot->Added, (Names{"c"}));
  EXPECT_EQ(snapshot->Removed, (Names{"a"}));
  EXPECT_EQ(snapshot->Entries()["b"]->Params.Size, 6);
}

}  // namespace
}  // namespace slm
