// Text pictures and their background production. TTextBitmapStore renders a "Text: " name: its
// outlines come from a prepared outline stream that a published show carries ("VectTxt2: "
// names, with the glyph caches of their fonts as "VectTextCache: " entries), or else from the
// installed fonts. TAsynTextProducer makes text pictures and shadows on one worker thread for the
// editor's views and hands them back on the main thread.
//
// Streams from a pack are outside input: the outline and glyph-cache readers check every count and
// offset; a damaged stream raises, and the picture request then gives the missing picture.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/kvMonitors.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/text/kvTextProducer2.h"
#include "slide/generated/DropShadow2.h"

namespace slm {

class TAppPostBox;
class TCachedVectorText;
class TFileAccessor;
class TImage;
class TMemoryStream;
class TShadow;

inline constexpr char16_t kGlyphCacheNamePrefix[] = u"VectTextCache: ";

class TTextBitmapStore : public TSysBitmapStore {
 public:
  // Builds the store of a "Text: " name as stored (case-marked); the outlines come from the
  // accessor's "VectTxt2: " stream or the installed fonts. Raises when outlines cannot be had. The
  // caller holds the store. The scale is lowered when the text would exceed the generated-picture
  // caps.
  static TTextBitmapStore* Create(const std::u16string& name, TFileAccessor* accessor, TStopCheck stop,
                                  TPixelFormat* format);
  void Dispose() override;

  // The text's size at its scale and line spacing.
  TFloatPoint GetSize() const;
  // The line rectangles at the scale (its own for 0).
  void GetLineRects(std::vector<TRect>& rects, double scale) const;
  // Ascent plus descent at its scale.
  double GetLineHeight() const;
  // Where the text's body lies in the picture.
  void GetTextRect(TFloatRect& rect) const;
  const TTextParams& Params() const { return mParams; }
  TCachedVectorText* Outlines() const { return mOutlines; }

 protected:
  TTextBitmapStore(const std::u16string& name, const TPoint& size, TPixelFormat* format, TCachedVectorText* outlines,
                   const TTextParams& params, TStopCheck stop);
  ~TTextBitmapStore() override = default;
  // Level 0: the outlines in opaque white on transparent white, the line rectangles attached as
  // a TRectListWrapper tag. Other levels are derived.
  void LoadLevel(int32_t level, TLoadRecord& record) override;

 private:
  TCachedVectorText* mOutlines;  // owned
  TTextParams mParams;
  TStopCheck mStop;
};

// A memory stream holding the cached vector text of an unmarked "VectTxt2: " name, built from the
// installed fonts (the caller holds it).
TMemoryStream* BuildVectorTextStream(const std::u16string& vectorTextName);
// The glyph-cache loader of outline streams; data is the TFileAccessor. Nothing when FontCache
// knows the font key; else the entry "VectTextCache: " + key is loaded when the accessor has it (a
// damaged entry leaves the font's cache empty).
void LoadShowGlyphCache(void* data, const std::u16string& fontKey);
// The same as a method of the Part's reader object.
void EnsureGlyphCache(TFileAccessor* accessor, const std::u16string& fontKey);

// (picture name, picture, shadow): the receiver owns what it is given.
using TImageTaskCallback = std::function<void(const std::u16string& name, TImage* picture, TShadow* shadow)>;

class TImageTask : public TRefObject {
 public:
  void Dispose() override;

  std::u16string PictureName;
  std::u16string ShadowDescription;  // a "Shadow: " name, or empty for none
  TImageTaskCallback Callback;
  std::u16string Key;
  bool ReleasePicture = false;
  TImage* Picture = nullptr;
  TShadow* Shadow = nullptr;
  uint8_t State = 0;  // 0 queued, 1 taken, 2 cancelled

 protected:
  ~TImageTask() override = default;
};

class TAsynTextProducer : public TActiveMonitor {
 public:
  // Creates the post box and starts the worker.
  explicit TAsynTextProducer(TFileAccessor* accessor);
  // Stops and joins the worker, closes the post box, frees the tasks.
  void Dispose() override;
  // Inherited, then closes the post box so that no further result is delivered.
  void Terminate() override;

  // Nothing when finished; else replaces a waiting task of the key and appends the new one.
  void AddTask(const std::u16string& key, const std::u16string& pictureName, bool releasePicture,
               const std::u16string& shadowDescription, TImageTaskCallback callback);
  // Marks taken tasks of the key cancelled and drops a waiting one.
  void CancelTasks(const std::u16string& key);
  // Terminates and joins the worker (its loads see the stop check), marks the producer finished
  // and clears the task list. Later requests are ignored.
  void Stop();
  // Whether a stop was asked (the loads' stop check).
  bool Stopping() const { return Terminated(); }
  bool Finished();
  int32_t WaitingCount();

 protected:
  ~TAsynTextProducer() override = default;

 private:
  void Run();
  void Deliver(TObject*& object);
  void ClearTasks();

  std::vector<TImageTask*> mTasks;  // one reference each; the first mTaken are taken
  int32_t mTaken = 0;
  bool mFinished = false;
  TAppPostBox* mPostBox = nullptr;
  TFileAccessor* mAccessor;  // not counted
};

void AddTextTask(TAsynTextProducer* producer, const std::u16string& key, const std::u16string& pictureName,
                 bool releasePicture, const std::u16string& shadowDescription, TImageTaskCallback callback);
void CancelTextTasks(TAsynTextProducer* producer, const std::u16string& key);
void StopTextProducer(TAsynTextProducer* producer);

}  // namespace slm
