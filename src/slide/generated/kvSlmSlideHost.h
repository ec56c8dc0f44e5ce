// TSlmSlideHost: the environment a slide and its objects share: the file accessor, the producers
// that turn descriptions into pictures (text, shadows, buttons, masks), the callbacks through which
// the surrounding program answers (camera, effect-buffer size, document sections, effect
// resources), the output size and the texture detail scale. It registers itself with the
// accessor's source as a picture provider, so that generated-picture names are made here.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TAsynTextProducer;
class TButtonProducer;
class TButtonProducerHost;
class TCallbackHandle;
class TColorProfile;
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
};

// The show's identifier: the "ExeGUID" item (a 32-bit length, then that many UTF-16 units); false
// when the accessor has none or it is damaged.
bool ReadShowKey(TFileAccessor* accessor, std::u16string& key);

}  // namespace slm
