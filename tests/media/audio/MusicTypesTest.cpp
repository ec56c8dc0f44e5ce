// The stream-wrapper registry, its callback table, the shift stream and the "?" suffix of names.
#include "media/audio/MusicTypes.h"

#include <gtest/gtest.h>

#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/Mp3ShiftStream.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

namespace slm::test {

// Splits names with a "?" suffix, then drives one registry from opening a stream through seeking
// and reading to closing it, first by its methods and then by the callback table on the same
// stream. Position is shared state: the calls run in order, and the expected values build on the
// seeks and reads before them. The last test passes its own opener and closer and sets a global
// veto hook, which it has to clear again.
TEST(StreamSuffix, CutsAtTheLastQuestionMark) {
  struct Case {
    const char16_t* Name;
    const char16_t* Stripped;
    int32_t Number;
  };
  // A suffix without digits is still cut off and counts as 0, the same number a name without "?"
  // gives, so 0 alone does not tell whether there was a suffix.
  const Case cases[] = {
      {u"music.mp4?2", u"music.mp4", 2}, {u"a?1.mkv?3", u"a?1.mkv", 3}, {u"song.mp3?", u"song.mp3", 0},
      {u"plain.wav", u"plain.wav", 0},   {u"x.avi?abc", u"x.avi", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripStreamSuffix(c.Name), c.Stripped) << WideToUTF8(c.Name);
    EXPECT_EQ(GetStreamSuffixNumber(c.Name), c.Number) << WideToUTF8(c.Name);
  }
}

TEST(StreamWrapper, OpensSeeksAndReadsThroughOneRegistry) {
  TempDir dir;
  std::string bytes(10000, '\0');
  // The value depends on the offset modulo 256, so a byte read back shows where the read began:
  // offset 16 holds 112.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteBytes(dir / "data.bin", bytes);
  TStreamWrapperClass* registry = StreamWrapper();
  TStream* stream = registry->OpenStream(nullptr, dir.WPath("data.bin"), TStreamOpener());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(registry->Size(stream), 10000);
  EXPECT_EQ(registry->Seek(stream, 2, 0), 10000);  // from the end: size minus offset
  EXPECT_EQ(registry->Seek(stream, 2, 100), 9900);
  // Whence 1 counts from the position the previous line left: 9900 - 900 = 9000.
  EXPECT_EQ(registry->Seek(stream, 1, -900), 9000);
  EXPECT_EQ(registry->Seek(stream, 0, 4096), 4096);
  uint8_t b[4] = {};
  EXPECT_EQ(registry->Read(stream, b, 4), 4);
  EXPECT_EQ(b[0], static_cast<uint8_t>(4096 * 7));
  EXPECT_EQ(registry->Tell(stream), 4100);
  EXPECT_THROW(registry->Seek(stream, 3, 0), std::exception);

  // The same through the plain callbacks: a bad whence and an oversized read answer instead of
  // raising into the caller's frames.
  const platform::TStreamCallbackTable& table = StreamCallbackTable();
  {
    CaptureReports reports;
    // The callbacks take the offset before the whence, the reverse of the registry's Seek.
    EXPECT_EQ(table.Seek64(stream, 0, 7), -1);
    std::vector<uint8_t> big(16);
    // The length must be refused before copying starts, as the buffer holds just 16 bytes.
    EXPECT_EQ(table.Read64(stream, big.data(), kMaxCallbackRead + 1), 0);
  }
  EXPECT_EQ(table.Seek(stream, 0, 2), 10000);
  EXPECT_EQ(table.Tell64(stream), 10000);
  EXPECT_EQ(table.Size(stream), 10000);
  EXPECT_EQ(table.Seek64(stream, 16, 0), 16);
  EXPECT_EQ(table.Read(stream, b, 4), 4);
  EXPECT_EQ(b[0], static_cast<uint8_t>(16 * 7));
  registry->CloseStream(nullptr, stream, TStreamCloser());
  EXPECT_THROW(registry->OpenStream(nullptr, dir.WPath("missing.bin"), TStreamOpener()), std::exception);
}

TEST(StreamWrapper, HooksOpenAndCloseAndAShiftStreamGivesBackItsInner) {
  TempDir dir;
  WriteBytes(dir / "data.bin", std::string(8192, 'x'));
  TStreamWrapperClass* registry = StreamWrapper();
  std::vector<std::u16string> opened;
  std::vector<TStream*> closed;
  const TStreamOpener opener = [&](TObject*, const std::u16string& name) -> TStream* {
    opened.push_back(name);
    return New<TStringStream>(std::string(8192, 'y'));
  };
  const TStreamCloser closer = [&](TObject*, TStream* s) {
    // The pointer is recorded for comparison and freed right after, so entries of this list must
    // not be dereferenced.
    closed.push_back(s);
    s->Free();
  };
  TStream* shifted = registry->OpenShiftedStream(nullptr, u"any", opener, 4096);
  ASSERT_NE(shifted, nullptr);
  auto* view = dynamic_cast<TMp3ShiftStream*>(shifted);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetSize(), 8192 - 4096);
  EXPECT_EQ(view->GetPosition(), 0);
  // Position 0 of the view lies at 4096 in the inner stream, which is why the view's size is 4096
  // less.
  EXPECT_EQ(view->Inner()->GetPosition(), 4096);
  TStream* inner = view->Inner();
  registry->CloseStream(nullptr, shifted, closer);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], inner);
  EXPECT_EQ(opened, std::vector<std::u16string>{u"any"});

  // The hook is global: left set, it would make later opens of names ending in data.bin return
  // null too.
  SourceOpenVetoHook = [](const std::u16string& name) { return name.ends_with(u"data.bin"); };
  EXPECT_EQ(registry->OpenStream(nullptr, dir.WPath("data.bin"), TStreamOpener()), nullptr);
  SourceOpenVetoHook = nullptr;
}

}  // namespace slm::test
