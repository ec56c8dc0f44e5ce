// AVI configuration files as `gsf createole` makes them: the compound-file reader, the video and
// sound settings, their defaults when something is wrong, and damaged files that open nothing.
#include "publish/bridge/VideoOptions.h"

#include <gtest/gtest.h>

#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/FastDIB.h"
#include "publish/bridge/AudioOptions.h"
#include "publish/bridge/AviCreator.h"
#include "publish/bridge/BridgeTestSupport.h"
#include "publish/bridge/DocStorage.h"

namespace slm {
namespace {

// Checks how video and sound settings are read from AVI configuration files. Make turns a
// TAviConfig into a compound file through gsf, and the tests load it as options or open it
// directly as a TDocStorage. A load that fails has to leave complete defaults and report a reset,
// so the fields are checked after refusals as well as after successes. Damaged files are made by
// changing the bytes of a good one, and the last test goes the other way: gsf reads a storage that
// the tested code created.
class AviConfiguration : public ::testing::Test {
 protected:
  void SetUp() override { SLM_REQUIRE(test::HaveTools({"gsf"}), "gsf (libgsf-bin) missing"); }
  // A gsf failure is recorded but does not stop the caller, which still gets the path and goes on
  // to load it.
  std::u16string Make(const std::string& name, const test::TAviConfig& config) {
    const std::string path = dir / name;
    EXPECT_TRUE(test::WriteCompoundFile(path, config.Streams(), dir)) << name;
    return UTF8ToWide(path);
  }
  test::TempDir dir;
};

TEST_F(AviConfiguration, VideoSettingsLoadOrFallBackToTheDefaults) {
  struct Case {
    const char* What;
    test::TAviConfig Config;
    bool Loads;
    int32_t Width, Height, Rate;
    bool FrameServer;
    size_t StateBytes;
  };
  // Each refused variant departs in one respect from a configuration that loads, so a wrong answer
  // points at that respect.
  test::TAviConfig slmv;
  slmv.Handler = "slmv";
  slmv.Rate = 30000;
  test::TAviConfig version2;
  version2.Version = 2;
  test::TAviConfig state;
  // The stream is 4 size bytes and 5000 state bytes, 5004 in all, above the 4096 bytes from which
  // a compound file gives a stream sectors of its own.
  state.StateSize = 5000;  // past the mini stream: its own sectors
  state.State = std::string(5000, 'x');
  test::TAviConfig shortState;
  // The size in front promises 100 bytes and 3 follow, so the reader has to check the promise
  // against what the stream holds.
  shortState.StateSize = 100;
  shortState.State = "abc";
  test::TAviConfig otherCodec;
  otherCodec.Handler = "XVID";
  test::TAviConfig noExtra;
  noExtra.Leave = {"ExtraVideo"};
  test::TAviConfig noBitmap;
  noBitmap.Leave = {"Bitmap"};
  test::TAviConfig bits32;
  bits32.Bits = 32;
  test::TAviConfig huge;
  huge.Width = 100000;
  // A refused row expects 400 by 300 even where the Bitmap stream itself is in order, as with a
  // short state or no ExtraVideo: one bad stream puts the whole set back to the defaults.
  const Case cases[] = {
      {"uncompressed frames", test::TAviConfig{}, true, 640, 360, 25000, false, 0},
      {"the frame server's handler in small letters", slmv, true, 640, 360, 30000, true, 0},
      {"version 2", version2, false, 400, 300, 25000, false, 0},
      {"a compressor state of 5000 bytes", state, true, 640, 360, 25000, false, 5000},
      {"a state shorter than its size says", shortState, false, 400, 300, 25000, false, 0},
      {"a compressor not installed", otherCodec, false, 400, 300, 25000, false, 0},
      {"no ExtraVideo", noExtra, false, 400, 300, 25000, false, 0},
      {"no Bitmap", noBitmap, false, 400, 300, 25000, false, 0},
      {"32-bit frames", bits32, false, 400, 300, 25000, false, 0},
      {"a frame 100000 pixels wide", huge, false, 400, 300, 25000, false, 0},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    const std::u16string file = Make("c" + std::to_string(n++) + ".avk", c.Config);
    TVideoOptions options;
    int32_t flags = 0;
    EXPECT_EQ(options.Load(file, flags), c.Loads) << c.What;
    EXPECT_EQ(flags, c.Loads ? 0 : kVideoOptionsReset) << c.What;
    EXPECT_EQ(options.Width(), c.Width) << c.What;
    EXPECT_EQ(options.Height(), c.Height) << c.What;
    EXPECT_EQ(options.Rate(), c.Rate) << c.What;
    EXPECT_EQ(options.IsFrameServerCodec(), c.FrameServer) << c.What;
    EXPECT_EQ(options.CompressorState().size(), c.StateBytes) << c.What;
    EXPECT_EQ(options.Compression().ParametersSize, c.StateBytes) << c.What;
    EXPECT_EQ(options.Compression().Parameters == nullptr, c.StateBytes == 0) << c.What;
    // Format points into the options object itself, so the structure must not be used after that
    // object is gone.
    EXPECT_EQ(options.Compression().Format, &options.Header()) << c.What;
    EXPECT_EQ(options.Compression().FormatSize, 40u) << c.What;
    // The last byte of the state shows that the chain of sectors was followed to its end. The
    // other rows have no state to index.
    if (c.StateBytes > 0) EXPECT_EQ(options.CompressorState()[4999], 'x') << c.What;
  }
}

TEST_F(AviConfiguration, TheDefaultsAre400By300UncompressedAt25AndTheSizeFollowsTheSides) {
  TVideoOptions options;
  EXPECT_EQ(options.Width(), 400);
  EXPECT_EQ(options.Height(), 300);
  // 400 * 300 pixels of 3 bytes make 360000.
  EXPECT_EQ(options.Header().SizeImage, 360000u);
  EXPECT_EQ(options.Compression().Handler, kHandlerDib);
  EXPECT_EQ(options.Compression().Type, kStreamTypeVideo);
  EXPECT_EQ(options.OptionByte(), 1);
  options.SetWidth(1920);
  options.SetHeight(1080);
  // The setters keep the image size in step: 1920 * 1080 * 3 = 6220800.
  EXPECT_EQ(options.Header().SizeImage, 6220800u);
  TRef<TFastDIB> dib = MakeRef<TFastDIB>();
  options.SizeBitmap(dib.Get());
  EXPECT_EQ(dib->Width(), 1920);
  EXPECT_EQ(dib->Height(), 1080);
  EXPECT_EQ(dib->BitCount(), 24);
  // The data file needs 3248 bytes more than the 6220800 bytes of the frame.
  EXPECT_EQ(AviDataFileBytes(1920, 1080), 6224048);
}

TEST_F(AviConfiguration, TheShippedConfigurationNamesTheFrameServer) {
  TVideoOptions options;
  int32_t flags = 0;
  // Read from the source tree and not made by gsf, so a change of handler or rate in the shipped
  // file shows here.
  ASSERT_TRUE(options.Load(UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/aviconfig_def.avk"), flags));
  EXPECT_TRUE(options.IsFrameServerCodec());
  EXPECT_EQ(options.Rate(), 25000);
}

TEST_F(AviConfiguration, SoundSettingsLoadWhenOffOrWhenThePcmCodecOffersTheFormat) {
  struct Case {
    const char* What;
    bool SoundOff;
    const char* Codec;
    bool Loads;
  };
  // With sound off an unknown codec name is kept as it is. With sound on the same name refuses the
  // file, and the name falls back to the PCM codec.
  const Case cases[] = {
      {"sound off, any codec", true, "Some codec", true},
      {"PCM of 44100 Hz by the PCM codec", false, "No compression (PCM)", true},
      {"a codec not installed", false, "Some codec", false},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    test::TAviConfig config;
    config.SoundOff = c.SoundOff;
    config.CodecName = c.Codec;
    const std::u16string file = Make("s" + std::to_string(n++) + ".avk", config);
    TAudioOptions options;
    int32_t flags = 0;
    EXPECT_EQ(options.Load(file, flags), c.Loads) << c.What;
    EXPECT_EQ(flags, c.Loads ? 0 : kAudioOptionsReset) << c.What;
    EXPECT_EQ(options.CodecName, c.Loads ? c.Codec : "No compression (PCM)") << c.What;
  }
  // The creator loads both and says which were reset; a missing file leaves the flags alone.
  test::TAviConfig both;
  both.Version = 2;
  both.SoundOff = false;
  both.CodecName = "Some codec";
  TAviCreator creator;
  // A value that no step here sets, to show whether the flags were written at all.
  int32_t flags = 77;
  EXPECT_FALSE(creator.LoadOptions(UTF8ToWide(dir / "missing.avk"), flags));
  EXPECT_EQ(flags, 77);
  EXPECT_FALSE(creator.LoadOptions(Make("both.avk", both), flags));
  // The flags went in as 77 and have to come out as just the two reset bits, so the creator does
  // not add to what the caller passed.
  EXPECT_EQ(flags, kAudioOptionsReset | kVideoOptionsReset);
}

TEST_F(AviConfiguration, StreamsAreFoundByNameIgnoringCaseAndReadInPieces) {
  const std::u16string file = Make("names.avk", test::TAviConfig{});
  TRef<TDocStorage> storage = MakeRef<TDocStorage>(file, false);
  ASSERT_TRUE(storage->HasStorage());
  // Version, Bitmap, Video, ExtraVideo, NotSound, Audio and AcmName.
  EXPECT_EQ(storage->StreamNames().size(), 7u);
  EXPECT_EQ(storage->OpenStream(u"VIDEO"), kStorageOk);
  uint8_t part[20];
  EXPECT_EQ(storage->Read(part, 20), 20);
  EXPECT_EQ(storage->Read(part, 20), 20);
  // The Video stream is 4 bytes of rate, 1 option byte, 4 of type, 4 of handler and 9 * 4 of
  // further settings: 49, read as 20 + 20 + 9. At the end a read gives 0 and no error.
  EXPECT_EQ(storage->Read(part, 20), 9) << "49 bytes in all";
  EXPECT_EQ(storage->Read(part, 20), 0);
  EXPECT_EQ(storage->OpenStream(u"Nothing"), kStorageNoStream);
  EXPECT_EQ(storage->Read(part, 20), 0) << "no stream open";
  // Held for reading and writing, shared with nobody: a second storage of the file gets nothing.
  TRef<TDocStorage> second = MakeRef<TDocStorage>(file, false);
  EXPECT_FALSE(second->HasStorage());
}

TEST_F(AviConfiguration, DamagedFilesOpenNoStorage) {
  const std::string good = test::ReadBytes(WideToUTF8(Make("good.avk", test::TAviConfig{})));
  // Three sectors of 512 bytes, the header among them, so that the offsets changed and the cuts
  // made below fall inside the file.
  ASSERT_GT(good.size(), 1536u);
  struct Case {
    const char* What;
    std::string Bytes;
  };
  std::string badSector = good;
  // Byte 48 is the low byte of a little-endian sector number. 0xF0 makes that number at least 240,
  // a sector that would begin at (240 + 1) * 512 = 123392.
  badSector[48] = char(0xF0);  // the directory's first sector far outside the file
  std::string loop = good;
  {
    // The directory's first sector follows itself in the allocation table: its chain never ends.
    auto le32 = [&](size_t at) {
      uint32_t v = 0;
      std::memcpy(&v, good.data() + at, 4);
      return v;
    };
    // The header keeps the number of the first allocation table sector at offset 76 and that of
    // the first directory sector at 48.
    const uint32_t fat = le32(76), directory = le32(48);
    // Sector n begins at (n + 1) * 512 because the header fills the first 512 bytes, and each
    // table entry takes 4. With the table in sector 0 and the directory in sector 1, the entry
    // lies at 512 + 4 = 516 and gets the value 1, its own number.
    loop.replace((size_t(fat) + 1) * 512 + 4 * size_t(directory), 4, test::Le32Bytes(directory));
  }
  const Case cases[] = {
      {"empty", ""},
      {"not a compound file", std::string(2048, 'a')},
      {"cut after the header", good.substr(0, 600)},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"a directory outside the file", badSector},
      {"a chain that loops", loop},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "damaged.avk";
    test::WriteBytes(path, c.Bytes);
    {
      // The block ends this storage's hold on the file before the options load it. Otherwise the
      // load could fail because the file is in use, and the damage would go untested.
      TRef<TDocStorage> storage = MakeRef<TDocStorage>(UTF8ToWide(path), false);
      uint8_t b[64];
      // What survives may open, but never reads past what the stream holds.
      if (storage->HasStorage() && storage->OpenStream(u"Video") == kStorageOk) EXPECT_LE(storage->Read(b, 64), 49) << c.What;
    }
    TVideoOptions options;
    int32_t flags = 0;
    EXPECT_FALSE(options.Load(UTF8ToWide(path), flags)) << c.What;
    EXPECT_EQ(options.Width(), 400) << c.What;
    EXPECT_EQ(flags, kVideoOptionsReset) << c.What;
  }
}

TEST_F(AviConfiguration, ANewStorageIsAnEmptyCompoundFileThatGsfReads) {
  const std::string path = dir / "new.avk";
  // Contents that are no compound file, so the storage has to replace them and not open them.
  test::WriteBytes(path, "old contents");
  {
    // Closed at the end of the block, before gsf reads the file.
    TRef<TDocStorage> storage = MakeRef<TDocStorage>(UTF8ToWide(path), true);
    ASSERT_TRUE(storage->HasStorage());
    EXPECT_TRUE(storage->StreamNames().empty());
    EXPECT_EQ(storage->OpenStream(u"Version"), kStorageNoStream);
  }
  bool ok = false;
  const std::string listing = test::RunOutput({"gsf", "list", path}, &ok);
  EXPECT_TRUE(ok) << listing;
  EXPECT_NE(listing.find("root"), std::string::npos) << listing;
}

}  // namespace
}  // namespace slm
