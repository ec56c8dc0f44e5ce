// Test doubles of the slide tests: a drawer that records the calls it receives, a slide root that
// answers the slide's questions with fixed values, an object kind that records its drawing, and
// documents built from text.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/app/kvApplication.h"
#include "foundation/app/kvMonitors.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/draw/kvDrawManager2.h"
#include "slide/objects/kvSlmObjects4.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

namespace slm {
class TSlmSlide;
class TSlmSlideHost;
}

namespace slm::test {

// One drawing operation as the recording drawer saw it.
struct TDrawRecord {
  std::string Kind;  // "Image", "Box", "Border", "Masked", "Prepare", "Release", "Video"
  std::string Item;  // node name of the innermost item being drawn ("" outside DrawItem)
  float Blur = 0;    // that item's blur
  bool BySlide = false;  // drawn by a slide itself (its background)
  TImage* Picture = nullptr;  // not held: compare, never dereference after the draw
  std::u16string PictureName;
  TVec3 Position;
  TFloatPoint Origin;
  TVec3 AxisX, AxisY;
  TImageDrawParams Image;
  TBoxDrawParams Box;
  TFloatPoint BorderWidths, BorderSize;
  TArgbColor Colour = 0;
  double Opacity = 0;  // border and masked draws
  TYUVImage* Frame = nullptr;  // video draws; not held
  TVideoDrawParams Video;
  std::string Mask, Content;  // node names of a masked draw
};

// Records every call as one line: "BeginScene", "DrawItem <name>", "Content <name>", ..., and the
// drawing operations in detail in Items.
class TRecordingDrawer : public TDeviceDrawer {
 public:
  std::vector<std::string> Calls;
  std::vector<TDrawRecord> Items;
  std::vector<TDrawItem*> ItemStack;
  // The records of one kind, the slides' own drawing left out.
  std::vector<TDrawRecord> Of(const std::string& kind) const;
  bool Ready = true;
  bool EndSceneThrows = false;
  bool CaptureWorks = false;
  bool EffectPass = false;  // the answer of IsEffectPass

  void BeginScene() override { Calls.push_back("BeginScene"); }
  bool IsEffectPass() override { return EffectPass; }
  bool EndScene() override {
    Calls.push_back("EndScene");
    if (EndSceneThrows) throw Exception("lost device");
    return true;
  }
  bool IsReady() override { return Ready; }
  void Open(TDrawDevice*) override {}
  void Close() override {}
  void PrepareImage(TImage* image, const TImageDrawParams& params) override;
  void ReleaseImage(TImage* image) override;
  void SetFrameSize(const TPoint&) override {}
  void ResetRenderStates() override {}
  void Clear(TArgbColor, bool) override {}
  void ClearRect(TArgbColor colour, const TRect& r) override {
    Calls.push_back("ClearRect " + std::to_string(colour) + " " + std::to_string(r.Left) + "," + std::to_string(r.Top) +
                    "," + std::to_string(r.Right) + "," + std::to_string(r.Bottom));
  }
  bool DrawItem(TDrawItem* item) override;
  void DrawTransition(TDrawItem*, TDrawItem*, TFilterParams*) override {}
  void DrawImage(TImage* image, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                 const TVec3& axisY, const TImageDrawParams& params) override;
  void DrawBox(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
               const TBoxDrawParams& params) override {
    TDrawRecord& r = Record("Box");
    r.Position = position;
    r.Origin = origin;
    r.AxisX = axisX;
    r.AxisY = axisY;
    r.Box = params;
    Calls.push_back("DrawBox " + std::to_string(position.X) + "," + std::to_string(position.Y) + " " +
                    std::to_string(axisX.X) + "," + std::to_string(axisX.Y) + " " + std::to_string(axisY.X) + "," +
                    std::to_string(axisY.Y) + " " + std::to_string(params.Opacity) +
                    (params.Color1 != 0xFF000000 ? " " + std::to_string(params.Color1) : ""));
  }
  void DrawBorder(const TAffineFrame3D& placement, const TFloatPoint& origin, const TFloatPoint& borderWidths,
                  const TFloatPoint& size, TArgbColor colour, float opacity, bool antialias) override;
  // Frame buffers in memory (YUV only), each creation recorded as "CreateYUVImage WxH".
  TYUVImage* CreateYUVImage(int32_t width, int32_t height, bool rgba) override;
  void DrawYUVImage(TYUVImage* image, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                    const TVec3& axisY, const TVideoDrawParams& params) override;
  void FillRect(const TFloatPoint&, const TFloatPoint&, TArgbColor) override {}
  void DrawMasked(TDrawItem* mask, TDrawItem* content, TImage* pattern, double opacity) override;
  void BeginRenderToTexture() override {}
  void EndRenderToTexture(float) override {}
  bool CaptureToBitmap(TBitmap*) override { return CaptureWorks; }

 private:
  TDrawRecord& Record(const std::string& kind);
};

// An object of any kind that records its content drawing in the drawer.
class TRecordingObject : public TSlmObject {
 public:
  using TSlmObject::TSlmObject;
  void DrawContent(TDeviceDrawer* drawer) override;
  // Size and content size from the node's "W" and "H" keys (default 100 x 50).
  void Load(TSlmObjectProps* state, bool existed) override;
  void GetContentSize(TFloatPoint& size) override { size = Size; }
  void Dispose() override {
    ++Disposed;
    TSlmObject::Dispose();
  }
  bool ThrowInContent = false;
  static inline int Disposed = 0;
};

// The slide at the top of a tree: fixed origins, size, camera and no host.
class TTestSlide : public TSlmObject {
 public:
  // Owns its state, loaded from the root node with the timing; the children come from the
  // creator hook (InstallRecordingCreator).
  TTestSlide(TIniObject* root, const TSlmTiming& timing, float width = 800, float height = 600);
  void Dispose() override;
  TSlmObject* GetSlide() override { return this; }
  double GetOriginTime(uint8_t origin) override;
  float GetOpacityScale() override { return OpacityScale; }
  float GetPerspectiveFactor() override { return PerspectiveFactor; }
  void GetEye(TVec3& eye) override { eye = Eye; }
  bool AllowsFlatHit(TSlmObject*) override { return FlatHit; }
  bool GetParentFrame(TAffineFrame3D& frame) override;
  bool HitTest(const TFloatPoint&, float&, float&) override { return false; }
  void Draw(TDeviceDrawer* drawer) override;

  double SlideBegin = 0;
  double PrevEffectEnd = 0;
  double NextEffectBegin = 0;
  double SlideEnd = 0;
  float OpacityScale = 100;
  float PerspectiveFactor = 1;
  TVec3 Eye;
  bool FlatHit = false;
  TSlmObjectProps* OwnState;
};

// A real slide of the given size (times 0 to 10 s) over a host whose accessor reads the test's own
// folder; the standard object kinds, view ports and masks included.
class TSlideFixture {
 public:
  explicit TSlideFixture(int32_t width = 800, int32_t height = 600);
  ~TSlideFixture();
  // Loads a slide whose Root holds the object nodes of the text, then updates it to ms.
  TSlmSlide* Load(const std::string& objects, double ms = 0);
  void Update(double ms);
  // The object of that node name (depth first), or nil.
  TSlmObject* Find(const std::string& name);
  // Draws the slide through a new recording drawer, which is returned.
  TRef<TRecordingDrawer> Draw();
  // A path in the folder, as a document writes it.
  std::string File(const std::string& name) const { return Dir / name; }

  TempDir Dir;
  TRef<TFileAccessor> Accessor;
  TRef<TSlmSlideHost> Host;
  TRef<TIniFile> Ini;
  TRef<TSlmSlide> Slide;
};

// The application whose main thread is the test's: Post queues, PumpUntil dispatches.
class TPumpApplication : public TApplication {
 public:
  void Post(int32_t id, TObject* data) override {
    std::lock_guard<std::mutex> lock(mLock);
    mQueue.push_back({id, data});
    mChanged.notify_all();
  }
  void Send(int32_t id, TObject* data) override { Dispatch(this, id, data); }
  template <class Pred>
  bool PumpUntil(Pred until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kHangMs);
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
      while (!mQueue.empty()) {
        auto item = mQueue.front();
        mQueue.pop_front();
        lock.unlock();
        Dispatch(this, item.first, item.second);
        GiveBackObject(item.second);
        lock.lock();
      }
      if (until()) return true;
      if (mChanged.wait_until(lock, deadline) == std::cv_status::timeout) return until();
    }
  }
  void Shutdown() override {}
  bool Terminated() override { return false; }
  std::u16string GetTitle() override { return u""; }
  void SetTitle(const std::u16string&) override {}
  void Initialize() override {}
  void Run() override {}
  void Terminate() override {}
  void AddBusyObject(TObject*) override {}
  void RemoveBusyObject(TObject*) override {}
  // What was posted and never pumped is given back once no worker can post any more.
  void Dispose() override {
    TApplication::Dispose();
    std::deque<std::pair<int32_t, TObject*>> left;
    {
      std::lock_guard<std::mutex> lock(mLock);
      left.swap(mQueue);
    }
    for (auto& item : left) GiveBackObject(item.second);
  }

 protected:
  ~TPumpApplication() override = default;

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  std::deque<std::pair<int32_t, TObject*>> mQueue;
};

// One for the whole program, never freed: for tests whose binary makes no other application.
// Tests beside the toolkit's own make a TPumpApplication of their own and free it.
inline TPumpApplication* PumpApplication() {
  static TPumpApplication* app = New<TPumpApplication>();
  return app;
}

// A packed show in memory: items by name, nothing else.
class TMemoryPack : public TFileSource {
 public:
  std::map<std::u16string, std::string> Items;
  TStream* OpenStream(const std::u16string& name) override;
  bool FileExists(const std::u16string& name) override { return Items.count(name) != 0; }

 protected:
  ~TMemoryPack() override = default;
};

// A colour-grade table the tests can tell apart: its kind and what it was last filled with.
struct TFakeTable {
  bool Mixing = false;
  int32_t Fills = 0;
  TBitmap* Lookup = nullptr;
  TObjectFilter* Chain = nullptr;
};
// Tables made by the hooks below and not yet released.
inline int gLiveTables = 0;
// Grade-table hooks that make fake tables (install with SetColorGradeTableHooks).
TColorGradeTableHooks FakeTableHooks();
inline TFakeTable* Table(TCustomColorGradeTexture* t) { return reinterpret_cast<TFakeTable*>(t); }

// Makes a TRecordingObject for every kind; returns the previous creator.
TSlmObjectCreator InstallRecordingCreator();

// A button theme in the folder: btn.ini with three states of 30 x 20 solid part pictures (nine parts
// each) and the given "TextParams" lines.
void WriteButtonTheme(const std::string& folder, const std::string& settings);
// A 24-bit BMP of one colour written to path (pictures are made at test time, never committed).
void WriteBmp(const std::string& path, int32_t width, int32_t height, TRgbColor colour);
// Text services (fonts, vectorizer) for the imaging layer, and the BMP, PNG and JPEG loaders.
void InstallTextServices();

// Compares a picture with the reference tests/data/slide/<name>.png (read by our PNG loader): same
// size, and at most 1% of the pixels (at least 3) differ by more than 48 in a channel. With
// SLM_UPDATE_SLIDE_REFERENCES=1 the reference is written instead (by ImageMagick); look at it
// before committing.
void ExpectMatchesReference(TImage* image, const std::string& name);
// What a shell command prints, the final line break removed.
std::string CommandOutput(const std::string& command);
// Straight 0xAARRGGBB pixels of level 0, rows from the top.
std::vector<uint32_t> PixelsOf(TImage* image);

// A document read from text ("\n" line breaks), or from a file.
TIniFile* LoadIniText(const std::string& text);
TIniFile* LoadIniFile(const std::string& path);
std::string IniText(TIniFile* ini);

}  // namespace slm::test
