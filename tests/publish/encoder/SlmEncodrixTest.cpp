/*
 * Checks the control block that the editor's getter shares with the encoding program, from both
 * ends. The first test drives the getter and reads the raw bytes back through a second monitor
 * opened by the block's name and size. The second turns this round: a child process writes the raw
 * fields and the getter reads them. The last asks for frame sizes that cannot give a block and
 * expects an exception. Fields lie at fixed offsets, so both sides must agree on offset, width and
 * encoding.
 */
#include "publish/encoder/SlmEncodrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "support/ChildProcessSupport.h"

namespace slm {
namespace {

using test::TChildProcess;

// The order of the fields matters: the case table and SeenByPeer both fill them by position,
// without names.
struct TFields {
  uint8_t Closed, Command, Finished;
  double Progress;
  int32_t Elapsed;
};

// What the encoding program's side sees of the block (read under its own monitor).
TFields SeenByPeer(TSharedMonitor* peer) {
  peer->Enter();
  const uint8_t* b = peer->Memory();
  TFields f{b[ffblock::kClosed], b[ffblock::kCommand], b[ffblock::kFinished], 0, 0};
  // Copied as bytes, so the offset need not be aligned for a double.
  std::memcpy(&f.Progress, b + ffblock::kProgress, 8);
  std::memcpy(&f.Elapsed, b + ffblock::kElapsed, 4);
  peer->Leave();
  return f;
}

TEST(EncoderControlBlock, StatusQueriesStopAndDisposeAreSeenByTheEncodingProgram) {
  TRef<TFFGetter> getter = MakeRef<TFFGetter>(64, 48);
  // Four bytes for each pixel plus 160 more: 64 * 48 * 4 + 160 = 12448.
  EXPECT_EQ(getter->Size(), 64 * 48 * 4 + 160);
  EXPECT_EQ(getter->Name().size(), 38u);
  TRef<TSharedMonitor> peer = MakeRef<TSharedMonitor>();
  ASSERT_TRUE(peer->Open(getter->Size(), getter->Name()));

  struct Case {
    const char* step;
    void (*act)(TFFGetter*);
    TFields expected;
  };
  // The rows run in order on one getter, so each starts from the command the row before left. A
  // query writes 1 even over a stop: "stop" leaves 2, and "elapsed query" then makes it 1 again.
  const Case cases[] = {
      {"new block", [](TFFGetter*) {}, {0, 0, 0, 0.0, 0}},
      {"progress query", [](TFFGetter* g) { EXPECT_EQ(g->GetProgress(), 0.0); }, {0, 1, 0, 0.0, 0}},
      {"stop", [](TFFGetter* g) { g->Stop(); }, {0, 2, 0, 0.0, 0}},
      {"elapsed query", [](TFFGetter* g) { EXPECT_EQ(g->GetElapsed(), 0); }, {0, 1, 0, 0.0, 0}},
      {"stop again", [](TFFGetter* g) { g->Stop(); }, {0, 2, 0, 0.0, 0}},
      {"finished query", [](TFFGetter* g) { EXPECT_FALSE(g->IsFinished()); }, {0, 1, 0, 0.0, 0}},
  };
  for (const Case& c : cases) {
    c.act(getter.Get());
    const TFields f = SeenByPeer(peer.Get());
    EXPECT_EQ(f.Closed, c.expected.Closed) << c.step;
    EXPECT_EQ(f.Command, c.expected.Command) << c.step;
    EXPECT_EQ(f.Finished, c.expected.Finished) << c.step;
    EXPECT_EQ(f.Progress, c.expected.Progress) << c.step;
    EXPECT_EQ(f.Elapsed, c.expected.Elapsed) << c.step;
  }
  getter->Monitor()->Enter();
  EXPECT_TRUE(getter->VideoBlockName().empty());
  EXPECT_TRUE(getter->SoundBlockName().empty());
  EXPECT_FALSE(getter->IsClosed());
  getter->Monitor()->Leave();

  // The peer still has the block open, so the closed byte can be read after the getter is gone.
  getter.Reset();
  EXPECT_EQ(SeenByPeer(peer.Get()).Closed, 1) << "dispose";
}

TEST(EncoderControlBlock, TheEditorReadsWhatTheEncodingProgramReports) {
  TRef<TFFGetter> getter = MakeRef<TFFGetter>(32, 16);
  const std::u16string name = getter->Name();
  const int32_t size = getter->Size();
  // The encoding program in a process of its own: a full-length video name without a terminator,
  // a sound name, their sizes and the progress fields.
  TChildProcess encoder([&](TChildProcess&) {
    TRef<TSharedMonitor> peer = MakeRef<TSharedMonitor>();
    if (!peer->Open(size, name)) return 1;
    peer->Enter();
    uint8_t* b = peer->Memory();
    std::memset(b + ffblock::kVideoName, 'V', ffblock::kVideoNameSize);
    b[ffblock::kSoundName] = 'S';
    // Two bytes that make one character, so the three bytes of the name must come back as two
    // UTF-16 units.
    std::memcpy(b + ffblock::kSoundName + 1, "\xC3\xA9", 2);  // UTF-8
    const int32_t videoSize = 123456, soundSize = 82008, elapsed = 4321;
    const double progress = 37.5;
    std::memcpy(b + ffblock::kVideoSize, &videoSize, 4);
    std::memcpy(b + ffblock::kSoundSize, &soundSize, 4);
    std::memcpy(b + ffblock::kProgress, &progress, 8);
    std::memcpy(b + ffblock::kElapsed, &elapsed, 4);
    b[ffblock::kFinished] = 1;
    peer->Leave();
    return 0;
  });
  // The child must have ended before the getter reads, or some fields might not be written yet.
  ASSERT_EQ(encoder.Wait(), 0);
  EXPECT_EQ(getter->GetProgress(), 37.5);
  EXPECT_EQ(getter->GetElapsed(), 4321);
  EXPECT_TRUE(getter->IsFinished());
  getter->Monitor()->Enter();
  EXPECT_EQ(getter->VideoBlockName(), std::u16string(64, u'V')) << "read no further than its field";
  EXPECT_EQ(getter->SoundBlockName(), u"S\u00E9");
  EXPECT_EQ(getter->VideoBlockSize(), 123456);
  EXPECT_EQ(getter->SoundBlockSize(), 82008);
  getter->Monitor()->Leave();
}

TEST(EncoderControlBlock, ABlockThatCannotBeMadeIsAnAssertionFailure) {
  struct Case {
    int32_t width, height;
  };
  // The last pair is positive but too large: 65536 * 65536 * 4 is 2^34, which wraps to 0 in 32
  // bits and would leave a harmless-looking size of 160.
  for (const Case& c : {Case{0, 480}, Case{640, -1}, Case{65536, 65536}})
    EXPECT_THROW(MakeRef<TFFGetter>(c.width, c.height), EAbort) << c.width << "x" << c.height;
}

}  // namespace
}  // namespace slm
