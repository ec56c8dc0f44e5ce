/*
 * Builds colour filters from document nodes and runs them over 4-byte pixels. CreateObjectFilter
 * matches a node's name against a lazily filled registry, and Bind ties the new filter to the node
 * and calls Prepare, which turns the stored settings into ready numbers. ApplyChain then calls
 * Apply on the filters linked through Next, so Bind has to come before Apply. Edits go through
 * SetParamText, which raises a revision kept both in the filter and in the node's "$rev" key; the
 * next Bind compares the two and prepares again. The registry and the cached parameter
 * descriptions are shared by the process, each under its own lock.
 */
#include "slide/filters/kvSlmObjectFilters.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "foundation/app/kxLoadCallBack.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/locale/kvLang.h"
#include "foundation/locale/kvLocal.h"
#include "imaging/pixels/kvBitmap.h"

namespace slm {

namespace {

// One parameter as a class declares it; the caption key is localised when descriptions are built.
struct TParamDef {
  const char16_t* Key;
  // Also the caption shown when the language has no text for "filteropt_" plus this key.
  const char16_t* CaptionKey;
  int32_t Type;
  // Min, Max and Default only describe the parameter. The Prepare methods clamp with literals of
  // their own, so a changed range has to be changed in both places.
  double Min;
  double Max;
  double Default;
};

constexpr TParamDef kLevelsParams[] = {
    {u"Min", u"Min", kFilterParamInt, 0, 255, 0},
    {u"Med", u"Med", kFilterParamInt, -100, 100, 0},
    {u"Max", u"Max", kFilterParamInt, 0, 255, 255},
};
constexpr TParamDef kColorizationParams[] = {
    {u"Color", u"Color", kFilterParamColor, 0, 100, 0},
    {u"Amount", u"Amount", kFilterParamInt, 0, 100, 100},
};
constexpr TParamDef kBrightContrastParams[] = {
    {u"Bright", u"Brightness", kFilterParamInt, -100, 100, 0},
    {u"Contrast", u"Contrast", kFilterParamInt, -100, 100, 0},
};
constexpr TParamDef kHSLParams[] = {
    {u"Hue", u"Hue", kFilterParamInt, -180, 180, 0},
    {u"Saturation", u"Saturation", kFilterParamInt, -100, 100, 0},
    {u"Lightness", u"Lightness", kFilterParamInt, -100, 100, 0},
};

// Descriptions are shared by all filters of a class and read from any thread: built once per
// class and language, under a lock.
std::mutex gParamInfoLock;
// Keyed by the address of the class's static table. The string is the language the captions were
// built in, so one entry per class is kept and rebuilt after a language switch.
std::map<const TParamDef*, std::pair<std::u16string, TFilterParamInfoArray>> gParamInfo;

template <size_t N>
void ParamInfoOf(const TParamDef (&defs)[N], TFilterParamInfoArray& info) {
  std::lock_guard<std::mutex> lock(gParamInfoLock);
  auto& entry = gParamInfo[defs];
  if (entry.second.empty() || entry.first != LangName()) {
    entry.first = LangName();
    entry.second.clear();
    for (const TParamDef& def : defs) {
      TFilterParamInfo p;
      p.Key = WideToByteString(def.Key);
      GetLocalText(u"Objects", std::u16string(u"filteropt_") + def.CaptionKey, def.CaptionKey, p.Caption);
      p.Type = def.Type;
      p.Min = def.Min;
      p.Max = def.Max;
      p.Default = def.Default;
      entry.second.push_back(std::move(p));
    }
  }
  // Assigned while the lock is still held, because another thread may rebuild the entry for a new
  // language.
  info = entry.second;
}

// Values outside the range are pulled to its ends instead of being refused: a stored Contrast of
// 250 works as 100.
int32_t ReadClampedInt(TIniObject* node, const char16_t* key, int32_t def, int32_t lo, int32_t hi) {
  return std::clamp(ReadInteger(FindKey(node, key), def), lo, hi);
}

int32_t ClampByte(int32_t v) { return std::clamp(v, 0, 255); }

// The first row copied into the rows from `rows` to the image's height (the ramp's other rows).
void CopyFirstRow(TDirectBitmap* image, int32_t width, int32_t rows) {
  const size_t bytes = static_cast<size_t>(width) * 4;
  // Row 0 is the source and is never a target, hence the lower bound of 1. With rows = 1 and a
  // height of 256, rows 1 to 255 become copies of the filtered row 0; with rows equal to the
  // height nothing is copied.
  for (int32_t y = std::max(rows, 1); y < image->Height(); ++y) std::copy_n(image->RowBytes(0), bytes, image->RowBytes(y));
}

// Cuts width and rows down to the image in place, so the callers' loops stay inside it. False for
// a nil image or no width; rows may still come back as 0, which leaves the row loops empty.
bool CheckImage(TDirectBitmap* image, int32_t& width, int32_t& rows) {
  if (image == nullptr) return false;
  SLM_ASSERT(image->PixelFormat()->BytesPerPixel() == 4, "Assertion failure");
  width = std::clamp(width, 0, image->Width());
  rows = std::clamp(rows, 0, image->Height());
  return width > 0;
}

// Returns a reference so that registration can replace the head. The callers hold
// gFilterRegistryLock.
TFilterInfo*& RegistryHead() {
  static TFilterInfo* head = nullptr;
  return head;
}
std::once_flag gRegisterOnce;
std::mutex gFilterRegistryLock;

template <class T>
TObjectFilter* Make() {
  return New<T>();
}

// Must run without gFilterRegistryLock held, since RegisterObjectFilter takes it. The names are
// what document nodes are matched by, so renaming one leaves existing nodes without a filter.
void RegisterBuiltinFilters() {
  std::call_once(gRegisterOnce, [] {
    RegisterObjectFilter(Make<TLevelsGenerator>, u"Levels", u"");
    RegisterObjectFilter(Make<TColorizationGenerator>, u"Colorization", u"");
    RegisterObjectFilter(Make<TBrightContrastGenerator>, u"BrightContrast", u"");
    RegisterObjectFilter(Make<THSLGenerator>, u"HSL", u"");
    RegisterObjectFilter(Make<TColorMultiply>, u"Colorisation2", u"");
    RegisterObjectFilter(Make<TDoubleColorMultiply>, u"Colorisation3", u"");
    RegisterObjectFilter(Make<TInvertColor>, u"Invert", u"");
  });
}

}  // namespace

// --- base -----------------------------------------------------------------------------------------

void TObjectFilter::Dispose() {
  // The chain is freed iteratively: a long chain must not recurse once per filter.
  TObjectFilter* rest = Next;
  Next = nullptr;
  while (rest) {
    TObjectFilter* next = rest->Next;
    rest->Next = nullptr;
    // The link is cut before Free, so the Dispose of this filter finds no chain of its own to
    // walk.
    rest->Free();
    rest = next;
  }
  TRefObject::Dispose();
}

void TObjectFilter::Apply(TDirectBitmap*, int32_t, int32_t) {}
double TObjectFilter::Evaluate() { return 0; }
// The default for filters that treat each colour channel by itself; filters whose result depends
// on several channels override it.
int32_t TObjectFilter::Level() { return kFilterLevelChannel; }
int32_t TObjectFilter::ParamCount() { return 0; }
void TObjectFilter::GetParamInfo(TFilterParamInfoArray& info) { info.clear(); }
void TObjectFilter::GetCaption(std::u16string& text) { text = Caption; }

void TObjectFilter::GetParamText(int32_t index, std::u16string& text) {
  text.clear();
  TFilterParamInfoArray info;
  GetParamInfo(info);
  if (index < 0 || index >= static_cast<int32_t>(info.size()) || Node == nullptr) return;
  const TFilterParamInfo& p = info[static_cast<size_t>(index)];
  // Combo parameters store a value but show a caption, so the stored value is looked up below. A
  // value that is not in the list gives an empty text.
  text = GetValue(Node->FindKeyBytes(p.Key));
  if (p.Type == kFilterParamCombo) {
    auto it = std::find(p.ComboValues.begin(), p.ComboValues.end(), text);
    const size_t at = static_cast<size_t>(it - p.ComboValues.begin());
    text = it != p.ComboValues.end() && at < p.ComboCaptions.size() ? p.ComboCaptions[at] : std::u16string();
  }
}

// Returns 1 when the node's value changed and 0 when it did not, including a bad index or an
// unbound filter. The prepared numbers stay as they are until the next Bind.
int32_t TObjectFilter::SetParamText(int32_t index, const std::u16string& text) {
  TFilterParamInfoArray info;
  GetParamInfo(info);
  if (index < 0 || index >= static_cast<int32_t>(info.size()) || Node == nullptr) return 0;
  const TFilterParamInfo& p = info[static_cast<size_t>(index)];
  std::u16string value = text;
  if (p.Type == kFilterParamCombo) {
    // Searched from the end, so the last of several equal captions wins. A text matching no
    // caption is stored as it was given.
    for (size_t i = p.ComboCaptions.size(); i-- > 0;) {
      if (p.ComboCaptions[i] == text && i < p.ComboValues.size()) {
        value = p.ComboValues[i];
        break;
      }
    }
  }
  TIniItem* key = Node->FindOrAddKeyBytes(p.Key);
  // An unchanged value must not raise the revision, or the next Bind would prepare again for
  // nothing.
  if (key == nullptr || key->GetValue() == value) return 0;
  key->SetValue(value);
  BumpRevision(this);
  return 1;
}

// --- registry and chains --------------------------------------------------------------------------

void RegisterObjectFilter(TObjectFilterCreator creator, const std::u16string& name, const std::u16string& caption) {
  std::lock_guard<std::mutex> lock(gFilterRegistryLock);
  TFilterInfo* info = New<TFilterInfo>();
  info->Creator = creator;
  info->Name = name;
  info->Caption = caption.empty() ? name : caption;
  // New entries go in front and lookups take the first match, so a later registration hides an
  // earlier one of the same name.
  info->Next = RegistryHead();
  RegistryHead() = info;
}

void RemoveNodeKey(TIniList* node, const std::u16string& name) {
  TIniItem* key = FindKey(node, name);
  if (key != nullptr && key->Detach()) key->Free();
}

TFilterInfo* ObjectFilterRegistry() {
  // Comes before the lock because the built-in registrations take the same non-recursive mutex;
  // the other order would deadlock.
  RegisterBuiltinFilters();
  std::lock_guard<std::mutex> lock(gFilterRegistryLock);
  // Callers walk the list after the lock is released. That relies on entries being added only at
  // the front, with the links behind them left alone.
  return RegistryHead();
}

// The caller holds the returned filter. Nil when there is no node, no registered name matches, or
// Bind refuses.
TObjectFilter* CreateObjectFilter(TIniObject* node) {
  if (node == nullptr) return nullptr;
  const std::u16string name = node->GetName();
  for (TFilterInfo* info = ObjectFilterRegistry(); info; info = info->Next) {
    if (!SameTextW(info->Name, name)) continue;
    // Adopted at once, so the filter is released if Bind fails; Detach hands it over on success.
    TRef<TObjectFilter> filter = TRef<TObjectFilter>::Adopt(info->Creator());
    // Set before Bind, which would otherwise use the node's name as the caption.
    GetLocalText(u"Objects", u"filter_" + name, info->Caption, filter->Caption);
    if (!Bind(filter.Get(), node)) return nullptr;
    return filter.Detach();
  }
  return nullptr;
}

// The first call gives the filter its identity and revision from the node. Later calls accept only
// a node with the same id and revision, and otherwise return false with the filter unchanged,
// which tells the caller that it belongs to other settings.
bool Bind(TObjectFilter* filter, TIniObject* node) {
  SLM_ASSERT(filter != nullptr && node != nullptr, "Assertion failure");
  if (filter->Identity.IsEmpty() && filter->Node == nullptr) {
    if (filter->Caption.empty()) filter->Caption = node->GetName();
    TIniItem* id = node->FindOrAddKey(u"id");
    // Binding can write to the document: a node without an id receives a new GUID here.
    if (id->GetRawValue().IsEmpty()) id->SetValue(GUIDToStrW(NewGUID()));
    filter->Identity = id->GetRawValue();
    filter->Revision = ReadInt64(node->FindKey(u"$rev"), 0);
  } else {
    if (filter->Identity.Compare(GetRawValue(node->FindKey(u"id"))) != 0 ||
        ReadInt64(node->FindKey(u"$rev"), 0) != filter->Revision) {
      return false;
    }
  }
  filter->Node = node;
  filter->Disabled = ReadInteger(node->FindKey(u"Disable"), 0) == 1 ? 1 : 0;
  // PreparedRevision holds the revision plus one, so a value of 0 means unprepared even at
  // revision 0. A node edited without raising "$rev" keeps its old prepared numbers.
  if (filter->Revision + 1 != filter->PreparedRevision) {
    filter->PreparedRevision = filter->Revision + 1;
    filter->Prepare();
  }
  return true;
}

int32_t ChainLevel(TObjectFilter* chain) {
  int32_t level = 0;
  for (TObjectFilter* f = chain; f; f = f->Next) {
    if (f->Disabled) continue;
    const int32_t l = f->Level();
    // A value filter may not stand before an enabled filter of a higher level. Disabled filters
    // were skipped above and do not count.
    if (l > kFilterLevelValue && level == kFilterLevelValue) SLM_FAIL("Error: Value filters can`t be combined");
    level = std::max(level, l);
    // The walk ends at the first enabled mixing filter; what follows it does not affect the
    // result.
    if (l == kFilterLevelMixing) break;
  }
  return level;
}

// Runs from the tail to the head, each filter working on the output of the one behind it. For a
// chain Invert, Levels the levels are applied first and the inversion last.
void ApplyChain(TObjectFilter* chain, TDirectBitmap* image, int32_t width, int32_t rows) {
  std::vector<TObjectFilter*> order;
  for (TObjectFilter* f = chain; f; f = f->Next) order.push_back(f);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (!(*it)->Disabled) (*it)->Apply(image, width, rows);
  }
}

void ChainRevisionKey(TObjectFilter* chain, std::u16string& text) {
  int64_t sum = 0;
  // Disabled filters count too. Revisions 2 and 3 give the key for 5, while a chain that was never
  // edited gives an empty text.
  for (TObjectFilter* f = chain; f; f = f->Next) sum += f->Revision;
  text.clear();
  if (sum != 0) {
    TByteStringBuilder b;
    b.AddInt64(-1, sum);
    text = b.ToWide();
  }
}

// Both compares and stores: text receives the new key, and true means that it differed. The
// identity is part of the key, so two filters at the same revision stay distinct. A nil filter has
// an empty key.
bool FilterRevisionKey(TObjectFilter* filter, std::u16string& text) {
  std::u16string key;
  if (filter != nullptr) {
    TByteStringBuilder b;
    b.AddByteString(-1, filter->Identity);
    b.AddInt64(-1, filter->Revision);
    key = b.ToWide();
  }
  if (key == text) return false;
  text = key;
  return true;
}

// Filter and node move together; if only one did, the next Bind would see different revisions and
// refuse the node.
void BumpRevision(TObjectFilter* filter) {
  ++filter->Revision;
  if (filter->Node) WriteInt64(filter->Node->FindOrAddKey(u"$rev"), filter->Revision);
}

bool IsStateOn(TObjectFilter* filter) {
  // A missing "state" key counts as on. This is separate from "Disable", the only one of the two
  // that ApplyChain looks at.
  return filter != nullptr && ReadInteger(FindKey(filter->Node, u"state"), 1) != 0;
}

void SetState(TObjectFilter* filter, bool on) {
  if (filter != nullptr && filter->Node != nullptr) WriteInteger(filter->Node->FindOrAddKey(u"state"), on ? 1 : 0);
}

// Relinks the same filters in place, so the old head becomes the tail and the caller must go on
// with the returned pointer.
TObjectFilter* ReverseChain(TObjectFilter* chain) {
  TObjectFilter* head = nullptr;
  while (chain) {
    TObjectFilter* next = chain->Next;
    chain->Next = head;
    head = chain;
    chain = next;
  }
  return head;
}

TObjectFilter* TakeFirst(TObjectFilter*& chain) {
  TObjectFilter* first = chain;
  if (first) {
    chain = first->Next;
    // Without this cut, freeing the taken filter would also free the rest, since Dispose frees
    // whatever hangs on Next.
    first->Next = nullptr;
  }
  return first;
}

void FreeFilter(TObjectFilter*& filter) { FreeAndNil(filter); }

const std::vector<std::u16string>& ColorizationPresets() {
  // Each entry is a name and a colour separated by ";", the colour in hex or as decimal
  // components. The last entry has no colour.
  static const std::vector<std::u16string> presets = {u"GrayScale;#808080", u"Sepia;155,130,99", u"Cyan;#6B7E92",
                                                      u"Custom"};
  return presets;
}

// --- per-channel filters --------------------------------------------------------------------------

void TLinearGenerator::Apply(TDirectBitmap* image, int32_t width, int32_t rows) {
  if (!CheckImage(image, width, rows)) return;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* p = image->RowBytes(y);
    for (int32_t x = 0; x < width; ++x, p += 4) {
      for (int c = 0; c < 3; ++c) {
        // Single precision, as the gains and offsets are kept.
        const float v = static_cast<float>(p[c]) * Gain[c] + Offset[c];
        // The bounds are tested before the cast because converting a float outside the integer
        // range is undefined. The cast drops the fraction, so 254.9 gives 254.
        p[c] = static_cast<uint8_t>(ClampByte(v >= 256.0f ? 255 : v <= -1.0f ? 0 : static_cast<int32_t>(v)));
      }
      p[3] = 255;
    }
  }
  CopyFirstRow(image, width, rows);
}

bool TInvertColor::Prepare() {
  for (int c = 0; c < 3; ++c) {
    // Gives 255 - v: 0 becomes 255 and 200 becomes 55.
    Gain[c] = -1;
    Offset[c] = 255;
  }
  return true;
}

bool TBrightContrastGenerator::Prepare() {
  const int32_t b = ReadClampedInt(Node, u"Bright", 0, -100, 100);
  const int32_t c = ReadClampedInt(Node, u"Contrast", 0, -100, 100);
  // Maps contrast -100..100 to an angle from a right angle down to 0, with the gain as its
  // cotangent. Contrast 0 gives 45 degrees and gain 1, contrast 50 gives about 2.41, and contrast
  // 100 would divide by zero, so it takes the 10000 limit.
  const double angle = (100 - c) * M_PI * 0.0025;
  const double k = std::fabs(angle) <= 0.001 ? 10000 : std::min(10000.0, std::max(0.0, 1 / std::tan(angle)));
  // Works out to (1 - k) * 127.5 + k * b, so without brightness the middle value 127.5 stays put
  // at any contrast. Brightness is scaled by the gain: at contrast 0, Bright 20 simply adds 20.
  const double offset = ((1 - k) * 0.5 + k * b / 255) * 255;
  for (int i = 0; i < 3; ++i) {
    Gain[i] = static_cast<float>(k);
    Offset[i] = static_cast<float>(offset);
  }
  return true;
}

int32_t TBrightContrastGenerator::ParamCount() { return 2; }
void TBrightContrastGenerator::GetParamInfo(TFilterParamInfoArray& info) { ParamInfoOf(kBrightContrastParams, info); }

bool TLevelsGenerator::Prepare() {
  Min = ReadClampedInt(Node, u"Min", 0, 0, 255);
  Med = ReadClampedInt(Node, u"Med", 0, -100, 100);
  Max = ReadClampedInt(Node, u"Max", 255, 0, 255);
  return true;
}

void TLevelsGenerator::Apply(TDirectBitmap* image, int32_t width, int32_t rows) {
  if (!CheckImage(image, width, rows)) return;
  // With Min equal to Max the scale of 1 makes a hard threshold: for 100 and 100, value 100 gives
  // 0 and 101 gives 255.
  const double scale = Max == Min ? 1.0 : 1.0 / (Max - Min);
  // Med 0 gives exponent 1, 50 gives 1/3 (lighter) and -50 gives 3 (darker). Med -100 is handled
  // apart because its divisor is 0.
  const double gamma = std::clamp(Med == -100 ? 10.0 : (100.0 - Med) / (Med + 100.0), 0.1, 10.0);
  uint8_t table[256];
  for (int32_t v = 0; v < 256; ++v) {
    // With Max below Min the scale is negative: the base is held to 0..1 so that no NaN arises.
    const double base = std::clamp(std::max(v - Min, 0) * scale, 0.0, 1.0);
    // For Min 50, Max 200 and Med 0, the value 125 has base 0.5 and becomes 127. The table keeps
    // pow out of the pixel loop.
    table[v] = static_cast<uint8_t>(ClampByte(static_cast<int32_t>(std::trunc(std::pow(base, gamma) * 255))));
  }
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* p = image->RowBytes(y);
    for (int32_t x = 0; x < width; ++x, p += 4) {
      p[0] = table[p[0]];
      p[1] = table[p[1]];
      p[2] = table[p[2]];
      p[3] = 255;
    }
  }
  CopyFirstRow(image, width, rows);
}

int32_t TLevelsGenerator::ParamCount() { return 3; }
void TLevelsGenerator::GetParamInfo(TFilterParamInfoArray& info) { ParamInfoOf(kLevelsParams, info); }

// --- colour-mixing filters ------------------------------------------------------------------------

bool TColorizationGenerator::Prepare() {
  Color = TextToColorB(GetRawValue(FindKey(Node, u"Color")));
  Amount = ReadClampedInt(Node, u"Amount", 100, 0, 100);
  return true;
}

int32_t TColorizationGenerator::Level() { return kFilterLevelMixing; }
int32_t TColorizationGenerator::ParamCount() { return 2; }
void TColorizationGenerator::GetParamInfo(TFilterParamInfoArray& info) { ParamInfoOf(kColorizationParams, info); }

// The three Target variants take the channel value, the colour's channel and the luma. This one
// ignores the channel, so a colour of 128 in all three channels gives plain grey. Results can pass
// 255; Apply limits them.
int32_t TColorizationGenerator::Target(int32_t, int32_t c, int32_t y) { return (y * c) / 128; }
// Can only darken: 128 halves the value, and even 255 on 255 gives 254.
int32_t TColorMultiply::Target(int32_t v, int32_t c, int32_t) { return (c * v) >> 8; }
// Here 128 leaves the value as it is and larger components brighten it.
int32_t TDoubleColorMultiply::Target(int32_t v, int32_t c, int32_t) { return std::min(255, (c * v) >> 7); }

void TColorizationGenerator::Apply(TDirectBitmap* image, int32_t width, int32_t rows) {
  if (!CheckImage(image, width, rows)) return;
  // The amount as a fraction of 256: 50 gives 128, and 100 gives 256, which replaces the value
  // fully.
  const int32_t a = RoundHalfEven(Amount * 0.01 * 256);
  const int32_t c[3] = {BlueOf(Color), GreenOf(Color), RedOf(Color)};
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* p = image->RowBytes(y);
    for (int32_t x = 0; x < width; ++x, p += 4) {
      // Taken before the channels are overwritten, since all three use the luma of the original
      // pixel.
      const int32_t luma = (p[2] * kLumaRed + p[1] * kLumaGreen + p[0] * kLumaBlue) >> 16;
      for (int i = 0; i < 3; ++i) {
        const int32_t v = p[i];
        const int32_t t = Target(v, c[i], luma);
        // The limit comes after the blend. With v 100, t 300 and half amount the result is 200;
        // limiting t to 255 first would give 177.
        p[i] = static_cast<uint8_t>(ClampByte(std::min(255, v + ((t - v) * a) / 256)));
      }
      p[3] = 255;
    }
  }
}

void TColorizationGenerator::GetCaption(std::u16string& text) {
  text = Caption;
  const std::u16string preset = GetValue(FindKey(Node, u"Preset"));
  if (preset.empty()) return;
  std::u16string local;
  GetLocalText(u"ColorCorrect", preset, preset, local);
  text += u": " + local;
}

int32_t TColorizationGenerator::SetParamText(int32_t index, const std::u16string& text) {
  const int32_t changed = TObjectFilter::SetParamText(index, text);
  // A hand-edited colour or amount no longer matches the named preset, so the name is dropped and
  // disappears from GetCaption.
  if (changed > 0) RemoveNodeKey(Node, u"Preset");
  return changed;
}

// --- HSL ------------------------------------------------------------------------------------------

void RGBToHSL255(int32_t r, int32_t g, int32_t b, int32_t& h, int32_t& s, int32_t& l) {
  const int32_t mx = std::max({r, g, b});
  const int32_t mn = std::min({r, g, b});
  const double light = (mx + mn) / 2.0;
  l = RoundHalfEven(light);
  // Greys have no hue, and leaving here keeps the divisions below from meeting a zero difference
  // or, for black, a zero sum.
  if (mx == mn) {
    h = 0;
    s = 0;
    return;
  }
  const double d = mx - mn;
  const double sat = light >= 128 ? d * 255 / (511 - mx - mn) : d * 255 / (mx + mn);
  double hue;
  if (r == mx) {
    hue = (g - b) / d;
  } else if (g == mx) {
    hue = (b - r) / d + 2;
  } else {
    hue = (r - g) / d + 4;
  }
  // A sixth of the 255-step circle: pure green gives 2 * 42.5 = 85 and pure blue 170. Hues just
  // below red come out negative and are moved up by 255.
  hue *= 42.5;
  if (hue < 0) hue += 255;
  if (hue > 255) hue -= 255;
  s = RoundHalfEven(sat);
  h = RoundHalfEven(hue);
}

namespace {
// One channel's height, 0..1, at hue position x: a rise, a plateau at m2, a fall, then the floor
// m1. A single wrap is enough because callers shift x by at most 85.
double HueChannel(double m1, double m2, double x) {
  if (x > 255) x -= 255;
  if (x < 0) x += 255;
  if (x < 42.5) return m1 + (m2 - m1) * x * 6 / 255;
  if (x < 127.5) return m2;
  if (x < 170) return m1 + (m2 - m1) * (170 - x) * 6 / 255;
  return m1;
}
}  // namespace

void HSL255ToRGB(int32_t h, int32_t s, int32_t l, int32_t& r, int32_t& g, int32_t& b) {
  if (s == 0) {
    r = g = b = ClampByte(l);
    return;
  }
  // The round trip is not exact: pure red becomes h 0, s 255, l 128 and returns as 255, 1, 1.
  const double m2 = l >= 128 ? (s + l - s * l / 255.0) / 255 : l * (s + 255) / 65025.0;
  const double m1 = l * 2 / 255.0 - m2;
  r = ClampByte(RoundHalfEven(HueChannel(m1, m2, h + 85) * 255));
  g = ClampByte(RoundHalfEven(HueChannel(m1, m2, h) * 255));
  b = ClampByte(RoundHalfEven(HueChannel(m1, m2, h - 85) * 255));
}

namespace {
void ShiftPixelHSL(uint8_t* p, int32_t dh, int32_t ds, int32_t dl) {
  int32_t h, s, l;
  RGBToHSL255(p[2], p[1], p[0], h, s, l);
  // Hue goes round, so 250 + 20 gives 14, while saturation and lightness stop at their ends. The
  // alpha byte is left to the caller.
  h += dh;
  while (h < 0) h += 256;
  while (h > 255) h -= 256;
  s = ClampByte(s + ds);
  l = ClampByte(l + dl);
  int32_t r, g, b;
  HSL255ToRGB(h, s, l, r, g, b);
  p[0] = static_cast<uint8_t>(b);
  p[1] = static_cast<uint8_t>(g);
  p[2] = static_cast<uint8_t>(r);
}
}  // namespace

bool THSLGenerator::Prepare() {
  // Degrees become 256 steps per turn, so 90 gives 64. The percentages below scale to 256, enough
  // to push any value to its limit.
  HueShift = RoundHalfEven(ReadClampedInt(Node, u"Hue", 0, -180, 180) / 360.0 * 256);
  SaturationShift = RoundHalfEven(ReadClampedInt(Node, u"Saturation", 0, -100, 100) * 2.56);
  LightnessShift = RoundHalfEven(ReadClampedInt(Node, u"Lightness", 0, -100, 100) * 2.56);
  return true;
}

void THSLGenerator::Apply(TDirectBitmap* image, int32_t width, int32_t rows) {
  if (!CheckImage(image, width, rows)) return;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* p = image->RowBytes(y);
    for (int32_t x = 0; x < width; ++x, p += 4) {
      ShiftPixelHSL(p, HueShift, SaturationShift, LightnessShift);
      p[3] = 255;
    }
  }
}

int32_t THSLGenerator::Level() { return kFilterLevelMixing; }
int32_t THSLGenerator::ParamCount() { return 3; }
void THSLGenerator::GetParamInfo(TFilterParamInfoArray& info) { ParamInfoOf(kHSLParams, info); }

void AdjustBitmapHSL(TBitmap* bitmap, const TRect& rect, void* progressData, int32_t hue, int32_t saturation,
                     int32_t lightness) {
  // Leaving here also spares the pixels the rounding of a pointless HSL round trip.
  if (hue == 0 && saturation == 0 && lightness == 0) return;
  // Bitmaps of another format or class are left unchanged without an error; the cast below depends
  // on this check.
  if (bitmap == nullptr || bitmap->PixelFormat() != FormatA8R8G8B8 || !bitmap->IsClass(TDirectBitmap::Class())) return;
  auto* direct = static_cast<TDirectBitmap*>(bitmap);
  // Same units as THSLGenerator, but unclamped and cut towards zero, so a hue of 1 degree does
  // nothing and a saturation of 1 gives 2 where Prepare rounds to 3.
  const int32_t dh = hue * 256 / 360;
  const int32_t ds = saturation * 256 / 100;
  const int32_t dl = lightness * 256 / 100;
  const int32_t left = std::max(rect.Left, 0);
  const int32_t right = std::min(rect.Right, bitmap->Width());
  const int32_t top = std::max(rect.Top, 0);
  const int32_t bottom = std::min(rect.Bottom, bitmap->Height());
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* p = direct->RowBytes(y) + static_cast<size_t>(left) * 4;
    for (int32_t x = left; x < right; ++x, p += 4) ShiftPixelHSL(p, dh, ds, dl);
    // A false answer stops the work at once, with the rows done so far already changed.
    if (!CallLoadCallBack(progressData, 1.0f)) return;
  }
}

}  // namespace slm
