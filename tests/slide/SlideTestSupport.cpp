/*
 * Loads slides from ini text, stands in for the drawing device and compares images on behalf of
 * the slide tests. A fixture builds a host, loads one slide under a root container and draws it
 * through a recorder, which keeps an ordered list of calls and a list of detailed records tagged
 * with the item being drawn. Load has to come before Update, Find and Draw. Other helpers write
 * image and theme files, create recording objects and a parentless test slide, and count fake
 * colour tables.
 */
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
#include "media/video/SysVideoPreviewLoader.h"
#include "imaging/codecs/SysJPEGLoader.h"
#include "imaging/codecs/kvBitmapSaver.h"
#include "imaging/codecs/winPNGLoader.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/pixels/kvBitmap.h"
#include "toolkit/text/ToolkitTextServices.h"
#include "foundation/core/kxSysUtils.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm::test {

// The path is UTF-8. The fill value holds alpha, red, green and blue from the top byte down, with
// alpha full: colour (60, 100, 200) becomes 0xFF3C64C8.
void WriteBmp(const std::string& path, int32_t width, int32_t height, TRgbColor colour) {
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(width, height, FormatR8G8B8));
  bitmap->FillRect(TRect{0, 0, width, height}, 0xFF000000u | uint32_t(colour.R) << 16 | uint32_t(colour.G) << 8 | colour.B);
  auto stream = MakeRef<TMemoryStream>();
  SaveBitmapAsBMP(bitmap.Get(), stream.Get());
  SaveStreamToFile(stream.Get(), UTF8ToWide(path));
}

// Writes three 30 x 20 pictures and a btn.ini that names them. The settings text is appended as it
// stands below [TextParams], so it must consist of whole ini lines.
void WriteButtonTheme(const std::string& folder, const std::string& settings) {
  std::filesystem::create_directories(folder);
  const char* files[3] = {"normal.bmp", "hover.bmp", "click.bmp"};
  const char* sections[3] = {"NormalState", "HoverState", "ClickState"};
  std::string ini;
  for (int s = 0; s < 3; ++s) {
    // Red is 0, 60 or 120, so a pixel tells which state's picture it came from.
    WriteBmp(folder + "/" + files[s], 30, 20, TRgbColor{uint8_t(60 * s), 100, 200});
    auto part = [&](const char* key, int l, int t, int r, int b) {
      return std::string(key) + "=" + files[s] + "," + std::to_string(l) + "," + std::to_string(t) + "," +
             std::to_string(r) + "," + std::to_string(b) + "\n";
    };
    // The nine parts tile the picture without gaps: columns break at 10 and 20, rows at 5 and 15.
    // A line reads LeftTop=normal.bmp,0,0,10,5, with left, top, right and bottom last.
    ini += std::string("[") + sections[s] + "]\n" + part("LeftTop", 0, 0, 10, 5) + part("Top", 10, 0, 20, 5) +
           part("RightTop", 20, 0, 30, 5) + part("Right", 20, 5, 30, 15) + part("RightBottom", 20, 15, 30, 20) +
           part("Bottom", 10, 15, 20, 20) + part("LeftBottom", 0, 15, 10, 20) + part("Left", 0, 5, 10, 15) +
           part("Center", 10, 5, 20, 15);
  }
  std::ofstream(folder + "/btn.ini") << ini << "[TextParams]\n" << settings;
}

void InstallTextServices() {
  InstallToolkitTextServices();
  // Referenced so that the loader units (and their registrations) are linked.
  static volatile const void* const loaders[] = {reinterpret_cast<const void*>(&OpenBmpStore),
                                                 reinterpret_cast<const void*>(&OpenPngStore),
                                                 reinterpret_cast<const void*>(&OpenJpegStore)};
  (void)loaders;
}

// Collects standard output only and strips line ends from its tail. An empty result can mean that
// the command printed nothing or that the pipe did not open.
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

// Reads row by row into 0xAARRGGBB values. Pixels without alpha get 0xFF, so 24-bit and 32-bit
// images can be compared. An empty list means no image, or no direct bitmap behind it.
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

// A pixel differs when any one channel is off by more than 48. One percent of the pixels may
// differ, but at least 3: a 200 x 100 image allows 200, a 10 x 10 one allows 3.
void ExpectMatchesReference(TImage* image, const std::string& name) {
  ASSERT_NE(image, nullptr) << name;
  const std::string path = std::string(SLM_TEST_DATA_DIR) + "/slide/" + name + ".png";
  const std::vector<uint32_t> actual = PixelsOf(image);
  // With the variable set to 1 the reference is rewritten from the image, and the function returns
  // before any comparison.
  const char* update = std::getenv("SLM_UPDATE_SLIDE_REFERENCES");
  if (update != nullptr && std::string(update) == "1") {
    const std::string raw = path + ".rgba";
    std::string bytes;
    // Alpha moves from the top byte to the end, since convert reads rgba data in the order red,
    // green, blue, alpha.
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

TSlideFixture::TSlideFixture(int32_t width, int32_t height) {
  InstallTextServices();
  InstallSlideImagingServices();
  Accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  Host = TRef<TSlmSlideHost>::Adopt(
      New<TSlmSlideHost>(Accessor.Get(), false, u"", StandaloneHostCallbacks(width, height)));
  Host->ScreenWidth = width;
  Host->ScreenHeight = height;
}

// Lets go of the slide while the host, ini and accessor members are still alive, whatever order
// they are declared in.
TSlideFixture::~TSlideFixture() { Slide = nullptr; }

// The objects text is placed inside the Root container, which the final "end" closes, so it has to
// finish with a line break. The returned pointer is borrowed: the fixture keeps the slide, and
// another Load replaces it.
TSlmSlide* TSlideFixture::Load(const std::string& objects, double ms) {
  Ini = TRef<TIniFile>::Adopt(LoadIniText(
      "[Times]\nopt_slidescount=1\nopt_synchpos0=0\nopt_synchpos1=10000\n[Slide0]\nobject Container:Root\n" + objects +
      "end\n"));
  Slide = TRef<TSlmSlide>::Adopt(New<TSlmSlide>(Host.Get(), 0));
  Slide->Load(Ini->FindSection(u"Main"), Ini->FindOrAddSection(u"Slide0"), Ini->FindSection(u"Times"), false, 0, 0,
              0, false);
  Update(ms);
  return Slide.Get();
}

void TSlideFixture::Update(double ms) { Slide->Update(true, ms); }

namespace {
// Searches depth first and tests a node before its children, so with duplicate names the first one
// in that order wins.
TSlmObject* FindByName(TSlmObject* object, const std::string& name) {
  if (object->NodeName.ToStdString() == name) return object;
  for (int32_t i = 0; i < object->GetChildCount(); ++i)
    if (TSlmObject* hit = FindByName(object->GetChild(i), name)) return hit;
  return nullptr;
}
}  // namespace

TSlmObject* TSlideFixture::Find(const std::string& name) { return FindByName(Slide.Get(), name); }

TRef<TRecordingDrawer> TSlideFixture::Draw() {
  auto drawer = MakeRef<TRecordingDrawer>();
  drawer->DrawItem(Slide.Get());
  return drawer;
}

bool TRecordingDrawer::DrawItem(TDrawItem* item) {
  auto* object = dynamic_cast<TSlmObject*>(item);
  Calls.push_back("DrawItem " + (object ? object->NodeName.ToStdString() : std::string("?")));
  ItemStack.push_back(item);
  // Pops through a destructor, so the stack stays right even when drawing an item throws; Record
  // reads the top of it to name the item.
  struct TPop {
    std::vector<TDrawItem*>& Stack;
    ~TPop() { Stack.pop_back(); }
  } pop{ItemStack};
  return TDeviceDrawer::DrawItem(item);
}

TYUVImage* TRecordingDrawer::CreateYUVImage(int32_t width, int32_t height, bool rgba) {
  Calls.push_back("CreateYUVImage " + std::to_string(width) + "x" + std::to_string(height) + (rgba ? " rgba" : ""));
  TVideoParams params;
  params.Width = width;
  params.Height = height;
  return New<TDirectYUVImage>(params);
}

void TRecordingDrawer::DrawYUVImage(TYUVImage* image, const TVec3& position, const TFloatPoint& origin,
                                    const TVec3& axisX, const TVec3& axisY, const TVideoDrawParams& params) {
  TDrawRecord& r = Record("Video");
  r.Frame = image;
  r.Position = position;
  r.Origin = origin;
  r.AxisX = axisX;
  r.AxisY = axisY;
  r.Video = params;
  Calls.push_back("DrawYUVImage");
}

// The caller fills in the rest through the returned reference, and must do so before another
// record is added, which may move the stored ones. An object without a parent counts as the slide
// itself.
TDrawRecord& TRecordingDrawer::Record(const std::string& kind) {
  TDrawRecord r;
  r.Kind = kind;
  if (!ItemStack.empty()) {
    if (auto* object = dynamic_cast<TSlmObject*>(ItemStack.back())) {
      r.Item = object->NodeName.ToStdString();
      r.BySlide = object->Parent == nullptr;
    }
    try {
      r.Blur = ItemStack.back()->GetBlur();
    } catch (const std::exception&) {
      r.Blur = 0;  // an item outside a slide has no blur
    }
  }
  Items.push_back(r);
  return Items.back();
}

// Leaves out what the slide itself drew; those records remain in Items.
std::vector<TDrawRecord> TRecordingDrawer::Of(const std::string& kind) const {
  std::vector<TDrawRecord> out;
  for (const TDrawRecord& r : Items)
    if (r.Kind == kind && !r.BySlide) out.push_back(r);
  return out;
}

void TRecordingDrawer::PrepareImage(TImage* image, const TImageDrawParams& params) {
  Calls.push_back("PrepareImage");
  TDrawRecord& r = Record("Prepare");
  r.Picture = image;
  r.PictureName = image ? image->Name() : u"";
  r.Image = params;
}

void TRecordingDrawer::ReleaseImage(TImage* image) {
  Calls.push_back("ReleaseImage");
  TDrawRecord& r = Record("Release");
  r.Picture = image;
  r.PictureName = image ? image->Name() : u"";
}

void TRecordingDrawer::DrawImage(TImage* image, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                                 const TVec3& axisY, const TImageDrawParams& params) {
  Calls.push_back("DrawImage");
  TDrawRecord& r = Record("Image");
  r.Picture = image;
  r.PictureName = image ? image->Name() : u"";
  r.Position = position;
  r.Origin = origin;
  r.AxisX = axisX;
  r.AxisY = axisY;
  r.Image = params;
}

void TRecordingDrawer::DrawBorder(const TAffineFrame3D& placement, const TFloatPoint& origin,
                                  const TFloatPoint& borderWidths, const TFloatPoint& size, TArgbColor colour,
                                  float opacity, bool antialias) {
  TDrawRecord& r = Record("Border");
  r.Position = placement.Origin;
  r.AxisX = placement.Axis1;
  r.AxisY = placement.Axis2;
  r.Origin = origin;
  r.BorderWidths = borderWidths;
  r.BorderSize = size;
  r.Colour = colour;
  r.Opacity = opacity;
  r.Image.Antialiased = antialias ? 1 : 0;
}

// The record is completed before the two DrawItem calls, because drawing the subtrees can add
// records of its own.
void TRecordingDrawer::DrawMasked(TDrawItem* mask, TDrawItem* content, TImage* pattern, double opacity) {
  TDrawRecord& r = Record("Masked");
  if (auto* m = dynamic_cast<TSlmObject*>(mask)) r.Mask = m->NodeName.ToStdString();
  if (auto* c = dynamic_cast<TSlmObject*>(content)) r.Content = c->NodeName.ToStdString();
  r.Picture = pattern;
  r.PictureName = pattern ? pattern->Name() : u"";
  r.Opacity = opacity;
  // The real drawer draws both subtrees inside the masking operation.
  DrawItem(mask);
  DrawItem(content);
}

// Throws before anything is recorded, so a failing object leaves no Content entry.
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
// The base constructor needs a loaded state, so it is prepared here, before the slide's own
// constructor body runs. The slide then owns it and frees it in Dispose.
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
  // The eye sits over the centre, as far in front as the slide is high: 400 x 300 gives (200, 150,
  // -300).
  Eye = TVec3{width / 2, height / 2, -height};
  SlideEnd = NextEffectBegin = timing.Length - timing.NextEffectLength;
  SlideEnd = timing.Length;
  PrevEffectEnd = timing.PrevEffectEnd;
  PosMode = kModeAbsolute;
  NodeName = root->RawName();
  // Children are loaded last, when the size, times and position mode of their parent are already
  // in place.
  LoadChildren();
}

void TTestSlide::Dispose() {
  // The state is freed only after the base class has been disposed, since Props was set to the
  // same object.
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
  // Has to agree with the axes: three unit vectors at right angles have determinant 1, so its
  // inverse is 1 as well.
  frame.InvDeterminant = 1;
  return true;
}

void TTestSlide::Draw(TDeviceDrawer* drawer) {
  CacheState(false);
  // Children go through the drawer instead of being drawn directly, so that a recorder sees them
  // on its item stack.
  for (int32_t i = 0; i < GetChildCount(); ++i) drawer->DrawItem(GetChild(i));
}

// The handles are disguised TFakeTable objects, so they may be passed to these hooks only and not
// be used as real textures. The live count goes up in Create and down in Release, so a table that
// was not released shows as a count left over.
TColorGradeTableHooks FakeTableHooks() {
  TColorGradeTableHooks hooks;
  hooks.Create = [](TDeviceDrawer*, bool mixing) {
    ++gLiveTables;
    return reinterpret_cast<TCustomColorGradeTexture*>(new TFakeTable{mixing});
  };
  hooks.IsMixing = [](TCustomColorGradeTexture* t) { return Table(t)->Mixing; };
  hooks.Fill = [](TCustomColorGradeTexture* t, TBitmap* lookup, TObjectFilter* chain) {
    TFakeTable* table = Table(t);
    ++table->Fills;
    table->Lookup = lookup;
    table->Chain = chain;
  };
  hooks.Release = [](TCustomColorGradeTexture* t) {
    --gLiveTables;
    delete Table(t);
  };
  return hooks;
}

TSlmObjectCreator InstallRecordingCreator() { return InstallSlmObjectCreator(MakeRecording); }

// The caller receives the reference and has to adopt or release it; text that fails to load gives
// null.
TIniFile* LoadIniText(const std::string& text) {
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  // The three leading bytes are the UTF-8 byte order mark, which declares the encoding of the
  // text.
  TRef<TStringStream> stream = MakeRef<TStringStream>("\xEF\xBB\xBF" + text);
  if (!ini->LoadFromStream(stream.Get())) return nullptr;
  return ini.Detach();
}

TIniFile* LoadIniFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that cannot be opened gives null, while an empty one is still parsed, as empty text.
  return in ? LoadIniText(text.str()) : nullptr;
}

std::string IniText(TIniFile* ini) {
  TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
  ini->SaveToStream(stream.Get(), false);
  return std::string(reinterpret_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->GetSize()));
}

// An unknown name gives null. Each call makes a new stream, so readers do not share a position.
TStream* TMemoryPack::OpenStream(const std::u16string& name) {
  auto it = Items.find(name);
  if (it == Items.end()) return nullptr;
  auto* stream = New<TMemoryStream>();
  stream->WriteBuf(it->second.data(), static_cast<int32_t>(it->second.size()));
  // Writing leaves the position at the end; without this a reader would find nothing.
  stream->SetPosition(0);
  return stream;
}

}  // namespace slm::test
