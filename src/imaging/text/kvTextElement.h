// Measured runs of text (text elements), glyph records, the vectorizer that outlines glyphs, and
// the background enumeration of installed fonts. Only the platform layer implements these classes;
// it installs itself through the hooks below at start-up.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvColorTypes.h"
#include "foundation/app/kvMonitors.h"

namespace slm {

struct TPath;
struct TVectorFontMetrics;
class TStringList;
class IStrings;

// A glyph of a font: two glyphs with the same key and index have the same outline up to the ratio
// of their sizes.
struct TGlyphID {
  // Face name, ":", then "Bold", "Italic", "Underline", "StrikeOut" for the set style bits, in
  // that order, joined by commas ("Arial:Bold,Italic"; "Arial:" without style).
  std::u16string FontKey;
  uint32_t GlyphIndex = 0;  // a 16-bit index
  float Size = 0;           // the font size (points) the glyph was made at
  friend bool operator==(const TGlyphID&, const TGlyphID&) = default;
};

struct TGlyphInfo {
  TGlyphID ID;
  int32_t A = 0;  // ABC widths of the glyph
  int32_t B = 0;
  int32_t C = 0;
  int32_t Advance = 0;  // A + B + C
  int32_t Ascent = 0;   // of the font of the glyph's run
  int32_t Descent = 0;
  int32_t Height = 0;  // Ascent + Descent
  int32_t Reserved[3] = {0, 0, 0};
  int32_t OriginX = 0;  // sum of the advances of the element's earlier glyphs
};

struct TTextFontMetrics {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t Height = 0;
  int32_t Platform[3] = {0, 0, 0};  // platform values nothing here reads
};

struct TTextExtent {
  int32_t InkLeft = 0;        // start of the black box relative to the origin
  int32_t InkWidth = 0;
  int32_t TrailingSpace = 0;  // advance end minus ink end
  int32_t AdvanceWidth = 0;
};

// The font key of a face name and style bits (see TGlyphID).
std::u16string MakeFontKey(const std::u16string& faceName, uint8_t style);
// Splits a font key at its first colon into the face name and the style bits of the
// comma-separated words; blanks and tabs are ignored, unknown words too. A key without a colon is
// all face name.
void ParseFontKey(const std::u16string& fontKey, std::u16string& faceName, uint8_t& style);

class TTextElement;

// FitRange's step: the next smaller count to try after count (for example the previous word
// break). A result not below count is taken as count - 1, so fitting always ends.
using TFitStepFunc = std::function<int32_t(TTextElement* element, int32_t count, intptr_t data)>;

// A run of text in one font, laid out by the platform. Character positions are 1-based.
// Used by one thread at a time.
class TTextElement : public TRefObject {
 public:
  TTextElement(const TFontParams& font, int32_t flags);
  // Drops the width caches.
  void Dispose() override;

  virtual void GetFontMetrics(TTextFontMetrics& metrics) = 0;
  // x range of character index; index 0 gives an empty range at the start.
  virtual void GetCharBounds(int32_t index, int32_t& left, int32_t& right) = 0;
  // The character belongs to the same cluster as the previous one.
  virtual bool IsClusterContinuation(int32_t index) = 0;
  virtual int32_t GetUnderlineSize() = 0;
  virtual int32_t GetUnderlinePosition() = 0;
  // Width of count characters from start.
  virtual int32_t MeasureRange(int32_t start, int32_t count) = 0;
  virtual void GetExtent(TTextExtent& extent) = 0;
  // How many characters from start fit into width: the full rest when it fits, else the step
  // function shortens the count until the range fits or nothing is left. A null step shortens by
  // one character.
  virtual int32_t FitRange(int32_t start, int32_t width, const TFitStepFunc& step,
                           intptr_t data = 0);
  // A new element of the same class, font and flags laid out for count characters of text; the
  // caller holds the reference.
  virtual TTextElement* CreateLike(int32_t count, const char16_t* text) = 0;
  // The rectangle drawing at origin may touch (ink, trailing space, underline), one pixel wider.
  virtual void GetDrawRect(const TPoint& origin, TRect& rect);
  // (x, y, x + text width, y + font height).
  virtual void GetTextRect(const TPoint& origin, TRect& rect);

  // The advance width of GetExtent.
  int32_t GetTextWidth();
  // MeasureRange with a cache for ranges that start at the first character or end at the last.
  int32_t MeasureRangeCached(int32_t start, int32_t count);
  // The caret position 0..CharCount whose character edge lies nearest to x. Always true.
  bool HitTestCaret(int32_t x, int32_t& index);

  int32_t Flags() const { return mFlags; }
  int32_t CharCount() const { return mCharCount; }
  const TFontParams& FontParams() const { return mFontParams; }
  // New colours and background mode for the next drawing; the layout stays.
  void SetFontColors(TRgbColor text, TRgbColor back, uint8_t backMode) {
    mFontParams.TextColor = text;
    mFontParams.BackColor = back;
    mFontParams.BackMode = backMode;
  }

 protected:
  ~TTextElement() override = default;
  // Set by the implementation when it lays the text out; drops the caches when it changes.
  void SetCharCount(int32_t count);

 private:
  std::vector<int32_t> mPrefixWidths;  // [count] = width of characters 1..count; -1 unknown
  std::vector<int32_t> mSuffixWidths;  // [count] = width of the last count characters
  int32_t mFlags;
  int32_t mCharCount = 0;
  TFontParams mFontParams;
};

// A text element that reports its glyphs.
class TTextElementEx : public TTextElement {
 public:
  using TTextElement::TTextElement;
  virtual int32_t GetGlyphCount() = 0;
  // glyph is 0-based.
  virtual void GetGlyphInfo(int32_t glyph, TGlyphInfo& info) = 0;

 protected:
  ~TTextElementEx() override = default;
};

// Lays text out into glyphs and turns glyphs into outlines.
class TVectorizer : public TRefObject {
 public:
  TVectorizer() = default;
  // An element laid out for length characters of text; the caller holds the reference.
  virtual TTextElementEx* CreateTextElement(const TFontParams& font, const char16_t* text,
                                            int32_t length, int32_t flag) = 0;
  // The glyph's outline at the info's font key and size, in pixels, origin at the pen position on
  // the baseline, y growing downwards. A glyph that cannot be outlined gives an empty path.
  virtual bool GetGlyphPath(const TGlyphInfo& info, TPath& path) = 0;
  virtual void GetFontMetrics(const TFontParams& font, TVectorFontMetrics& metrics) = 0;
  // The font can be outlined.
  virtual bool IsScalable(const TFontParams& font) = 0;

 protected:
  ~TVectorizer() override = default;
};

class TFontInfo : public TRefObject {
 public:
  TFontInfo() = default;
  TFontInfo(const std::u16string& name, bool scalable, bool fixedPitch)
      : Name(name), Scalable(scalable), FixedPitch(fixedPitch) {}
  std::u16string Name;
  bool Scalable = false;  // TrueType, or a device font with vector outlines
  bool FixedPitch = false;

 protected:
  ~TFontInfo() override = default;
};

// Enumerates the installed fonts in its worker and delivers the list with SetFontList; readers
// wait for it in GetFontNames. The platform's descendant starts the worker.
class TFontThread : public TActiveMonitor {
 public:
  TFontThread() = default;
  // Releases the font list and its objects.
  void Dispose() override;
  // Terminate, then wait for the worker.
  virtual void StopAndWait();
  // Under the monitor, replaces the font list by the names and objects of list. The thread takes
  // its own reference on each reference-counted object: the caller keeps and gives back its own.
  // Other objects are only pointed to and stay the caller's.
  void SetFontList(TStringList* list);
  // The delivered list, null until then. Read it only inside the monitor.
  TStringList* FontList() const { return mFontList; }

 protected:
  ~TFontThread() override = default;

 private:
  void ReleaseFontObjects();
  TStringList* mFontList = nullptr;
};

// Waits inside the thread's monitor until the font list is there (or the thread is terminated or
// its worker has ended), then adds the names to target: all, or without the fonts that are not
// scalable (scalableOnly), or without fixed-pitch fonts (includeFixedPitch false). Entries without
// font information are always added. Returns the number added; 0 for a null thread or target.
int32_t GetFontNames(TFontThread* thread, IStrings* target, bool scalableOnly,
                     bool includeFixedPitch);

// Hooks the platform fills at start-up (set once, then only read).
using TCreateVectorizerProc = TVectorizer* (*)();
using TCreateFontThreadProc = TFontThread* (*)();

// A new vectorizer from the installed hook (the caller holds the reference); null when the
// platform has not installed one.
TVectorizer* CreateVectorizer();
// The assertion of a text that needs a vectorizer when none is installed.
inline constexpr char kNoVectorizer[] = "no module <sys>TextVectorizer in uses";
// A new, started font thread (the caller holds the reference); null when no hook is installed.
TFontThread* CreateFontThread();
// Install a hook and return the previous one; null puts the default back.
TCreateVectorizerProc SetCreateVectorizerHook(TCreateVectorizerProc hook);
TCreateFontThreadProc SetCreateFontThreadHook(TCreateFontThreadProc hook);

}  // namespace slm
