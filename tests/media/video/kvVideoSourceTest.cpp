/*
 * Checks how frame sources are made through two global hooks, an open filter and a factory, and
 * how a file's video parameters are cached. The hooks point at plain functions that share static
 * state: a test sets the reply beforehand and reads the calls afterwards. The fixture resets that
 * state before a test and clears the hooks after it. Reference counts and a disposal counter show
 * who owns a stream or an attached object at the end.
 */
#include "media/video/kvVideoSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

// A source that only carries its parameters.
class TParamsSource : public TFrameSource {
 public:
  explicit TParamsSource(const TVideoParams& params) { SetParams(params); }
  bool GetFrame(int32_t, TYUVImage*) override { return false; }
  bool GetFrame24(int32_t, TSysBitmap*) override { return false; }

 protected:
  ~TParamsSource() override = default;
};

// Counts its disposal.
class TCountedObject : public TRefObject {
 public:
  explicit TCountedObject(int* disposed) : mDisposed(disposed) {}
  void Dispose() override {
    ++*mDisposed;
    TRefObject::Dispose();
  }

 protected:
  ~TCountedObject() override = default;

 private:
  int* mDisposed;
};

enum class Answer { Accept, Decline, Throw };

// Static because the hooks are plain functions and have no object to keep state in. Values
// therefore outlive a test unless SetUp resets them.
struct FactoryLog {
  static inline Answer Reply = Answer::Accept;
  static inline int Calls = 0;
  static inline std::vector<std::u16string> FilterNames;
  static inline bool FilterAllows = true;
  static inline TVideoParams Params;
};

// Keeps the ownership rule the tests rely on: with ownsStream set, the stream's reference is used
// up on every reply. Accept hands it to the source's attached objects, to go when the source goes;
// Decline and Throw free it first. Without ownsStream the stream is left alone.
TFrameSource* TestFactory(TStream* stream, bool ownsStream, const std::u16string&) {
  ++FactoryLog::Calls;
  switch (FactoryLog::Reply) {
    case Answer::Accept: {
      TFrameSource* source = New<TParamsSource>(FactoryLog::Params);
      if (ownsStream) source->GetAttachedObjects()->Add(stream);
      return source;
    }
    case Answer::Decline:
      if (ownsStream) slm::Free(stream);
      return nullptr;
    case Answer::Throw:
      if (ownsStream) slm::Free(stream);
      throw TCommonException("cannot decode");
  }
  return nullptr;
}

bool TestFilter(const std::u16string& name) {
  FactoryLog::FilterNames.push_back(name);
  return FactoryLog::FilterAllows;
}

class VideoSource : public ::testing::Test {
 protected:
  // Also called directly inside a test to start a table row afresh, so it must reset every field
  // of FactoryLog.
  void SetUp() override {
    FactoryLog::Reply = Answer::Accept;
    FactoryLog::Calls = 0;
    FactoryLog::FilterNames.clear();
    FactoryLog::FilterAllows = true;
    FactoryLog::Params = TVideoParams{};
    FactoryLog::Params.Width = 320;
    FactoryLog::Params.Height = 240;
    FactoryLog::Params.FrameRate = 25;
    FactoryLog::Params.FrameCount = 250;
  }
  void TearDown() override {
    FrameSourceFactory = nullptr;
    FrameSourceOpenFilter = nullptr;
  }
};

TEST_F(VideoSource, CreateFrameSourceAsksFilterThenFactory) {
  struct Case {
    const char* Label;
    bool Factory;
    bool Filter;
    bool FilterAllows;
    Answer Reply;
    bool Source;
    int FactoryCalls;
  } cases[] = {
      {"no factory", false, false, true, Answer::Accept, false, 0},
      {"factory accepts", true, false, true, Answer::Accept, true, 1},
      {"filter allows", true, true, true, Answer::Accept, true, 1},
      {"filter refuses", true, true, false, Answer::Accept, false, 0},
      {"factory declines", true, true, true, Answer::Decline, false, 1},
  };
  for (const Case& c : cases) {
    for (bool owns : {false, true}) {
      // Calls and FilterNames add up across passes; without this reset the second accepting pass
      // would count 2 calls instead of 1.
      SetUp();
      FrameSourceFactory = c.Factory ? TestFactory : nullptr;
      FrameSourceOpenFilter = c.Filter ? TestFilter : nullptr;
      FactoryLog::FilterAllows = c.FilterAllows;
      FactoryLog::Reply = c.Reply;
      TRef<TMemoryStream> stream = test::MemoryOf(std::vector<uint8_t>{1, 2, 3});
      // The extra reference is the one handed over: the count is 2 going in and must be 1
      // afterwards. That holds even when the factory is never reached, so CreateFrameSource has to
      // release the stream itself in those rows.
      if (owns) stream->AddRef();
      TFrameSource* source = CreateFrameSource(stream.Get(), owns, u"/v/clip.avi");
      EXPECT_EQ(source != nullptr, c.Source) << c.Label << " owns " << owns;
      EXPECT_EQ(FactoryLog::Calls, c.FactoryCalls) << c.Label;
      if (c.Filter) {
        EXPECT_EQ(FactoryLog::FilterNames, std::vector<std::u16string>{u"/v/clip.avi"}) << c.Label;
      }
      // In the refused rows source is null here, so Free has to accept null.
      slm::Free(source);
      // Whatever the answer, a stream handed over is gone with the source; a kept one is ours.
      EXPECT_EQ(stream->RefCount(), 1) << c.Label << " owns " << owns;
    }
  }
}

TEST_F(VideoSource, FactoryExceptionsPassToTheCaller) {
  FrameSourceFactory = TestFactory;
  FactoryLog::Reply = Answer::Throw;
  TRef<TMemoryStream> stream = test::MemoryOf(std::vector<uint8_t>{1});
  EXPECT_THROW(CreateFrameSource(stream.Get(), false, u"a.avi"), TCommonException);
}

TEST_F(VideoSource, AttachedObjectsAreReleasedWithTheSource) {
  int disposed = 0;
  TFrameSource* source = New<TParamsSource>(TVideoParams{});
  TList* list = source->GetAttachedObjects();
  EXPECT_EQ(source->GetAttachedObjects(), list);  // made once
  // No reference to the counted objects is kept here, so a count of 2 can only come from the
  // source releasing its list.
  list->Add(New<TCountedObject>(&disposed));
  list->Add(New<TCountedObject>(&disposed));
  source->Free();
  EXPECT_EQ(disposed, 2);
}

TEST_F(VideoSource, ParametersAreCachedUnderNameAndDate) {
  test::TempDir dir;
  const std::string path = dir / "clip.avi";
  // The content does not matter, as the test factory never reads the stream.
  test::WriteBytes(path, "not really a video");
  const std::u16string name = UTF8ToWide(path);
  FrameSourceFactory = TestFactory;

  // A source made for the file stores its parameters; later look-ups do not open it again.
  TRef<TMemoryStream> stream = test::MemoryOf(std::vector<uint8_t>{1});
  TFrameSource* source = CreateFrameSource(stream.Get(), false, name);
  ASSERT_TRUE(source);
  source->Free();
  EXPECT_EQ(FactoryLog::Calls, 1);
  TVideoParams params;
  GetVideoFileParams(name, params);
  EXPECT_EQ(FactoryLog::Calls, 1);
  EXPECT_EQ(params.Width, 320);
  EXPECT_EQ(params.FrameCount, 250);

  // A rewritten file has a new key: it is opened again.
  std::string key1, key2;
  ASSERT_TRUE(VideoParamsKey(name, key1));
  // Moving the date by a whole hour gives a different key however coarse the file system's time
  // stamps are.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::hours(1));
  ASSERT_TRUE(VideoParamsKey(name, key2));
  EXPECT_NE(key1, key2);
  EXPECT_EQ(key2.rfind(path + ":", 0), 0u) << key2;
  // The new width tells a fresh record from the cached one, which still says 320.
  FactoryLog::Params.Width = 640;
  GetVideoFileParams(name, params);
  EXPECT_EQ(FactoryLog::Calls, 2);
  EXPECT_EQ(params.Width, 640);

  // Entries are never replaced.
  TVideoParams other;
  other.Width = 1;
  StoreVideoParams(key2, other);
  GetVideoFileParams(name, params);
  EXPECT_EQ(params.Width, 640);

  // A missing file, or one no source accepts, gives the default record.
  GetVideoFileParams(UTF8ToWide(dir / "missing.avi"), params);
  // params still held 640 from the look-up before, so 0 proves the record is reset and not just
  // left alone.
  EXPECT_EQ(params.Width, 0);
  test::WriteBytes(dir / "other.avi", "x");
  // The same exception that CreateFrameSource lets through must be swallowed by the parameter
  // look-up. The path is new, so no cached entry can answer for it.
  FactoryLog::Reply = Answer::Throw;
  GetVideoFileParams(UTF8ToWide(dir / "other.avi"), params);
  EXPECT_EQ(params.Width, 0);
}

}  // namespace
}  // namespace slm
