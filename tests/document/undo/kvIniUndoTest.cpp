/*
 * Checks the history of an ini document, from the pieces it is built on (name lists, the object
 * map, renumbering of sections) to its exact bytes and its answer to damage. A commit makes the
 * document a new state, and a state's block reaches the stream when that state is first left, by
 * the next commit or by a step. Steps and jumps read blocks back and rebuild the document, reusing
 * sections through their undo ids. The tests therefore watch both the document's text and the
 * stream's size or bytes.
 */
#include "document/undo/kvIniUndo.h"

#include <random>

#include <gtest/gtest.h>

#include "document/undo/kvIniUndoUtils.h"
#include "document/undo/kvMaps.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

using test::IniText;

// The length is passed on, so the text need not end at a zero byte.
TByteString ByteText(const std::string& text) { return BufferToByteString(text.data(), 0, static_cast<int32_t>(text.size())); }

std::string StreamBytes(TStream* stream) {
  std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
  // Writing leaves the position behind the data, so reading has to start with a rewind.
  stream->SetPosition(0);
  stream->ReadBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

std::string NamesBytes(const std::vector<std::string>& names) {
  std::vector<TByteString> list;
  for (const std::string& name : names) list.push_back(ByteText(name));
  auto stream = MakeRef<TMemoryStream>();
  // The list is written without its count, which ReadSectionNames expects in front; the round trip
  // below therefore writes the count itself.
  WriteSectionNames(stream.Get(), list);
  return StreamBytes(stream.Get());
}

// A history in memory over a document made from text.
struct THistory {
  // The history starts empty: giving it the document commits nothing, so a test calls Commit once
  // to get state 0.
  explicit THistory(const std::string& text)
      : Document(TRef<TIniFile>::Adopt(test::LoadIniText(text))),
        Undo(MakeRef<TIniUndo>(New<TMemoryStream>(), true)) {
    Undo->SetDocument(Document.Get());
  }
  void Commit(std::initializer_list<const char16_t*> changed = {}) {
    TIniSectionList list;
    // The names are looked up at the time of the call, so a section must be listed under its
    // present name and must still exist. Sections that are new or merely renamed need not be
    // listed.
    for (const char16_t* name : changed) list.Add(Document->FindSection(name));
    Undo->Commit(list);
  }
  bool Step(bool redo) {
    // An empty list excludes nothing: sections whose ids match the wanted state are taken as they
    // stand, without a look at their content.
    TIniSectionList none;
    return Undo->Step(redo, none);
  }
  std::string Text() { return IniText(Document.Get()); }
  int64_t Size() { return Undo->GetStream()->GetSize(); }

  // Declared before Undo, so it is destroyed after it and the history never outlives its document.
  TRef<TIniFile> Document;
  TRef<TIniUndo> Undo;
};

// --- name lists --------------------------------------------------------------------------------------

TEST(SectionNames, NumberedRunsAreStoredAsOneNameAndACount) {
  std::vector<std::string> slides;
  for (int i = 1; i <= 40; ++i) slides.push_back("Slide" + std::to_string(i));
  struct Case {
    const char* Name;
    std::vector<std::string> Names;
    std::string Bytes;
  };
  // A name is a length byte and its text; a zero byte and a number n stand for n further names
  // counted on from the last. Slide1 to Slide40 thus takes 9 bytes, with 0x27 = 39 names to
  // follow. A zero with n = 0 is an empty name. Slide07 starts no run, because 07 counts on to 8
  // and not to 08. The literals carry explicit lengths since they contain zero bytes, and "\x01"
  // stands apart from "9" because the digit would join the escape.
  const Case cases[] = {
      {"Slide1 to Slide40", slides, std::string("\x06Slide1\x00\x27", 9)},
      {"a run across a new digit", {"Slide9", "Slide10", "Slide11"}, std::string("\x06Slide9\x00\x02", 9)},
      {"leading zeros", {"Slide07", "Slide08"}, std::string("\x07Slide07\x07Slide08", 16)},
      {"empty names", {"", "Main", ""}, std::string("\x00\x00\x04Main\x00\x00", 9)},
      {"a break in the numbers", {"Slide1", "Slide2", "Slide4", "Tracks"},
       std::string("\x06Slide1\x00\x01\x06Slide4\x06Tracks", 23)},
      {"digits without prefix", {"9", "10"}, std::string("\x01" "9\x00\x01", 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamesBytes(c.Names), c.Bytes) << c.Name;
    auto stream = MakeRef<TMemoryStream>();
    WriteVarInt(stream.Get(), c.Names.size());
    stream->WriteBuf(c.Bytes.data(), static_cast<int32_t>(c.Bytes.size()));
    std::vector<TByteString> read =
        ReadSectionNames(stream.Get(), 0, stream->GetSize(), static_cast<uint32_t>(c.Names.size()));
    ASSERT_EQ(read.size(), c.Names.size()) << c.Name;
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].ToStdString(), c.Names[i]) << c.Name << " #" << i;
  }
}

TEST(SectionNames, DamagedListsAreRefused) {
  struct Case {
    const char* Name;
    std::string Bytes;  // count first
    // The number of names the caller counts on. It differs from the stored count in one case, 3
    // against 2, which must be refused although the list itself reads well.
    uint32_t Expected;
  };
  // A run needs a numbered name before it and room in the list: Slide1 with 5 more makes 6 names
  // where 2 are due. A length of 9 with 5 bytes left, or a count with nothing behind it, must stop
  // at the end of the data.
  const Case cases[] = {
      {"a run after a name without number", std::string("\x02\x04Main\x00\x01", 8), 2},
      {"a run as the first entry", std::string("\x01\x00\x01", 3), 1},
      {"a run longer than the list", std::string("\x02\x06Slide1\x00\x05", 10), 2},
      {"a name beyond the end", std::string("\x01\x09Slide", 7), 1},
      {"another count", std::string("\x02\x01" "A\x01" "B", 5), 3},
      {"a count alone", std::string("\x05", 1), 5},
  };
  for (const Case& c : cases) {
    auto stream = MakeRef<TMemoryStream>();
    stream->WriteBuf(c.Bytes.data(), static_cast<int32_t>(c.Bytes.size()));
    EXPECT_THROW(ReadSectionNames(stream.Get(), 0, stream->GetSize(), c.Expected), EIniUndoError) << c.Name;
  }
}

TEST(SectionNames, NextDecimalCountsOnInText) {
  struct Case {
    const char* Digits;
    const char* Next;
  };
  // The digits are counted on as text, so the number may be wider than any integer type: twenty
  // nines pass the 64-bit range. Leading zeros are lost, 07 giving 8, which is why such names
  // never form a run.
  const Case cases[] = {{"0", "1"}, {"9", "10"}, {"07", "8"}, {"199", "200"}, {"99999999999999999999", "100000000000000000000"}};
  for (const Case& c : cases) EXPECT_EQ(NextDecimal(c.Digits), c.Next) << c.Digits;
}

// --- the object map -----------------------------------------------------------------------------------

TEST(ObjMap, GrowsAndFindsTheNewestItemOfAKey) {
  // Holds a reference to each section, so the addresses compared below stay valid and distinct.
  std::vector<TRef<TIniSection>> objects;
  TObjMap map;
  for (int i = 0; i < 100; ++i) {
    objects.push_back(MakeRef<TIniSection>(false));
    // With 100 items on 70 keys, key0 to key29 are added twice: key5 belongs to items 5 and 75.
    map.Add(ByteText("key" + std::to_string(i % 70)), objects.back().Get());
  }
  EXPECT_EQ(map.Count(), 100);
  EXPECT_EQ(map.Items.size(), 129u) << "33, 65, then 129 elements";
  for (int k = 0; k < 70; ++k) {
    // A second item does not replace the first, as the count of 100 shows, but it hides it. For k
    // = 5 the newest is 75, for k = 40 it is 40 itself.
    const int newest = k < 30 ? k + 70 : k;
    EXPECT_EQ(map.Find(ByteText("key" + std::to_string(k))), objects[static_cast<size_t>(newest)].Get()) << k;
  }
  EXPECT_EQ(map.Find(ByteText("KEY5")), nullptr);
  // The second argument makes the search ignore case; it must still find the newest item, 75, and
  // not item 5.
  EXPECT_EQ(map.Find(ByteText("KEY5"), true), objects[75].Get());
  EXPECT_EQ(map.Find(ByteText("key70")), nullptr);
}

// --- blocks -------------------------------------------------------------------------------------------

TEST(IniUndo, TheFirstCommitWritesNothingAndTheSecondWritesStateZero) {
  THistory h("[A]\r\nk=1\r\n\r\n");
  // The commit gives the section its undoid in the document itself, which is why the text grows
  // while the stream stays empty.
  h.Commit();
  EXPECT_EQ(h.Size(), 0);
  EXPECT_EQ(h.Text(), "[A]\r\nk=1\r\nundoid=1\r\n\r\n");
  h.Document->WriteString(u"A", u"k", u"2");
  h.Commit({u"A"});
  // State 0: its record, the name list, the header (index 0, list at 18, one section, base 0,
  // offset 0) and the trailer (H 13, S 34).
  const std::string record = "k=1\r\nundoid=1\r\n\r\n";
  // The record is 5 + 10 + 2 = 17 bytes, hence the length 0x11. With its length byte it fills 0 to
  // 17, so the name list starts at 18 = 0x12 and takes 3 bytes. Header and trailer are 5 + 8 = 13
  // = 0x0D, and the whole block is 18 + 3 + 13 = 34 = 0x22.
  const std::string expected = std::string("\x11") + record + std::string("\x01\x01" "A", 3) +
                               std::string("\x00\x12\x01\x00\x00", 5) + std::string("\x0D\x00\x00\x00\x22\x00\x00\x00", 8);
  EXPECT_EQ(StreamBytes(h.Undo->GetStream()), expected);
  EXPECT_EQ(h.Text(), "[A]\r\nk=2\r\nundoid=2\r\n\r\n");
}

TEST(IniUndo, AnEmptyDocumentIsAStateWithoutSections) {
  THistory h("");
  h.Commit();
  h.Commit();
  // The second commit wrote state 0's block; this step leaves state 1 and so writes the other one.
  EXPECT_TRUE(h.Step(false));
  // State 0's block, then state 1's: each only a header (index, list position 0, N 0) and trailer.
  const std::string expected = std::string("\x00\x00\x00\x0B\x00\x00\x00\x0B\x00\x00\x00", 11) +
                               std::string("\x01\x00\x00\x0B\x00\x00\x00\x0B\x00\x00\x00", 11);
  EXPECT_EQ(StreamBytes(h.Undo->GetStream()), expected);
  EXPECT_TRUE(h.Step(true));
  EXPECT_EQ(h.Text(), "");
}

TEST(IniUndo, UndoWritesTheCurrentBlockOnceAndRedoReadsItBack) {
  THistory h("[Main]\r\na=1\r\n\r\n[Slide1]\r\nx=1\r\n\r\n");
  h.Commit();
  const std::string state0 = h.Text();
  h.Document->WriteString(u"Slide1", u"x", u"2");
  h.Commit({u"Slide1"});
  const std::string state1 = h.Text();
  // At this point the stream holds state 0's block alone. State 1 is still the newest and has not
  // been left yet.
  const int64_t afterCommit = h.Size();
  EXPECT_FALSE(h.Undo->CanStep(true));
  ASSERT_TRUE(h.Step(false));
  EXPECT_EQ(h.Text(), state0);
  const int64_t afterUndo = h.Size();
  EXPECT_GT(afterUndo, afterCommit) << "state 1's block";
  ASSERT_TRUE(h.Step(true));
  EXPECT_EQ(h.Text(), state1);
  EXPECT_EQ(h.Size(), afterUndo) << "a redo writes nothing";
  EXPECT_FALSE(h.Step(true));
}

TEST(IniUndo, ACommitAfterUndoDropsTheRedoStatesAndCutsTheStream) {
  THistory h("[Main]\r\na=1\r\n\r\n");
  h.Commit();
  h.Document->WriteString(u"Main", u"a", u"2");
  h.Commit({u"Main"});
  h.Document->WriteString(u"Main", u"a", u"3");
  h.Commit({u"Main"});
  ASSERT_TRUE(h.Step(false));
  // The second step reaches state 0. All three blocks are in the stream now, so the next commit
  // has something to cut.
  ASSERT_TRUE(h.Step(false));
  EXPECT_EQ(h.Document->ReadString(u"Main", u"a", u""), u"1");
  h.Document->FindOrAddSection(u"New")->WriteString(u"b", u"1");
  // The section New is not listed as changed. It has no undoid yet, and the redo at the end proves
  // that it was stored all the same.
  h.Commit({u"Main"});
  EXPECT_EQ(h.Undo->GetStateCount(), 2);
  EXPECT_FALSE(h.Undo->CanStep(true));
  // State 1 is new and not written yet, so the stream must end right behind state 0's block.
  EXPECT_EQ(h.Size(), h.Undo->GetCommittedEnd()) << "the blocks beyond state 0 are cut";
  const std::string state1 = h.Text();
  ASSERT_TRUE(h.Step(false));
  EXPECT_EQ(h.Text(), "[Main]\r\na=1\r\nundoid=1\r\n\r\n");
  ASSERT_TRUE(h.Step(true));
  EXPECT_EQ(h.Text(), state1);
}

TEST(IniUndo, GoingToTheCurrentStateReplacesOnlyTheExcludedSections) {
  THistory h("[A]\r\nv=1\r\n\r\n[B]\r\nv=1\r\n\r\n");
  h.Commit();
  const std::string committed = h.Text();
  h.Document->WriteString(u"A", u"v", u"changed");
  h.Document->WriteString(u"B", u"v", u"changed too");
  TIniSectionList excluded;
  excluded.Add(h.Document->FindSection(u"A"));
  TIniSection* b = h.Document->FindSection(u"B");
  // Going to the state that is already current is allowed and brings back just the listed
  // sections. A is listed and gets its stored copy; B still carries the id of its copy and is
  // kept, even as the same object.
  h.Undo->GoToState(0, excluded);
  EXPECT_EQ(h.Document->ReadString(u"A", u"v", u""), u"1");
  EXPECT_EQ(h.Document->ReadString(u"B", u"v", u""), u"changed too") << "not excluded: taken as it stands";
  EXPECT_EQ(h.Document->FindSection(u"B"), b);
}

TEST(IniUndo, RenamedSectionsComeBackUnderTheirNamesAndClashesAreParked) {
  THistory h("[Slide1]\r\nv=a\r\n\r\n[Slide2]\r\nv=b\r\n\r\n");
  h.Commit();
  const std::string state0 = h.Text();
  // Swap the names: the copies stay, only the name list changes.
  h.Document->FindSection(u"Slide1")->SetName(u"Tmp");
  // The detour over Tmp keeps the two names distinct at each moment, so that FindSection can tell
  // the sections apart.
  h.Document->FindSection(u"Slide2")->SetName(u"Slide1");
  h.Document->FindSection(u"Tmp")->SetName(u"Slide2");
  h.Commit();
  EXPECT_EQ(h.Document->ReadString(u"Slide1", u"v", u""), u"b");
  // Each section needs the name the other one bears, so one has to step aside during the restore.
  // The count at the end shows that no helper section is left behind.
  ASSERT_TRUE(h.Step(false));
  EXPECT_EQ(h.Text(), state0);
  ASSERT_TRUE(h.Step(true));
  EXPECT_EQ(h.Document->ReadString(u"Slide1", u"v", u""), u"b");
  EXPECT_EQ(h.Document->ReadString(u"Slide2", u"v", u""), u"a");
  EXPECT_EQ(GetCount(h.Document->Sections()), 2);
}

TEST(IniUndo, ACopiedSectionWithItsSourcesIdIsStoredOnItsOwn) {
  THistory h("[A]\r\nv=1\r\n\r\n");
  h.Commit();
  h.Document->FindOrAddSection(u"B")->Assign(h.Document->FindSection(u"A"));
  h.Document->WriteString(u"B", u"v", u"2");
  // Assign copies the undoid along with the values. Two sections now claim the same stored copy,
  // though B's content differs from it.
  ASSERT_EQ(GetSectionUndoId(h.Document->FindSection(u"B")).ToStdString(), "1");
  h.Commit();
  EXPECT_NE(GetSectionUndoId(h.Document->FindSection(u"B")).ToStdString(), "1");
  const std::string state1 = h.Text();
  h.Document->FindSection(u"B")->Free();
  // Removes B from the current state, so that the step back has to bring it from the history. With
  // a shared id it would come back with A's value of 1.
  h.Commit();
  ASSERT_TRUE(h.Step(false));
  EXPECT_EQ(h.Text(), state1);
  EXPECT_EQ(h.Document->ReadString(u"B", u"v", u""), u"2");
  EXPECT_EQ(h.Document->ReadString(u"A", u"v", u""), u"1");
}

TEST(IniUndo, StoredSectionChangesTheStoredState) {
  THistory h("[A]\r\nv=1\r\n\r\n[B]\r\nv=1\r\n\r\n");
  h.Commit();
  // The lookup ignores case, as the section is named A. The caller gets the stored copy itself and
  // may change it.
  TIniSection* stored = h.Undo->StoredSection(u"a");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(GetSectionUndoId(stored).ToStdString(), "1") << "not written yet: the id stays";
  h.Document->WriteString(u"B", u"v", u"2");
  // Commits state 1, which writes state 0 with A's record. State 1 shares that record because A
  // did not change, so altering the copy now needs a new id; otherwise the written record would
  // still count as its content.
  h.Commit({u"B"});
  stored = h.Undo->StoredSection(u"A");
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(GetSectionUndoId(stored).ToStdString(), "1") << "written: a new id for the changed copy";
  EXPECT_EQ(h.Undo->StoredSection(u"Missing"), nullptr);
}

TEST(IniUndo, ClearStartsANewHistoryFromTheDocument) {
  THistory h("[A]\r\nv=1\r\n\r\n");
  h.Commit();
  h.Document->WriteString(u"A", u"v", u"2");
  h.Commit({u"A"});
  // The earlier states are dropped and the document as it stands, with v=2, becomes the new state
  // 0. The undo below must therefore end at 2 and not at 1.
  h.Undo->Clear();
  EXPECT_EQ(h.Undo->GetStateCount(), 1);
  EXPECT_EQ(h.Undo->GetCurrentState(), 0);
  EXPECT_EQ(h.Size(), 0);
  h.Document->WriteString(u"A", u"v", u"3");
  h.Commit({u"A"});
  ASSERT_TRUE(h.Step(false));
  EXPECT_EQ(h.Document->ReadString(u"A", u"v", u""), u"2");
}

// --- scripted edits -----------------------------------------------------------------------------------

// Random edits of a document with a fixed seed; each step is committed and its text remembered.
void EditAtRandom(TIniFile* document, std::mt19937& random, TIniSectionList& changed) {
  const int32_t count = GetCount(document->Sections());
  // Must not be called on a document without sections, as it would divide by zero; the switch
  // sends an empty document to case 0, which does not use it.
  auto pick = [&]() { return document->Sections()->GetSection(static_cast<int32_t>(random() % count)); };
  switch (count == 0 ? 0 : random() % 7) {
    case 0: {
      TIniSection* section = document->FindOrAddSection(u"S" + IntToStrW(static_cast<int32_t>(random() % 50)));
      section->WriteString(u"n", IntToStrW(static_cast<int32_t>(random())));
      changed.Add(section);
      break;
    }
    // Removals, renames and moves are not listed as changed. The commit has to notice them from
    // the document's names and their order.
    case 1:
      pick()->Free();
      break;
    case 2: {
      TIniSection* section = pick();
      section->WriteString(u"k" + IntToStrW(static_cast<int32_t>(random() % 5)), IntToStrW(static_cast<int32_t>(random())));
      changed.Add(section);
      break;
    }
    case 3: {
      TIniSection* section = pick();
      const std::u16string name = u"R" + IntToStrW(static_cast<int32_t>(random() % 50));
      // A name already in use is skipped, since two sections of one name could not be told apart.
      if (document->FindSection(name) == nullptr) section->SetName(name);
      break;
    }
    case 4: {
      TIniSection* section = pick();
      // Index() counts among all the document's items, so the first section need not be at 0. The
      // chosen section lies behind it, and detaching that one leaves this index valid for the
      // insertion.
      const int32_t front = document->Sections()->GetSection(0)->Index();
      if (section->Index() == front) break;
      section->Detach();
      document->Insert(front, section);
      break;
    }
    case 5: {
      TIniSection* section = pick();
      TIniObject* object = TIniObject::Create(section, u"o" + IntToStrW(static_cast<int32_t>(random() % 9)), u"Image");
      // The value "end" and the nested KeyPoint try the reading of objects: neither a value of
      // that text nor an inner object may be taken for the end of the outer one.
      object->WriteString(u"ImageName", u"end");
      TIniObject::Create(object, u"KeyPoint1", u"KeyPoint")->WriteString(u"Time", u"0");
      changed.Add(section);
      break;
    }
    default: {
      TIniSection* section = pick();
      section->Add(New<TIniItem>(TByteString(), ByteText("end")));  // a text line that reads as "end"
      changed.Add(section);
      break;
    }
  }
}

// Expects a history that has its document but no commit yet, because states[i] must be the text of
// state i. A failed ASSERT ends this function but not its caller.
void RunScript(TIniUndo* undo, TIniFile* document, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::string> states;
  TIniSectionList none;
  undo->Commit(none);
  states.push_back(IniText(document));
  for (int step = 0; step < 60; ++step) {
    TIniSectionList changed;
    EditAtRandom(document, random, changed);
    undo->Commit(changed);
    states.push_back(IniText(document));
  }
  // The 60 steps leave 61 texts and state 60 current, so the first undo must give index 59.
  for (int32_t i = static_cast<int32_t>(states.size()) - 2; i >= 0; --i) {
    ASSERT_TRUE(undo->Step(false, none));
    ASSERT_EQ(IniText(document), states[static_cast<size_t>(i)]) << "seed " << seed << ", undo to " << i;
  }
  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(undo->Step(true, none));
    ASSERT_EQ(IniText(document), states[i]) << "seed " << seed << ", redo to " << i;
  }
  // The jumps start from the newest state and go either way over any distance, including to the
  // current state itself, which must leave the text unchanged.
  for (int jump = 0; jump < 30; ++jump) {
    const auto target = static_cast<int32_t>(random() % states.size());
    undo->GoToState(target, none);
    ASSERT_EQ(IniText(document), states[static_cast<size_t>(target)]) << "seed " << seed << ", jump to " << target;
  }
}

TEST(IniUndo, ScriptedEditsUndoAndRedoByteForByte) {
  for (uint32_t seed : {1u, 2u, 3u, 42u}) {
    auto document = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\r\na=1\r\n\r\n[Slide1]\r\n\r\n[Slide2]\r\n\r\n"));
    auto undo = MakeRef<TIniUndo>(New<TMemoryStream>(), true);
    undo->SetDocument(document.Get());
    RunScript(undo.Get(), document.Get(), seed);
  }
}

TEST(IniUndo, AHistoryFileBehavesAsMemoryAndGoesWithItsHistory) {
  auto document = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\r\na=1\r\n\r\n"));
  auto undo = TRef<TIniUndo>::Adopt(CreateIniUndo(false));
  ASSERT_NE(dynamic_cast<TFileStream*>(undo->GetStream()), nullptr);
  // The name is copied now, because the stream is gone when the file is looked for at the end.
  const std::u16string name = static_cast<TFileStream*>(undo->GetStream())->FileName();
  EXPECT_TRUE(FileExistsW(name));
  undo->SetDocument(document.Get());
  RunScript(undo.Get(), document.Get(), 7);
  // This drops the test's reference to the history, and the file has to vanish with it.
  undo.Reset();
  EXPECT_FALSE(FileExistsW(name));
}

// --- damage -------------------------------------------------------------------------------------------

TEST(IniUndo, ADamagedStreamRaisesAndChangesNothing) {
  struct Case {
    const char* Name;
    // Damages the last block (state 2's) of the stream.
    std::function<void(uint8_t* bytes, int64_t size)> Damage;
  };
  // The last 4 bytes hold the block size and the 4 before them the header length, both counted
  // back from the end of the stream. With sizes 34 and 13 in a stream of 34 bytes, the block
  // starts at 0 and the header at 21.
  auto lastBlock = [](uint8_t* b, int64_t size) { return size - static_cast<int64_t>(ReadLEUInt32(b + size - 4)); };
  auto header = [](uint8_t* b, int64_t size) { return size - static_cast<int64_t>(ReadLEUInt32(b + size - 8)); };
  // Each entry breaks one rule of the format: a size beyond the stream or below the 8 trailer
  // bytes, a header of 3 bytes, a state number other than 2, or a record longer than its block.
  const Case cases[] = {
      {"block size too large", [](uint8_t* b, int64_t size) { b[size - 1] = 0x7F; }},
      {"block size too small", [](uint8_t* b, int64_t size) { b[size - 4] = 2; }},
      {"header length", [](uint8_t* b, int64_t size) { b[size - 8] = 3; }},
      {"all zero", [](uint8_t* b, int64_t size) { std::fill(b, b + size, 0); }},
      {"all ones", [](uint8_t* b, int64_t size) { std::fill(b, b + size, 0xFF); }},
      {"state index", [&](uint8_t* b, int64_t size) { b[header(b, size)] = 9; }},
      {"name list position", [&](uint8_t* b, int64_t size) {
         int64_t at = header(b, size) + 1;  // P may take two bytes: both become 0 and what follows
         while (b[at] & 0x80) b[at++] = 0;
         b[at] = 0;
       }},
      {"section count", [&](uint8_t* b, int64_t size) {
         // Numbers continue while the top bit is set, so this stops at the last byte of the list
         // position; the section count follows it.
         int64_t at = header(b, size) + 1;
         while (b[at] & 0x80) ++at;
         // State 2 has two sections, Main and Slide1, so a count of 7 matches neither the name
         // list nor the header.
         b[at + 1] = 7;
       }},
      {"record length", [&](uint8_t* b, int64_t size) { b[lastBlock(b, size)] = 0x7F; }},
  };
  for (const Case& c : cases) {
    THistory h("[Main]\r\na=1\r\n\r\n[Slide1]\r\nx=1\r\n\r\n[Slide2]\r\nx=1\r\n\r\n");
    h.Commit();
    h.Document->WriteString(u"Slide1", u"x", u"2");
    h.Commit({u"Slide1"});
    h.Document->FindSection(u"Slide2")->Free();
    h.Document->WriteString(u"Main", u"a", u"2");
    h.Commit({u"Main"});
    ASSERT_TRUE(h.Step(false));
    // Back at state 0. The first of the two steps wrote state 2's block, which makes it the last
    // one in the stream, where the damage goes.
    ASSERT_TRUE(h.Step(false));
    const std::string before = h.Text();
    // The cast holds because THistory creates its stream as a TMemoryStream.
    auto* stream = static_cast<TMemoryStream*>(h.Undo->GetStream());
    c.Damage(stream->Memory(), stream->GetSize());
    TIniSectionList none;
    EXPECT_THROW(h.Undo->GoToState(2, none), EIniUndoError) << c.Name;
    EXPECT_EQ(h.Text(), before) << c.Name;
    EXPECT_EQ(h.Undo->GetCurrentState(), 0) << c.Name;
  }
  // A stream cut short: the block is missing.
  THistory h("[Main]\r\na=1\r\n\r\n");
  h.Commit();
  h.Document->WriteString(u"Main", u"a", u"2");
  h.Commit({u"Main"});
  ASSERT_TRUE(h.Step(false));
  const std::string before = h.Text();
  // Takes off the end of state 1's trailer, so the last 8 bytes are no longer its two numbers.
  h.Undo->GetStream()->SetSize(h.Size() - 3);
  EXPECT_THROW(h.Step(true), EIniUndoError);
  EXPECT_EQ(h.Text(), before);
}

// --- numbered sections --------------------------------------------------------------------------------

TEST(ReplaceNumberedSections, ReordersByIdParksTheSurplusAndMakesNewOnes) {
  auto document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\r\n\r\n[Slide1]\r\nundoid=a\r\nv=1\r\n\r\n[Slide2]\r\nundoid=b\r\nv=2\r\n\r\n[Slide3]\r\nundoid=c\r\nv=3\r\n\r\n"
      "[Tracks]\r\n\r\n"));
  auto holder = TRef<TIniFile>::Adopt(test::LoadIniText("[x]\r\nundoid=c\r\n\r\n[y]\r\n\r\n[z]\r\nundoid=a\r\n\r\n"));
  TIniSectionList wanted;
  // The wanted sections serve for their ids alone: x asks for c, y has no id, z asks for a. Their
  // names play no part, and the values come from the document.
  for (const char16_t* name : {u"x", u"y", u"z"}) wanted.Add(holder->FindSection(name));
  TIniSection* third = document->FindSection(u"Slide3");
  // Numbering starts at 1, and the 3 is the number of Slide sections present before the call.
  // Slide3 (c) becomes Slide1, a new empty section becomes Slide2 and Slide1 (a) becomes Slide3,
  // while b, which nobody asked for, drops out.
  ReplaceNumberedSections(document.Get(), u"Slide", 1, wanted, 3);
  EXPECT_EQ(IniText(document.Get()),
            "[Main]\r\n\r\n[Slide1]\r\nundoid=c\r\nv=3\r\n\r\n[Slide2]\r\n\r\n[Slide3]\r\nundoid=a\r\nv=1\r\n\r\n"
            "[Tracks]\r\n\r\n");
  EXPECT_EQ(document->FindSection(u"Slide1"), third) << "moved, not copied";

  TIniSectionList fewer;
  fewer.Add(holder->FindSection(u"x"));
  // With one section wanted and three present, the other two must go, and Main and Tracks keep
  // their places around the numbered ones.
  ReplaceNumberedSections(document.Get(), u"Slide", 1, fewer, 3);
  EXPECT_EQ(IniText(document.Get()), "[Main]\r\n\r\n[Slide1]\r\nundoid=c\r\nv=3\r\n\r\n[Tracks]\r\n\r\n");
}

}  // namespace
}  // namespace slm
