/*
 * Finds, measures, shapes and draws fonts with fontconfig, FreeType, HarfBuzz and FriBidi.
 * TPlatformFont::Open matches a request to a file, opens it in FreeType for outlines and metrics
 * and again in HarfBuzz for advances and shaping, and shares the result through a process-wide
 * cache. Place splits text into runs by bidirectional level, shapes them and derives carets;
 * RenderText measures the ink of that placement and has RenderGlyphs draw it into a coverage
 * bitmap. FreeType's face is used under the font's own lock once the font is shared, while shaping
 * needs none.
 */
#include "platform/text/PlatformText.h"

#include <atomic>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_BITMAP_H
#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace slm::platform {

namespace {

// --- UTF helpers --------------------------------------------------------------------------------

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A pair makes one code point and a surrogate without its partner becomes U+FFFD. D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, written as F0 9F 98 80.
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Reads up to the terminating zero; null gives an empty string. Malformed input never stops the
// conversion: it leaves U+FFFD and reading goes on.
std::u16string FromUtf8(const char* s) {
  std::u16string out;
  if (!s) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    char32_t c = *p;
    int extra = 0;
    if (c < 0x80) {
    } else if ((c & 0xE0) == 0xC0) {
      c &= 0x1F, extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      c &= 0x0F, extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      c &= 0x07, extra = 3;
    } else {
      c = 0xFFFD;
    }
    ++p;
    for (int k = 0; k < extra; ++k) {
      // The offending byte is not consumed, so it starts the next character. A sequence cut off by
      // the end of the string meets the zero here and the outer loop then ends, without reading
      // past it.
      if ((*p & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (*p & 0x3F);
      ++p;
    }
    // Above U+FFFF a pair is written: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00. Values
    // beyond U+10FFFF become U+FFFD below.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
    }
  }
  return out;
}

// Code point at unit i (a surrogate pair counts at both of its units).
char32_t CodePointAt(std::u16string_view s, size_t i) {
  char32_t c = s[i];
  // A forward loop must skip one more unit when the result is 0x10000 or above, or it meets the
  // same character again at its low half. A lone surrogate is returned as it is.
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
    return 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  if (c >= 0xDC00 && c < 0xE000 && i > 0 && s[i - 1] >= 0xD800 && s[i - 1] < 0xDC00)
    return 0x10000 + ((s[i - 1] - 0xD800) << 10) + (c - 0xDC00);
  return c;
}

// Changes only A to Z; the bytes of multi-byte UTF-8 characters are all above that range and stay
// whole, so accented capitals are not folded.
std::string FoldAscii(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// --- process-wide state -------------------------------------------------------------------------

struct TCacheKey {
  std::string Family;  // folded
  // Sizes that round to the same 64th of a pixel share one font: 12 pixels is 768.
  int64_t Size64;      // 26.6
  // Underline and strike-out belong to the key too, since RenderGlyphs takes them from the font's
  // request.
  uint8_t Style;
  bool operator<(const TCacheKey& o) const {
    return std::tie(Family, Size64, Style) < std::tie(o.Family, o.Size64, o.Style);
  }
};

struct TCacheEntry {
  std::shared_ptr<TPlatformFont> Font;
  // The value of the globals' Clock at the last use; the smallest stamp is the first to be
  // evicted.
  uint64_t Stamp = 0;
};

// Limits what the cache holds, not how many fonts exist: an evicted font lives on with its
// holders.
constexpr size_t kFontCacheLimit = 128;

// Never destroyed: faces handed out may outlive static destruction.
struct TGlobals {
  std::mutex FtLock;  // FT_New_Face / FT_Done_Face on the shared library
  FT_Library Library = nullptr;
  std::mutex FcLock;
  bool FcReady = false;
  // Guards Cache and Clock. Evicting a font may destroy it, which takes FtLock while this lock is
  // held; so this lock must never be requested by a thread that holds FtLock.
  std::mutex CacheLock;
  std::map<TCacheKey, TCacheEntry> Cache;
  uint64_t Clock = 0;
};

TGlobals& Globals() {
  static TGlobals* g = [] {
    auto* p = new TGlobals;
    // Without FreeType the library stays null; matching and listing still work, but Open returns
    // null.
    if (FT_Init_FreeType(&p->Library) != 0) p->Library = nullptr;
    return p;
  }();
  return *g;
}

// Caller holds FcLock.
bool FcEnsure(TGlobals& g) {
  if (!g.FcReady) {
    // A failed start is tried again at the next call.
    g.FcReady = FcInit() == FcTrue;
    // Releases the configuration at exit (no fontconfig object is kept past a call).
    static bool registered = false;
    // The assignment inside the condition makes sure that the exit handler is registered once,
    // even if fontconfig were started again.
    if (g.FcReady && !registered && (registered = true))
      std::atexit([] {
        TGlobals& gl = Globals();
        std::lock_guard<std::mutex> lock(gl.FcLock);
        if (gl.FcReady) FcFini();
        gl.FcReady = false;
      });
  }
  return g.FcReady;
}

// --- outline helpers ----------------------------------------------------------------------------

struct TDecomposeState {
  std::vector<TPlatformPathPoint>* Path;
};

// FreeType's coordinates are 64ths of a pixel with y upwards; the path has pixels with y
// downwards. A y of 128 becomes -2.
void AddPoint(TDecomposeState* s, const FT_Vector* v, int32_t cmd) {
  s->Path->push_back({static_cast<float>(v->x / 64.0), static_cast<float>(-v->y / 64.0), cmd});
}

// Returning 0 from these callbacks lets FreeType go on; any other value would abort the
// decomposition.
int MoveTo(const FT_Vector* to, void* user) {
  AddPoint(static_cast<TDecomposeState*>(user), to, kPlatformPathMove);
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  AddPoint(static_cast<TDecomposeState*>(user), to, kPlatformPathLine);
  return 0;
}
// Each curve adds its control points and then its end point, all under the same command, so a
// reader must take quadratic points in twos and cubic points in threes.
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* s = static_cast<TDecomposeState*>(user);
  AddPoint(s, c, kPlatformPathQuadratic);
  AddPoint(s, to, kPlatformPathQuadratic);
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<TDecomposeState*>(user);
  AddPoint(s, c1, kPlatformPathCubic);
  AddPoint(s, c2, kPlatformPathCubic);
  AddPoint(s, to, kPlatformPathCubic);
  return 0;
}

struct TSpanTarget {
  const TPlatformCoverageTarget* Target;
};

// FreeType counts rows from the bottom, the target from the top: with a height of 20, y 0 is row
// 19. The larger coverage wins, so overlapping glyphs neither erase each other nor add up past
// 255.
void GraySpans(int y, int count, const FT_Span* spans, void* user) {
  const TPlatformCoverageTarget& t = *static_cast<TSpanTarget*>(user)->Target;
  const int row = t.Height - 1 - y;
  if (row < 0 || row >= t.Height) return;
  uint8_t* line = t.Bits + row * t.Stride;
  for (int k = 0; k < count; ++k) {
    const int x0 = std::max(0, static_cast<int>(spans[k].x));
    const int x1 = std::min(t.Width, static_cast<int>(spans[k].x) + static_cast<int>(spans[k].len));
    for (int x = x0; x < x1; ++x) line[x] = std::max(line[x], spans[k].coverage);
  }
}

void FillRect(const TPlatformCoverageTarget& t, int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, t.Width);
  bottom = std::min(bottom, t.Height);
  // The width is held at zero or more, because a negative one would turn into a huge size_t: a
  // rectangle wholly right of the target has left above right after clamping.
  for (int y = top; y < bottom; ++y) std::memset(t.Bits + y * t.Stride + left, 255, static_cast<size_t>(std::max(0, right - left)));
}

// Divides nothing: it rounds to the nearest integer, halves away from zero, so 2.5 gives 3 and
// -2.5 gives -3.
int RoundDiv(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// --- free functions -----------------------------------------------------------------------------

namespace {
// A value on its own that orders no other memory, so relaxed access is enough.
std::atomic<int> gScreenDpi{96};
}  // namespace

int PlatformScreenDpi() { return gScreenDpi.load(std::memory_order_relaxed); }

// Zero or a negative value restores 96.
void SetPlatformScreenDpi(int dpi) { gScreenDpi.store(dpi > 0 ? dpi : 96, std::memory_order_relaxed); }

// A point is a 72nd of an inch: 12 points at 96 dpi are 16 pixels. The result is not rounded.
double PlatformPointsToPixels(double points, int dpi) { return points * dpi / 72.0; }

// Fontconfig nearly always offers some font, so a result does not mean that the family exists:
// Substitute tells. File stays empty when there is no match or fontconfig did not start, and Open
// checks that. The lock is held throughout, as the strings read belong to the matched pattern
// until it is destroyed.
TPlatformFontMatch PlatformMatchFont(std::u16string_view family, uint8_t style) {
  TPlatformFontMatch result;
  TGlobals& g = Globals();
  std::lock_guard<std::mutex> lock(g.FcLock);
  if (!FcEnsure(g)) return result;
  const std::string name = ToUtf8(family);
  FcPattern* pat = FcPatternCreate();
  if (!name.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, (style & kPlatformStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, (style & kPlatformStyleItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Both substitutions must come before the match: the first applies the configuration's rules and
  // aliases, the second fills in what the pattern leaves open.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!m) return result;
  FcChar8* s = nullptr;
  if (FcPatternGetString(m, FC_FILE, 0, &s) == FcResultMatch) result.File = reinterpret_cast<const char*>(s);
  int v = 0;
  // Fontconfig puts a variable font's named instance in the upper 16 bits; only the face's number
  // in the file is kept, so 0x20001 gives 1.
  if (FcPatternGetInteger(m, FC_INDEX, 0, &v) == FcResultMatch) result.FaceIndex = v & 0xFFFF;
  result.Substitute = true;
  // A face can carry several family names. The first is the default answer; a name equal to the
  // requested one, apart from case, replaces it and clears Substitute. An empty request never
  // clears it.
  for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &s) == FcResultMatch; ++i) {
    if (i == 0) result.Family = FromUtf8(reinterpret_cast<const char*>(s));
    if (!name.empty() && FcStrCmpIgnoreCase(s, reinterpret_cast<const FcChar8*>(name.c_str())) == 0) {
      result.Family = FromUtf8(reinterpret_cast<const char*>(s));
      result.Substitute = false;
      break;
    }
  }
  FcBool b = FcTrue;
  if (FcPatternGetBool(m, FC_OUTLINE, 0, &b) == FcResultMatch) result.Outline = b == FcTrue;
  if (FcPatternGetInteger(m, FC_SPACING, 0, &v) == FcResultMatch) result.FixedPitch = v >= FC_MONO;
  // fontconfig's synthetic rules mark a face they would embolden or slant as bold or oblique: the
  // face itself is neither.
  if (FcPatternGetInteger(m, FC_WEIGHT, 0, &v) == FcResultMatch) result.Bold = v >= FC_WEIGHT_DEMIBOLD;
  // Has to follow the reading of the weight, which it overrides; the matrix below does the same
  // for the slant.
  if (FcPatternGetBool(m, FC_EMBOLDEN, 0, &b) == FcResultMatch && b) result.Bold = false;
  if (FcPatternGetInteger(m, FC_SLANT, 0, &v) == FcResultMatch) result.Italic = v > FC_SLANT_ROMAN;
  FcMatrix* mx = nullptr;
  if (FcPatternGetMatrix(m, FC_MATRIX, 0, &mx) == FcResultMatch && mx && mx->xy != 0) result.Italic = false;
  FcPatternDestroy(m);
  return result;
}

// Merges the fonts by their first family name, ignoring ASCII case, and returns the families in
// the order of the folded names. One outline font makes a family an outline family, but a single
// proportional font keeps it from being monospaced.
std::vector<TPlatformFamilyInfo> PlatformFontFamilies() {
  struct TAgg {
    std::string Name;
    bool Outline = false;
    bool AllMono = true;
  };
  std::map<std::string, TAgg> byFolded;
  {
    TGlobals& g = Globals();
    std::lock_guard<std::mutex> lock(g.FcLock);
    if (!FcEnsure(g)) return {};
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_OUTLINE, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    for (int i = 0; set && i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcChar8* s = nullptr;
      if (FcPatternGetString(p, FC_FAMILY, 0, &s) != FcResultMatch || !s || !*s || *s == '@') continue;
      std::string name = reinterpret_cast<const char*>(s);
      TAgg& a = byFolded[FoldAscii(name)];
      // The first spelling met is the one shown.
      if (a.Name.empty()) a.Name = name;
      FcBool b = FcFalse;
      if (FcPatternGetBool(p, FC_OUTLINE, 0, &b) == FcResultMatch && b) a.Outline = true;
      int spacing = 0;
      // A font that states no spacing counts as proportional.
      if (FcPatternGetInteger(p, FC_SPACING, 0, &spacing) != FcResultMatch || spacing < FC_MONO) a.AllMono = false;
    }
    if (set) FcFontSetDestroy(set);
  }
  std::vector<TPlatformFamilyInfo> out;
  out.reserve(byFolded.size());
  for (auto& [key, a] : byFolded) out.push_back({FromUtf8(a.Name.c_str()), a.Outline, a.AllMono});
  return out;
}

TPlatformGuiFont PlatformSystemGuiFont() {
  TPlatformGuiFont f;
  TPlatformFontMatch m = PlatformMatchFont(u"sans-serif", 0);
  // The fixed name serves when nothing matched, so the name is never empty.
  f.Name = m.Family.empty() ? u"DejaVu Sans" : m.Family;
  return f;
}

// --- faces --------------------------------------------------------------------------------------

struct TPlatformFont::TImpl {
  TPlatformFontRequest Request;
  TPlatformFontMatch Match;
  mutable std::mutex Lock;  // guards Face and its glyph slot
  FT_Face Face = nullptr;
  hb_font_t* Hb = nullptr;  // immutable: shaping needs no lock
  bool Scalable = true;
  bool SynBold = false;
  bool SynItalic = false;
  // The size in effect in pixels per em; for a bitmap font that of the chosen strike, which may
  // differ from the request.
  double Ppem = 16;
  TPlatformTextMetrics Tm;
  bool HasOtm = false;
  TPlatformOutlineMetrics Otm;

  // Also runs for a font that Open gave up halfway, hence the tests for null.
  ~TImpl() {
    if (Hb) hb_font_destroy(Hb);
    if (Face) {
      TGlobals& g = Globals();
      std::lock_guard<std::mutex> lock(g.FtLock);
      FT_Done_Face(Face);
    }
  }

  // Simulated bold makes every advancing glyph one pixel wider.
  int BoldExtra() const { return SynBold ? 1 : 0; }

  // Loads the glyph's outline into the slot with the simulated styles applied (lock held).
  bool LoadOutline(uint16_t glyph, FT_Int32 flags) const {
    // The outline stays valid only until the next load into the same slot, so the caller must keep
    // the lock until it is done with it.
    if (glyph >= Face->num_glyphs) return false;
    if (FT_Load_Glyph(Face, glyph, flags | FT_LOAD_NO_BITMAP) != 0) return false;
    if (Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Outline* o = &Face->glyph->outline;
    if (SynItalic) {
      // Adds about 0.21 of the height to x: a point 10 pixels above the baseline moves about 2.1
      // pixels right, one on the baseline stays.
      FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
      FT_Outline_Transform(o, &shear);
    }
    if (SynBold && o->n_points > 0) {
      // A 24th of the em in 64ths of a pixel, but at least a quarter of a pixel: at 16 pixels per
      // em it is 42, about two thirds of a pixel.
      const FT_Pos ystr = std::max<FT_Pos>(16, static_cast<FT_Pos>(Ppem * 64 / 24));
      FT_Outline_EmboldenXY(o, 64, ystr);  // keeps the left and bottom edges, one pixel wider
    }
    return true;
  }

  // HarfBuzz's scale is 64 units per pixel, so 538 is 8.4 pixels and rounds to 8, or 9 with
  // simulated bold. A zero advance, as of a combining mark, stays zero so that the mark remains on
  // its base.
  int AdvanceOf(uint16_t glyph) const {
    const hb_position_t a = hb_font_get_glyph_h_advance(Hb, glyph);
    return RoundDiv(a / 64.0) + (a != 0 ? BoldExtra() : 0);
  }

  // Needs Face at its final size and Hb already built, since the average width may come from
  // AdvanceOf. It takes no lock because the font is not shared yet.
  void ComputeMetrics() {
    TPlatformTextMetrics& tm = Tm;
    const double emPx = Ppem;
    if (Scalable) {
      // Design units to pixels: at 16 pixels and 2048 units per em, 1854 units are 14.48 and round
      // to 14.
      const double scale = emPx / Face->units_per_EM;
      auto px = [&](double units) { return RoundDiv(units * scale); };
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(Face, FT_SFNT_OS2));
      const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(Face, FT_SFNT_HHEA));
      const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(Face, FT_SFNT_POST));
      double asc = Face->ascender, desc = -Face->descender;
      // FreeType gives a missing OS/2 table the version 0xFFFF. The Windows ascent and descent are
      // preferred; when both are zero the face's general ones stay.
      if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        asc = os2->usWinAscent;
        desc = os2->usWinDescent;
      }
      tm.Ascent = px(asc);
      tm.Descent = px(desc);
      if (hhea) {
        // The line gap less what the Windows cell already adds to the hhea height: a gap of 200, a
        // cell of 2400 and an hhea height of 2300 leave 100 units. A negative rest counts as none.
        const double gap = hhea->Line_Gap - ((asc + desc) - (hhea->Ascender - hhea->Descender));
        tm.ExternalLeading = std::max(0, px(gap));
      }
      tm.MaxCharWidth = px(Face->max_advance_width) + BoldExtra();
      // Zero marks the width as unknown; it is worked out further down.
      tm.AveCharWidth = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? px(os2->xAvgCharWidth) : 0;
      tm.Weight = os2 && os2->version != 0xFFFF && os2->usWeightClass ? os2->usWeightClass : 400;
      if (os2 && os2->version != 0xFFFF) {
        tm.FirstChar = static_cast<char16_t>(os2->usFirstCharIndex);
        tm.LastChar = static_cast<char16_t>(os2->usLastCharIndex);
        if (os2->version >= 2 && os2->usDefaultChar) tm.DefaultChar = static_cast<char16_t>(os2->usDefaultChar);
        else tm.DefaultChar = 0x1F;
        if (os2->version >= 2 && os2->usBreakChar) tm.BreakChar = static_cast<char16_t>(os2->usBreakChar);
      }
      tm.PitchAndFamily = kTmpfVector | kTmpfTrueType;
      HasOtm = true;
      Otm.EmSquare = Face->units_per_EM;
      if (os2 && os2->version != 0xFFFF) {
        Otm.Ascent = px(os2->sTypoAscender);
        Otm.Descent = px(-os2->sTypoDescender);
        Otm.LineGap = px(os2->sTypoLineGap);
        Otm.StrikeoutPosition = px(os2->yStrikeoutPosition);
        Otm.StrikeoutSize = std::max(1, px(os2->yStrikeoutSize));
      } else {
        Otm.Ascent = tm.Ascent;
        Otm.Descent = tm.Descent;
        // Without the table the line is placed from the cell: ascent 14 and descent 4 put it 5
        // pixels above the baseline, one pixel thick.
        Otm.StrikeoutPosition = (tm.Ascent - tm.Descent) / 2;
        Otm.StrikeoutSize = std::max(1, tm.Descent / 4);
      }
      if (post) {
        Otm.UnderscorePosition = px(post->underlinePosition);
        Otm.UnderscoreSize = std::max(1, px(post->underlineThickness));
      } else {
        // Positions count upwards from the baseline, so a line below it is negative: descent 4
        // gives -2.
        Otm.UnderscorePosition = -tm.Descent / 2;
        Otm.UnderscoreSize = std::max(1, tm.Descent / 4);
      }
    } else {
      const FT_Size_Metrics& sm = Face->size->metrics;
      // Adding 63 rounds up to whole pixels: 800, or 12.5 pixels, becomes 13. The descender is
      // negative and is turned round first.
      tm.Ascent = static_cast<int>((sm.ascender + 63) / 64);
      tm.Descent = static_cast<int>((-sm.descender + 63) / 64);
      tm.MaxCharWidth = static_cast<int>((sm.max_advance + 63) / 64);
      tm.PitchAndFamily = 0;
      Otm = {};
    }
    tm.Height = tm.Ascent + tm.Descent;
    // What the cell has beyond the em: a height of 18 at 16 pixels per em leaves 2.
    tm.InternalLeading = std::max(0, tm.Height - RoundDiv(emPx));
    if (SynBold) tm.Weight = 700;
    // As in Windows' text metrics, this bit is set for a face of variable pitch, contrary to what
    // its name suggests.
    if (!FT_IS_FIXED_WIDTH(Face)) tm.PitchAndFamily |= kTmpfFixedPitch;
    if (tm.AveCharWidth == 0) {
      hb_codepoint_t gx = 0;
      // The advance of the letter x stands in for the average, or half the widest glyph when the
      // face has no x.
      tm.AveCharWidth = hb_font_get_nominal_glyph(Hb, 'x', &gx) ? AdvanceOf(static_cast<uint16_t>(gx)) : tm.MaxCharWidth / 2;
    }
    if (tm.LastChar == 0) {  // no OS/2 table: scan the character map
      FT_UInt gi = 0;
      FT_ULong c = FT_Get_First_Char(Face, &gi);
      tm.FirstChar = static_cast<char16_t>(std::min<FT_ULong>(c, 0xFFFF));
      FT_ULong last = c;
      // FreeType returns the characters in ascending order and a glyph index of 0 at the end. The
      // scan stops past U+FFFF, because the metrics hold 16-bit characters.
      while (gi != 0 && c <= 0xFFFF) {
        last = c;
        c = FT_Get_Next_Char(Face, c, &gi);
      }
      tm.LastChar = static_cast<char16_t>(std::min<FT_ULong>(last, 0xFFFF));
      tm.DefaultChar = 0x1F;
    }
    // These three report what was requested, not what the face is.
    tm.Italic = (Request.Style & kPlatformStyleItalic) ? 1 : 0;
    tm.Underlined = (Request.Style & kPlatformStyleUnderline) ? 1 : 0;
    tm.StruckOut = (Request.Style & kPlatformStyleStrikeOut) ? 1 : 0;
  }
};

TPlatformFont::TPlatformFont(std::unique_ptr<TImpl> impl) : Impl(std::move(impl)) {}
// Defined here, where TImpl is complete, as the unique_ptr needs that to delete it.
TPlatformFont::~TPlatformFont() = default;

// Returns null when no file matches or the file cannot be opened or sized. The slow work is done
// outside the cache lock, so two threads may open the same font at once; the one that inserts
// second drops its own and returns the first's.
std::shared_ptr<TPlatformFont> TPlatformFont::Open(const TPlatformFontRequest& requestIn) {
  TPlatformFontRequest request = requestIn;
  if (!(request.PixelSize >= 1.0)) request.PixelSize = 1.0;  // NaN too
  if (request.PixelSize > 4096.0) request.PixelSize = 4096.0;
  request.Style &= 15;
  // Rounds to a 64th of a pixel, and the font is opened at that size: 12.3 gives 787, which is
  // 12.296875 pixels.
  const int64_t size64 = std::llround(request.PixelSize * 64);
  const TCacheKey key{FoldAscii(ToUtf8(request.Family)), size64, request.Style};
  TGlobals& g = Globals();
  {
    std::lock_guard<std::mutex> lock(g.CacheLock);
    auto it = g.Cache.find(key);
    if (it != g.Cache.end()) {
      it->second.Stamp = ++g.Clock;
      return it->second.Font;
    }
  }

  auto impl = std::make_unique<TImpl>();
  impl->Request = request;
  impl->Match = PlatformMatchFont(request.Family, request.Style);
  if (impl->Match.File.empty() || !g.Library) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g.FtLock);
    if (FT_New_Face(g.Library, impl->Match.File.c_str(), impl->Match.FaceIndex, &impl->Face) != 0) {
      // Keeps the destructor from closing a face that was never opened.
      impl->Face = nullptr;
      return nullptr;
    }
  }
  FT_Face face = impl->Face;
  // The character scans in UnicodeRanges and ComputeMetrics walk whichever map is selected here.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  impl->Scalable = FT_IS_SCALABLE(face);
  impl->Ppem = size64 / 64.0;
  if (impl->Scalable) {
    // At 72 dpi a point is a pixel, so the size passes through unchanged.
    if (FT_Set_Char_Size(face, 0, size64, 72, 72) != 0) return nullptr;
  } else {
    if (face->num_fixed_sizes <= 0) return nullptr;
    // A bitmap font has fixed sizes only, and the nearest is taken, the earlier one on a tie. A
    // request of 14 pixels with strikes of 13 and 16 compares 64 with 128 and takes 13.
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i)
      if (std::llabs(face->available_sizes[i].y_ppem - size64) < std::llabs(face->available_sizes[best].y_ppem - size64)) best = i;
    if (FT_Select_Size(face, best) != 0) return nullptr;
    impl->Ppem = face->available_sizes[best].y_ppem / 64.0;
  }
  const bool faceBold = (face->style_flags & FT_STYLE_FLAG_BOLD) || impl->Match.Bold;
  const bool faceItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) || impl->Match.Italic;
  // Styles are simulated only when they were requested, the face lacks them and it has outlines to
  // alter.
  impl->SynBold = (request.Style & kPlatformStyleBold) && !faceBold && impl->Scalable;
  impl->SynItalic = (request.Style & kPlatformStyleItalic) && !faceItalic && impl->Scalable;

  // HarfBuzz reads the file by itself instead of going through the FreeType face, which is what
  // lets shaping run without the lock. The font keeps the face and the face the blob, so the local
  // references are dropped at once.
  hb_blob_t* blob = hb_blob_create_from_file(impl->Match.File.c_str());
  hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(impl->Match.FaceIndex));
  hb_blob_destroy(blob);
  impl->Hb = hb_font_create(hbFace);
  hb_face_destroy(hbFace);
  // With this scale HarfBuzz's positions are 64ths of a pixel, as FreeType's are; the divisions by
  // 64 elsewhere rely on it.
  const int scale = static_cast<int>(std::lround(impl->Ppem * 64));
  hb_font_set_scale(impl->Hb, scale, scale);
  hb_font_set_ppem(impl->Hb, static_cast<unsigned>(std::lround(impl->Ppem)), static_cast<unsigned>(std::lround(impl->Ppem)));
  hb_font_make_immutable(impl->Hb);
  impl->ComputeMetrics();

  auto font = std::make_shared<TPlatformFont>(std::move(impl));
  std::lock_guard<std::mutex> lock(g.CacheLock);
  auto [it, inserted] = g.Cache.emplace(key, TCacheEntry{font, ++g.Clock});
  if (!inserted) return it->second.Font;  // another thread opened it meanwhile
  if (g.Cache.size() > kFontCacheLimit) {
    // A linear search is enough at this size. The new entry has the highest stamp and so is not
    // the one removed.
    auto oldest = g.Cache.begin();
    for (auto i = g.Cache.begin(); i != g.Cache.end(); ++i)
      if (i->second.Stamp < oldest->second.Stamp) oldest = i;
    g.Cache.erase(oldest);
  }
  return font;
}

const TPlatformFontRequest& TPlatformFont::Request() const { return Impl->Request; }
const TPlatformFontMatch& TPlatformFont::Match() const { return Impl->Match; }
const TPlatformTextMetrics& TPlatformFont::TextMetrics() const { return Impl->Tm; }

// For a bitmap font the answer is false and the metrics are reset to their defaults.
bool TPlatformFont::OutlineMetrics(TPlatformOutlineMetrics& metrics) const {
  metrics = Impl->HasOtm ? Impl->Otm : TPlatformOutlineMetrics{};
  return Impl->HasOtm;
}

uint16_t TPlatformFont::GlyphIndex(char32_t ch) const {
  hb_codepoint_t g = 0;
  // 0 is the font's glyph for missing characters; an index too large for 16 bits is treated as
  // missing too.
  if (!hb_font_get_nominal_glyph(Impl->Hb, ch, &g) || g > 0xFFFF) return 0;
  return static_cast<uint16_t>(g);
}

std::vector<TPlatformCharRange> TPlatformFont::UnicodeRanges() const {
  std::vector<TPlatformCharRange> out;
  std::lock_guard<std::mutex> lock(Impl->Lock);
  FT_UInt gi = 0;
  FT_ULong c = FT_Get_First_Char(Impl->Face, &gi);
  while (gi != 0) {
    // Characters that follow each other extend the last range: U+0020 to U+007E become one range
    // with a count of 95.
    if (!out.empty() && out.back().First + out.back().Count == c) ++out.back().Count;
    else out.push_back({static_cast<char32_t>(c), 1});
    c = FT_Get_Next_Char(Impl->Face, c, &gi);
  }
  return out;
}

// A is the space before the ink, B the ink's width and C the rest, so that the three always add up
// to the advance. Ink from 0.6 to 7.3 pixels with an advance of 9 gives A 0, B 8 and C 1. C is
// negative where the ink reaches past the advance. An index outside the face gives the defaults.
TPlatformABC TPlatformFont::GlyphABC(uint16_t glyph) const {
  TPlatformABC abc;
  if (glyph >= Impl->Face->num_glyphs) return abc;
  const int adv = Impl->AdvanceOf(glyph);
  std::lock_guard<std::mutex> lock(Impl->Lock);
  if (Impl->LoadOutline(glyph, FT_LOAD_NO_HINTING) && Impl->Face->glyph->outline.n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_CBox(&Impl->Face->glyph->outline, &box);
    abc.A = static_cast<int>(std::floor(box.xMin / 64.0));
    abc.B = static_cast<int>(std::ceil(box.xMax / 64.0)) - abc.A;
  } else if (!Impl->Scalable && FT_Load_Glyph(Impl->Face, glyph, FT_LOAD_DEFAULT) == 0) {
    abc.A = static_cast<int>(Impl->Face->glyph->metrics.horiBearingX / 64);
    abc.B = static_cast<int>((Impl->Face->glyph->metrics.width + 63) / 64);
  }
  abc.C = adv - abc.A - abc.B;
  return abc;
}

TPlatformABC TPlatformFont::CharABC(char32_t ch) const { return GlyphABC(GlyphIndex(ch)); }

int TPlatformFont::GlyphAdvance(uint16_t glyph) const { return Impl->AdvanceOf(glyph); }

// Adds the advances of single characters without shaping, so kerning and ligatures do not count
// and the result can differ from the width that Place returns.
int TPlatformFont::TextExtent(std::u16string_view text) const {
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = CodePointAt(text, i);
    if (c >= 0x10000) ++i;
    width += Impl->AdvanceOf(GlyphIndex(c));
  }
  return width;
}

// Turns text into glyphs in visual order, left to right, and gives each UTF-16 unit a glyph and a
// caret position. Levels from the caller are used only when there is one per unit; otherwise they
// are computed from the base direction.
TPlatformPlacement TPlatformFont::Place(std::u16string_view text, const TPlatformPlaceOptions& options) const {
  TPlatformPlacement out;
  const size_t n = text.size();
  if (n == 0) return out;
  out.Levels = options.Levels.size() == n ? std::vector<uint8_t>(options.Levels.begin(), options.Levels.end())
                                          : PlatformBidiLevels(text, options.Base);
  // 125 is the deepest embedding the Unicode bidirectional algorithm allows; a caller's larger
  // value is cut to it.
  for (uint8_t& l : out.Levels) l = std::min<uint8_t>(l, 125);

  struct TRun {
    size_t Start, Len;
    uint8_t Level;
  };
  std::vector<TRun> runs;
  for (size_t i = 0; i < n;) {
    size_t e = i;
    while (e < n && out.Levels[e] == out.Levels[i]) ++e;
    runs.push_back({i, e - i, out.Levels[i]});
    i = e;
  }
  // Visual order of the runs: reverse every sequence at or above each odd level, highest first.
  uint8_t maxLevel = 0, minOdd = 255;
  for (const TRun& r : runs) {
    maxLevel = std::max(maxLevel, r.Level);
    if (r.Level & 1) minOdd = std::min(minOdd, r.Level);
  }
  // Runs with levels 1, 2, 1 stay as they are at level 2, where the middle one stands alone, and
  // are all reversed at level 1, so the last comes first. Without an odd level minOdd stays 255
  // and nothing is reversed.
  for (int lv = maxLevel; lv >= minOdd && lv > 0; --lv)
    for (size_t i = 0; i < runs.size();) {
      if (runs[i].Level < lv) {
        ++i;
        continue;
      }
      size_t e = i;
      while (e < runs.size() && runs[e].Level >= lv) ++e;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(e));
      i = e;
    }

  std::vector<int> clusterOfUnit(n, -1);
  hb_buffer_t* buf = hb_buffer_create();
  for (const TRun& r : runs) {
    hb_buffer_clear_contents(buf);
    // The whole text is passed with the run's place in it, so that letters join according to their
    // neighbours outside the run and cluster numbers are indices into the whole text.
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(n),
                        static_cast<unsigned>(r.Start), static_cast<int>(r.Len));
    // Clearing the buffer also forgot the direction and script. The direction is set from the
    // level first; the guess then fills in only what is still open.
    hb_buffer_set_direction(buf, (r.Level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(Impl->Hb, buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    for (unsigned k = 0; k < count; ++k) {
      out.Glyphs.push_back(static_cast<uint16_t>(info[k].codepoint));
      // Must round as AdvanceOf does, so that an unkerned glyph has the same width in both.
      const int adv = RoundDiv(pos[k].x_advance / 64.0) + (pos[k].x_advance != 0 ? Impl->BoldExtra() : 0);
      out.Advances.push_back(adv);
      out.Offsets.push_back({static_cast<float>(pos[k].x_offset / 64.0), static_cast<float>(-pos[k].y_offset / 64.0)});
      out.Clusters.push_back(static_cast<int>(info[k].cluster));
      out.Width += adv;
    }
    // Every unit belongs to the cluster with the largest start not after it, within its run.
    std::vector<int> starts;
    for (unsigned k = 0; k < count; ++k) starts.push_back(static_cast<int>(info[k].cluster));
    // A right-to-left run delivers its clusters in descending order, but the search below needs
    // them ascending.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (size_t u = r.Start; u < r.Start + r.Len; ++u) {
      // With starts 0 and 3, unit 2 belongs to cluster 0 and unit 3 to cluster 3; the three
      // letters of a ligature that starts at 0 all belong to 0.
      auto it = std::upper_bound(starts.begin(), starts.end(), static_cast<int>(u));
      clusterOfUnit[u] = it == starts.begin() ? (starts.empty() ? static_cast<int>(r.Start) : starts.front()) : *(it - 1);
    }
  }
  hb_buffer_destroy(buf);

  // Leftmost glyph and pixel span of every cluster.
  const size_t gcount = out.Glyphs.size();
  // Indexed by the unit at which a cluster starts; other entries stay unused.
  std::vector<int> firstGlyph(n, -1), spanLeft(n, 0), spanRight(n, 0), unitsIn(n, 0);
  int x = 0;
  for (size_t g = 0; g < gcount; ++g) {
    const int c = out.Clusters[g];
    if (firstGlyph[c] < 0) {
      firstGlyph[c] = static_cast<int>(g);
      spanLeft[c] = x;
      spanRight[c] = x;
    }
    spanLeft[c] = std::min(spanLeft[c], x);
    spanRight[c] = std::max(spanRight[c], x + out.Advances[g]);
    x += out.Advances[g];
  }
  // Characters of a cluster (a ligature) share its width evenly; a low surrogate shares the caret
  // of its high half.
  auto isLowHalf = [&](size_t u) {
    return u > 0 && text[u] >= 0xDC00 && text[u] < 0xE000 && text[u - 1] >= 0xD800 && text[u - 1] < 0xDC00;
  };
  std::vector<int> indexInCluster(n, 0);
  for (size_t u = 0; u < n; ++u)
    if (!isLowHalf(u)) indexInCluster[u] = unitsIn[clusterOfUnit[u]]++;
  out.Order.assign(n, 0);
  out.Carets.assign(n, 0);
  for (size_t u = 0; u < n; ++u) {
    const int c = clusterOfUnit[u];
    // A cluster without any glyph points to glyph 0.
    out.Order[u] = std::max(0, firstGlyph[c]);
    if (isLowHalf(u)) {
      out.Carets[u] = out.Carets[u - 1];
      continue;
    }
    const int k = std::max(1, unitsIn[c]);
    const int j = indexInCluster[u];
    const int w = spanRight[c] - spanLeft[c];
    // A three-letter ligature 15 pixels wide at x 10 gets carets at 10, 15 and 20. Read from right
    // to left they are 25, 20 and 15, as a caret stands at the side where its character begins.
    out.Carets[u] = (out.Levels[u] & 1) ? spanRight[c] - w * j / k : spanLeft[c] + w * j / k;
  }
  return out;
}

// Fails for bitmap fonts. A blank glyph such as a space succeeds with an empty path, so an empty
// path alone is no error.
bool TPlatformFont::GlyphOutline(uint16_t glyph, std::vector<TPlatformPathPoint>& path) const {
  path.clear();
  std::lock_guard<std::mutex> lock(Impl->Lock);
  if (!Impl->Scalable || !Impl->LoadOutline(glyph, FT_LOAD_NO_HINTING)) return false;
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  TDecomposeState state{&path};
  if (FT_Outline_Decompose(&Impl->Face->glyph->outline, &funcs, &state) != 0) {
    path.clear();
    return false;
  }
  return true;
}

// Draws glyphs with the top of their cell at y and adds the font's underline and strike-out.
// Missing offsets count as zero and missing advances come from the font. It takes the font's lock
// itself, so a caller must not hold it.
void TPlatformFont::RenderGlyphs(const TPlatformCoverageTarget& target, float x, float y, std::span<const uint16_t> glyphs,
                                 std::span<const int> advances, std::span<const TPlatformGlyphOffset> offsets) const {
  if (!target.Bits || target.Width <= 0 || target.Height <= 0) return;
  TImpl& im = *Impl;
  const double baseline = y + im.Tm.Ascent;
  double pen = x;
  TSpanTarget user{&target};
  {
    std::lock_guard<std::mutex> lock(im.Lock);
    for (size_t i = 0; i < glyphs.size(); ++i) {
      double gx = pen, gy = baseline;
      if (i < offsets.size()) {
        gx += offsets[i].X;
        gy += offsets[i].Y;
      }
      // Moved on before the glyph is loaded, so that a glyph that is blank or fails to load still
      // takes up its width.
      pen += i < advances.size() ? advances[i] : im.AdvanceOf(glyphs[i]);
      if (im.Scalable) {
        if (!im.LoadOutline(glyphs[i], FT_LOAD_NO_HINTING)) continue;
        FT_Outline* o = &im.Face->glyph->outline;
        if (o->n_points == 0) continue;
        // The rasteriser's y runs up from the bottom of the target: with a height of 20 and a
        // baseline at 15 the outline is raised by 5 pixels, and GraySpans turns the rows round
        // again.
        FT_Outline_Translate(o, static_cast<FT_Pos>(std::lround(gx * 64)),
                             static_cast<FT_Pos>(std::lround((target.Height - gy) * 64)));
        FT_Raster_Params params{};
        params.source = o;
        // In direct mode FreeType calls GraySpans instead of filling a bitmap, and the clip box
        // keeps the spans within the target.
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = GraySpans;
        params.user = &user;
        params.clip_box = {0, 0, target.Width, target.Height};
        FT_Outline_Render(Globals().Library, o, &params);
      } else {
        if (glyphs[i] >= im.Face->num_glyphs || FT_Load_Glyph(im.Face, glyphs[i], FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = im.Face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        const int left = static_cast<int>(std::lround(gx)) + slot->bitmap_left;
        const int top = static_cast<int>(std::lround(gy)) - slot->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
          const int ty = top + static_cast<int>(r);
          if (ty < 0 || ty >= target.Height) continue;
          const uint8_t* src = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
          for (unsigned c = 0; c < bm.width; ++c) {
            const int tx = left + static_cast<int>(c);
            if (tx < 0 || tx >= target.Width) continue;
            // One bit per pixel with the leftmost in the highest bit: column 10 is bit 5 of byte
            // 1. Formats other than mono and grey add nothing.
            uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((src[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0)
                        : bm.pixel_mode == FT_PIXEL_MODE_GRAY ? src[c] : 0;
            uint8_t& d = target.Bits[ty * target.Stride + tx];
            d = std::max(d, v);
          }
        }
      }
    }
  }
  // The lines run over the advances, not the ink, so they also cover spaces at either end.
  const int x0 = static_cast<int>(std::lround(x)), x1 = static_cast<int>(std::lround(pen));
  const int base = static_cast<int>(std::lround(baseline));
  TPlatformOutlineMetrics otm;
  OutlineMetrics(otm);
  // Bitmap fonts have no outline metrics; the lines are placed by the same rule that
  // ComputeMetrics uses for missing tables.
  if (!im.HasOtm) {
    otm.UnderscorePosition = -im.Tm.Descent / 2;
    otm.UnderscoreSize = std::max(1, im.Tm.Descent / 4);
    otm.StrikeoutPosition = (im.Tm.Ascent - im.Tm.Descent) / 2;
    otm.StrikeoutSize = std::max(1, im.Tm.Descent / 4);
  }
  if (im.Request.Style & kPlatformStyleUnderline) {
    // The position is negative below the baseline, so subtracting it goes down: baseline 15 and
    // position -2 start the line at row 17.
    const int top = base - otm.UnderscorePosition;
    FillRect(target, x0, top, x1, top + otm.UnderscoreSize);
  }
  if (im.Request.Style & kPlatformStyleStrikeOut) {
    const int top = base - otm.StrikeoutPosition;
    FillRect(target, x0, top, x1, top + otm.StrikeoutSize);
  }
}

// Works in two passes: the first finds the bounds of the ink, the second draws into an image of
// just that size. Left and Top tell where the image lies relative to the text's cell and may be
// negative.
TPlatformCoverageImage TPlatformFont::RenderText(std::u16string_view text, const TPlatformPlaceOptions& options) const {
  TPlatformCoverageImage img;
  const TPlatformPlacement pl = Place(text, options);
  if (pl.Glyphs.empty()) return img;
  TImpl& im = *Impl;
  const int ascent = im.Tm.Ascent;
  // Bounds of the ink in the frame whose origin is the top-left of the cell.
  int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  {
    std::lock_guard<std::mutex> lock(im.Lock);
    double pen = 0;
    for (size_t i = 0; i < pl.Glyphs.size(); ++i) {
      const double gx = pen + pl.Offsets[i].X, gy = ascent + pl.Offsets[i].Y;
      pen += pl.Advances[i];
      FT_BBox box{};
      if (im.Scalable) {
        // Loaded with the same flags as in RenderGlyphs, so that the measured outline is the one
        // drawn.
        if (!im.LoadOutline(pl.Glyphs[i], FT_LOAD_NO_HINTING) || im.Face->glyph->outline.n_points == 0) continue;
        FT_Outline_Get_CBox(&im.Face->glyph->outline, &box);
      } else {
        if (pl.Glyphs[i] >= im.Face->num_glyphs || FT_Load_Glyph(im.Face, pl.Glyphs[i], FT_LOAD_DEFAULT) != 0) continue;
        const FT_Glyph_Metrics& gm = im.Face->glyph->metrics;
        box = {gm.horiBearingX, gm.horiBearingY - gm.height, gm.horiBearingX + gm.width, gm.horiBearingY};
        box.xMin -= 64, box.yMin -= 64, box.xMax += 64, box.yMax += 64;  // rounding of the bitmap position
      }
      if (box.xMax <= box.xMin && box.yMax <= box.yMin) continue;
      left = std::min(left, static_cast<int>(std::floor(gx + box.xMin / 64.0)));
      right = std::max(right, static_cast<int>(std::ceil(gx + box.xMax / 64.0)));
      // The outline's y runs upwards and the image's downwards, so the box's top edge gives the
      // smaller row. Rounding outwards keeps partly covered edge pixels.
      top = std::min(top, static_cast<int>(std::floor(gy - box.yMax / 64.0)));
      bottom = std::max(bottom, static_cast<int>(std::ceil(gy - box.yMin / 64.0)));
    }
  }
  if (im.Request.Style & (kPlatformStyleUnderline | kPlatformStyleStrikeOut)) {
    // The lines span the whole advance width and may lie outside the ink, so the cell and the
    // underline are added to the bounds.
    left = std::min(left, 0);
    right = std::max(right, pl.Width);
    top = std::min(top, 0);
    bottom = std::max(bottom, im.Tm.Height + 1);
    TPlatformOutlineMetrics otm;
    if (OutlineMetrics(otm)) bottom = std::max(bottom, ascent - otm.UnderscorePosition + otm.UnderscoreSize);
  }
  // Text of blanks without lines never changed the starting bounds, so left is still above right
  // and the image stays empty.
  if (left >= right || top >= bottom) return img;
  img.Left = left;
  img.Top = top;
  img.Width = right - left;
  img.Height = bottom - top;
  img.Alpha.assign(static_cast<size_t>(img.Width) * static_cast<size_t>(img.Height), 0);
  TPlatformCoverageTarget t{img.Alpha.data(), img.Width, img.Height, img.Width};
  // Shifts the cell so that the ink's corner lands at 0, 0: ink starting at -1 puts the cell's
  // origin in column 1. The lock of the first pass has been released by now, as RenderGlyphs takes
  // it again and it is not recursive.
  RenderGlyphs(t, static_cast<float>(-left), static_cast<float>(-top), pl.Glyphs, pl.Advances, pl.Offsets);
  return img;
}

// --- bidirectional levels -------------------------------------------------------------------

std::vector<uint8_t> PlatformBidiLevels(std::u16string_view text, TPlatformDirection base, int* paragraphLevel) {
  const size_t n = text.size();
  const uint8_t fallback = base == TPlatformDirection::RightToLeft ? 1 : 0;
  // Set before anything can fail, so the caller gets a defined level on every path.
  if (paragraphLevel != nullptr) *paragraphLevel = fallback;
  if (n == 0) return {};
  // Code points, each with the first of its units; a lone surrogate stands for itself.
  std::vector<FriBidiChar> chars;
  std::vector<size_t> firstUnit;
  chars.reserve(n);
  firstUnit.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = CodePointAt(text, i);
    chars.push_back(c);
    firstUnit.push_back(i);
    if (c >= 0x10000) ++i;
  }
  const auto len = static_cast<FriBidiStrIndex>(chars.size());
  std::vector<FriBidiCharType> types(chars.size());
  std::vector<FriBidiBracketType> brackets(chars.size());
  std::vector<FriBidiLevel> levels(chars.size());
  fribidi_get_bidi_types(chars.data(), len, types.data());
  // Needs the character types filled in just before.
  fribidi_get_bracket_types(chars.data(), len, types.data(), brackets.data());
  FriBidiParType direction = base == TPlatformDirection::RightToLeft  ? FRIBIDI_PAR_RTL
                             : base == TPlatformDirection::LeftToRight ? FRIBIDI_PAR_LTR
                                                                        : FRIBIDI_PAR_ON;
  // In the neutral case FriBidi finds the direction in the text and writes it back, and the next
  // steps use that resolved value. A result of 0 means failure, and every unit then gets the base
  // level.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &direction, levels.data()) == 0)
    return std::vector<uint8_t>(n, fallback);
  // The text is one line: trailing white space goes back to the paragraph level (L1).
  if (fribidi_reorder_line(0, types.data(), len, 0, direction, levels.data(), nullptr, nullptr) == 0)
    return std::vector<uint8_t>(n, fallback);
  if (paragraphLevel != nullptr) *paragraphLevel = FRIBIDI_DIR_TO_LEVEL(direction);
  std::vector<uint8_t> out(n);
  for (size_t k = 0; k < chars.size(); ++k) {
    // FriBidi's levels are per code point; both halves of a surrogate pair receive the same one,
    // so Place never splits a pair between runs.
    const size_t end = k + 1 < chars.size() ? firstUnit[k + 1] : n;
    for (size_t u = firstUnit[k]; u < end; ++u) out[u] = static_cast<uint8_t>(levels[k]);
  }
  return out;
}

}  // namespace slm::platform
