#include "slide/SlideTestSupport.h"

#include <fstream>
#include <sstream>

#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "imaging/codecs/SysBitmapLoader.h"
#include "imaging/codecs/SysJPEGLoader.h"
#include "imaging/codecs/kvBitmapSaver.h"
#include "imaging/codecs/winPNGLoader.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/pixels/kvBitmap.h"
#include "toolkit/text/ToolkitTextServices.h"

namespace slm::test {

void WriteBmp(const std::string& path, int32_t width, int32_t height, TRgbColor colour) {
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(width, height, FormatR8G8B8));
  bitmap->FillRect(TRect{0, 0, width, height}, 0xFF000000u | uint32_t(colour.R) << 16 | uint32_t(colour.G) << 8 | colour.B);
  auto stream = MakeRef<TMemoryStream>();
  SaveBitmapAsBMP(bitmap.Get(), stream.Get());
  SaveStreamToFile(stream.Get(), UTF8ToWide(path));
}

void InstallTextServices() {
  InstallToolkitTextServices();
  // Referenced so that the loader units (and their registrations) are linked.
  static volatile const void* const loaders[] = {reinterpret_cast<const void*>(&OpenBmpStore),
                                                 reinterpret_cast<const void*>(&OpenPngStore),
                                                 reinterpret_cast<const void*>(&OpenJpegStore)};
  (void)loaders;
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::vector<uint32_t> PixelsOf(TImage* image) {
  std::vector<uint32_t> pixels;
  TDirectBitmap* bitmap = image ? GetImageDirectBitmap(image) : nullptr;
  if (bitmap == nullptr) return pixels;
  const bool alpha = bitmap->PixelFormat()->BytesPerPixel() == 4;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) {
      if (alpha) {
        pixels.push_back(bitmap->Row32(y)[x]);
      } else {
        const TRgbColor c = bitmap->Row24(y)[x];
        pixels.push_back(0xFF000000u | uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B);
      }
    }
  return pixels;
}

void ExpectMatchesReference(TImage* image, const std::string& name) {
  ASSERT_NE(image, nullptr) << name;
  const std::string path = std::string(SLM_TEST_DATA_DIR) + "/slide/" + name + ".png";
  const std::vector<uint32_t> actual = PixelsOf(image);
  const char* update = std::getenv("SLM_UPDATE_SLIDE_REFERENCES");
  if (update != nullptr && std::string(update) == "1") {
    const std::string raw = path + ".rgba";
    std::string bytes;
    for (uint32_t p : actual) bytes += {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(raw, std::ios::binary) << bytes;
    const std::string command = "convert -size " + std::to_string(image->Width()) + "x" +
                                std::to_string(image->Height()) + " -depth 8 rgba:'" + raw + "' png32:'" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove(raw);
    return;
  }
  auto reference = TRef<TImage>::Adopt(LoadImageFile(UTF8ToWide(path)));
  ASSERT_TRUE(reference) << "no reference " << path << " (SLM_UPDATE_SLIDE_REFERENCES=1 writes it)";
  ASSERT_EQ(reference->Size(), image->Size()) << name;
  const std::vector<uint32_t> expected = PixelsOf(reference.Get());
  ASSERT_EQ(expected.size(), actual.size());
  int differing = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    int distance = 0;
    for (int shift = 0; shift < 32; shift += 8)
      distance = std::max(distance, std::abs(int((actual[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
    differing += distance > 48;
  }
  EXPECT_LE(differing, std::max(3, static_cast<int>(actual.size() / 100))) << name;
}

bool TRecordingDrawer::DrawItem(TDrawItem* item) {
  auto* object = dynamic_cast<TSlmObject*>(item);
  Calls.push_back("DrawItem " + (object ? object->NodeName.ToStdString() : std::string("?")));
  return TDeviceDrawer::DrawItem(item);
}

void TRecordingObject::DrawContent(TDeviceDrawer* drawer) {
  if (ThrowInContent) throw Exception("broken content");
  if (auto* recorder = dynamic_cast<TRecordingDrawer*>(drawer)) recorder->Calls.push_back("Content " + NodeName.ToStdString());
}

void TRecordingObject::Load(TSlmObjectProps* state, bool existed) {
  TSlmObject::Load(state, existed);
  Size = TFloatPoint{static_cast<float>(ReadFloat(state->FindObjectKey(u"W"), 100)),
                     static_cast<float>(ReadFloat(state->FindObjectKey(u"H"), 50))};
}

namespace {
TSlmObject* MakeRecording(uint8_t kind, TSlmObject* parent, TSlmObjectProps* state) {
  if (kind == kKindNone) return nullptr;
  return CreateSlmObject<TRecordingObject>(parent, state);
}
TSlmObjectProps* NewLoadedState(TIniObject* root, const TSlmTiming& timing) {
  TSlmObjectProps* state = New<TSlmObjectProps>();
  state->Load(root, timing);
  return state;
}
}  // namespace

TTestSlide::TTestSlide(TIniObject* root, const TSlmTiming& timing, float width, float height)
    : TSlmObject(nullptr, NewLoadedState(root, timing)) {
  OwnState = Props;
  Size = TFloatPoint{width, height};
  Eye = TVec3{width / 2, height / 2, -height};
  SlideEnd = NextEffectBegin = timing.Length - timing.NextEffectLength;
  SlideEnd = timing.Length;
  PrevEffectEnd = timing.PrevEffectEnd;
  PosMode = kModeAbsolute;
  NodeName = root->RawName();
  LoadChildren();
}

void TTestSlide::Dispose() {
  TSlmObjectProps* state = OwnState;
  OwnState = nullptr;
  TSlmObject::Dispose();
  slm::Free(state);
}

double TTestSlide::GetOriginTime(uint8_t origin) {
  switch (origin) {
    case kOriginSlideBegin: return SlideBegin;
    case kOriginPrevEffectEnd: return PrevEffectEnd;
    case kOriginNextEffectBegin: return NextEffectBegin;
    default: return SlideEnd;
  }
}

bool TTestSlide::GetParentFrame(TAffineFrame3D& frame) {
  frame = TAffineFrame3D{};
  frame.Axis1 = TVec3{1, 0, 0};
  frame.Axis2 = TVec3{0, 1, 0};
  frame.Axis3 = TVec3{0, 0, 1};
  frame.InvDeterminant = 1;
  return true;
}

void TTestSlide::Draw(TDeviceDrawer* drawer) {
  CacheState(false);
  for (int32_t i = 0; i < GetChildCount(); ++i) drawer->DrawItem(GetChild(i));
}

TSlmObjectCreator InstallRecordingCreator() { return InstallSlmObjectCreator(MakeRecording); }

TIniFile* LoadIniText(const std::string& text) {
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  TRef<TStringStream> stream = MakeRef<TStringStream>("\xEF\xBB\xBF" + text);
  if (!ini->LoadFromStream(stream.Get())) return nullptr;
  return ini.Detach();
}

TIniFile* LoadIniFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return in ? LoadIniText(text.str()) : nullptr;
}

std::string IniText(TIniFile* ini) {
  TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
  ini->SaveToStream(stream.Get(), false);
  return std::string(reinterpret_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->GetSize()));
}

TStream* TMemoryPack::OpenStream(const std::u16string& name) {
  auto it = Items.find(name);
  if (it == Items.end()) return nullptr;
  auto* stream = New<TMemoryStream>();
  stream->WriteBuf(it->second.data(), static_cast<int32_t>(it->second.size()));
  stream->SetPosition(0);
  return stream;
}

}  // namespace slm::test
