// TSlmSlideHost: the environment a slide and its objects share: the file accessor, the producers
// that turn descriptions into pictures (text, shadows, buttons, masks), the callbacks through which
// the surrounding program answers (camera, effect-buffer size, document sections, effect
// resources), the output size and the texture detail scale. It registers itself with the
// accessor's source as a picture provider, so that generated-picture names are made here.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "media/video/SlmVideoExtractor.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TAsynTextProducer;
class TButtonProducer;
class TButtonProducerHost;
class TCallbackHandle;
class TColorProfile;
class TDeviceDrawer;
class TExtractorWrapper;
class TFrameSource;
class TFileAccessor;
class TFileSource;
class TImage;
class TIniList;
class TMaskGenerator;
class TSlmObject;
class TTextProducer;

// The program's texture detail scale for new hosts (1.0 in shows).
extern double DefaultDetailScale;

struct TSlmHostCallbacks {
  std::function<void(TPoint& size)> EffectBufferSize;         // must be assigned
  std::function<void(TVec3& eye)> Camera;                     // must be assigned
  std::function<TIniList*(const std::u16string& name)> Section;  // must be assigned
  std::function<TImage*(int32_t resource)> EffectResource;    // optional; the caller holds the result
  std::function<bool(TSlmObject* object)> Pick;                // optional: lets flat objects be hit
};

// Callbacks for a host used without a show: an empty section, the eye (w/2, h/2, -h) and the
// screen size as the effect buffer.
TSlmHostCallbacks StandaloneHostCallbacks(int32_t width, int32_t height);

class TSlmSlideHost : public TRefObject {
 public:
  // Asserts the three required callbacks; registers the provider with the accessor's source. When
  // the accessor has an "ExeGUID" item, its text becomes the glyph-cache key.
  TSlmSlideHost(TFileAccessor* accessor, bool ownsAccessor, const std::u16string& themeFolder,
                TSlmHostCallbacks callbacks);
  // Stops and joins the background producer, unregisters the provider, frees the producers and
  // (when owned) the accessor.
  void Dispose() override;

  // ThemeFolder + name through the accessor (the caller holds it).
  TImage* LoadThemeImage(const std::u16string& name);
  TButtonProducer* GetButtonProducer(const std::u16string& theme);
  // Opens "btn.ini" of the theme (a plain folder name; others are refused) and loads it into its
  // producer; false when it cannot be read.
  bool LoadButtonTheme(const std::u16string& theme);
  void GetEffectBufferSize(TPoint& size);
  void GetEye(TVec3& eye);
  TIniList* GetSection(const std::u16string& name);
  bool AllowsFlatHit(TSlmObject* object);
  // The picture provider: generated names by their prefix, nil for anything else.
  TImage* ResolveResourceKey(const std::u16string& key);
  // True when the load-progress hook says stop, or the host is being disposed.
  bool IsLoadCancelled();
  // Starts the background producer (the editor's views).
  void StartAsyncProducer();
  TAsynTextProducer* GetAsyncProducer() const { return AsyncProducer; }
  // The registered wrapper of exactly that key with one more reference, else a new one (the
  // caller holds the reference either way). Any thread.
  TExtractorWrapper* AcquireExtractor(const std::u16string& key);
  int32_t ExtractorCount();

  int32_t SlidesCount = 0;
  double DetailScale = 1.0;
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  TFileAccessor* Accessor = nullptr;
  bool OwnsAccessor = false;
  std::u16string ThemeFolder;
  TTextProducer* TextProducer = nullptr;
  TAsynTextProducer* AsyncProducer = nullptr;
  TImage* MaskPlaceholder = nullptr;  // owned
  TColorProfile* DisplayProfile = nullptr;  // one reference; nil: colours stay as they are
  bool ColorManagement = true;

 protected:
  ~TSlmSlideHost() override = default;

 private:
  TImage* MakeTextWithSize(const std::u16string& key);
  TImage* MakeEffectResource(const std::u16string& key);
  TImage* MakeMask(const std::u16string& key);

  TSlmHostCallbacks mCallbacks;
  TButtonProducerHost* mButtonProducers = nullptr;
  TMaskGenerator* mMaskGenerator = nullptr;
  TCallbackHandle* mProviderHandle = nullptr;
  std::atomic<bool> mDisposing{false};
  // Not owning: a wrapper leaves the list when its last user releases it.
  std::vector<TExtractorWrapper*> mExtractorWrappers;
  std::mutex mExtractorLock;
  friend class TExtractorWrapper;
};

// A shared video frame extractor: every video object of one key draws frames of one decoder.
// Called from the drawing thread only.
class TExtractorWrapper : public TRefObject {
 public:
  // FileName := the key after its first colon.
  TExtractorWrapper(TSlmSlideHost* host, const std::u16string& key);
  // Frees the clips, stops and releases the extractor and leaves the host's registry.
  void Dispose() override;

  // Nothing when the name equals ClipFile; else opens the clip through the host's accessor and
  // starts a new extractor over its frame source. Without a source LoadError is 1 when a stream
  // opened, 2 when none did.
  void SetClip(const std::u16string& fileName);
  // Frame count / frame rate in ms; 0 without a source.
  double GetDuration() const;
  void GetFrameWindow(int32_t frame, double& startMs, double& endMs) const;
  // The current frame (taken for the wanted time when none is held; a buffer holding no frame yet
  // is given back and the show time decoded, waiting) into the record, one more user. False, and
  // no user added, when the pool has no buffer to give.
  bool AcquireFrame(TExtractorEntry& record, double wantedMs, double showMs);
  // One user less; the last one gives the frame back.
  void ReleaseFrame();
  // The first time, or when forced (then waiting for the decode), asks for the frame of the time.
  void Seek(bool force, double ms);
  // Once per extractor: two frame buffers of the source's size and kind made by the drawer and
  // handed to the extractor. True when they are there.
  bool PrepareTextures(TDeviceDrawer* drawer);
  // The host is going away: the extractor stops, the host is forgotten.
  void Detach();

  TSlmSlideHost* Host = nullptr;
  TFrameSource* Source = nullptr;          // held by the extractor
  TSlmVideoExtractor* Extractor = nullptr;  // one reference
  std::u16string ClipFile;
  bool IsPlainFile = false;
  uint8_t LoadError = 0;  // 0 none, 1 opened but no video, 2 not opened
  TExtractorEntry Current;
  int32_t UseCount = 0;
  bool TexturesReady = false;
  bool Seeked = false;
  std::u16string FileName;
  std::u16string Key;
  // The track-list clips shown through this extractor (held here; a clip leaves when freed).
  std::vector<TRefObject*> Clips;

 protected:
  ~TExtractorWrapper() override = default;

 private:
  void StopExtractor();
};

// The show's identifier: the "ExeGUID" item (a 32-bit length, then that many UTF-16 units); false
// when the accessor has none or it is damaged.
bool ReadShowKey(TFileAccessor* accessor, std::u16string& key);

}  // namespace slm
