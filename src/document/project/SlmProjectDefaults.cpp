/*
 * Fills a fresh project with its header, show options and transitions, applies two timeline edits,
 * and turns millisecond counts into text. Setting up a project writes options through the store's
 * path syntax first, then copies effect definitions from the library files into the project's own
 * library. The timeline edits go through the project's slides and report with a bool whether they
 * took effect. The time formatters keep no state and work on the unsigned magnitude, adding the
 * minus sign last.
 */
#include "document/project/SlmProjectDefaults.h"

#include <algorithm>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "imaging/cache/CacheFilesUtils.h"

namespace slm {

namespace {

// Each entry is one option path handed whole to InitOption: section, key, then the default text.
// "::opt_scr_width:1920" has an empty section, so it means key opt_scr_width of "Main" with 1920,
// while ":virt:..." addresses the computed options.
const char16_t* const kShowOptions[] = {
    u":virt:virtdefduration:5000", u"::DefDuration:5000", u"::opt_repeat:Close", u"::opt_manualshow:0",
    u"::opt_synchpermitcontrol:1", u"::opt_exitonmove:0", u"::opt_lockwheel:1", u"::opt_leftmouse:None",
    u"::opt_rightmouse:Next slide", u"::opt_hidecursor:2", u"::opt_hc2_hideinterval:3", u"::opt_fcp:1",
    u"::opt_nav_schema:Video style", u"::opt_hidenavbar:1", u"::opt_nav_hideinterval:3", u"::opt_nav_fadein:200",
    u"::opt_nav_hidefadeout:300", u"::opt_nav_viewscale:9", u"::opt_nav_usevideoscale:0", u"::opt_nav_offset:1.5",
    u"::opt_cp:Bottom", u"::opt_nav_hue:0", u"::opt_nav_wndbottom:1", u"::opt_nav_showbg:1", u"::opt_nav_videoexit:1",
    u"::AspectRatio:", u"::opt_scr_full:1", u"::opt_scr_width:1920", u"::opt_scr_height:1080",
    u"::opt_scr_hidercolor:0", u"::opt_withoutborder:0", u"::opt_scr_caption:", u"::opt_scr_unsharpamount:0",
    u"::opt_bstyle:1", u"::opt_bstyle=1:1", u"::opt_bstyle=3", u"::opt_bstyle=2", u"::opt_bfn:", u"::opt_bcolor:0",
    u"::opt_bcolor1:16711680", u"::opt_bcolor2:0", u"::opt_bcolorStyle:0", u"::opt_bsize:100", u"::opt_scrpercent:100",
    u"::opt_slidemode:0", u"::Comment_DefText:", u"::Comment_FontName:Arial", u"::Comment_FontStyle:",
    u"::Comment_FontColor:16777215", u"::Comment_LineHeight:4", u"::Comment_Align:Center",
    u"::Comment_LinesSpacing:0", u"::Comment_Offset:3", u"::Comment_Position:Top", u"::opt_useicon:0",
    u"::opt_iconfn1:", u"::opt_syncmode:1", u"::opt_pausewheninactive:1", u"::opt_logo:0", u"::opt_logo_fn:",
    u"::opt_logo_pos:7", u"::opt_logo_opacity:100", u"::opt_logo_offset:20", u"::opt_logo_size:30",
    u"::opt_usepass:0", u"::opt_Pass:", u"::opt_runapponexit:0", u"::opt_runapponexitfn:",
    u"::opt_runapponexitiflastslide:1", u"::opt_runapponexitiflastslide=1:1", u"::opt_runapponexitiflastslide=0:",
    u"::opt_lockf1:0", u"::IsTemplate:0", u"::opt_exportaudiotracks:0", u"::opt_exportaudiotracksbitrate:256",
    u"::opt_wmapath:", u"::opt_oggpath:", u"::style_name:My style", u"::style_category:User styles",
    u"::style_author:", u"::style_useaspect:0", u"::style_guid:", u"::opt_prog_voicefolder:",
    u"::opt_locktrackofslides:0", u"::opt_exefn:", u"::opt_exezipfn:", u"::opt_scrfn:", u"::opt_macfolder:"};

const char16_t* const kShadowOptions[] = {
    u"::Comment_ShadowEnable:1", u"::Comment_ShadowColor:0", u"::Comment_ShadowAngle:45",
    u"::Comment_ShadowDistance:1.5", u"::Comment_ShadowSize:16", u"::Comment_ShadowOpacity:59",
    u"::Comment_ShadowSpreadIndex:0", u"::opt_global_ShadowEnable:0", u"::opt_global_ShadowColor:0",
    u"::opt_global_ShadowAngle:45", u"::opt_global_ShadowDistance:1.5", u"::opt_global_ShadowSize:16",
    u"::opt_global_ShadowOpacity:59", u"::opt_global_ShadowSpreadIndex:0"};

// The effects node of a library document ("Main", TheEffect:AnEffect), or null.
// Copies a definition with the variant sections ("effect_" + the value of each "slide_" key) it
// names into the project's library.
void CopyEffect(TSLMPrjEffectManager* effects, TIniFile* library, TIniObject* source) {
  // The copy goes right after the last object of the effects node, or at KeyInsertPos when the
  // node has no objects yet, so existing definitions keep their order. The source stays in its
  // library, because only a clone is inserted.
  TIniObject* node = effects->GetEffectsNode();
  TIniObject* copy = static_cast<TIniObject*>(source->Clone());
  TObjectList* objects = node->Objects();
  node->Insert(GetCount(objects) > 0 ? objects->Get(objects->Count() - 1)->Index() + 1 : node->KeyInsertPos(), copy);
  TIniFile* document = effects->GetIniFile();
  for (int32_t i = 0; i < source->Count(); ++i) {
    TIniItem* item = source->Items(i);
    // The definition refers to its variants by value, so a copy without those sections would point
    // at nothing in the project. A key starting with "slide_" whose value is "abc" brings over
    // section "effect_abc"; a section the library lacks is skipped.
    if (!item->IsKey() || item->RawName().CompareWideRangeText(0, 6, u"slide_") != 0) continue;
    std::u16string section = u"effect_" + item->GetValue();
    if (TIniSection* variant = FindSection(library, section)) document->FindOrAddSection(section)->Assign(variant);
  }
}

}  // namespace

// The values that depend on the running program (product text, version, buttons folder) and the
// minor version are set explicitly, while the fixed ones go in as option paths with their text
// included.
void WriteProjectHeader(TOptionsStore* store) {
  TSlmProgram* program = GetSlmProgram();
  store->InitOption(u"::filetype:Project file of Slidemill");
  store->SetString(u"::CreationTool:", program->FullProductText);
  store->SetString(u"::SlmVersion:", program->GetVersionText(true));
  store->InitOption(u"::globalversion:1");
  store->SetInt(u"::minorversion:", kProjectMinorVersion);
  store->InitOption(u"::type:save");
  store->SetString(u"::PathToButtons:", program->ButtonsFolderSlash);
}

// Effects are imported last, when header and options are in place. WriteMainStringList stores a
// count and numbered keys, so the first list becomes opt_newnavbuttons_count 3 and
// opt_newnavbutton1 to opt_newnavbutton3.
void SetNewProjectDefaults(TSlmProject* project, bool forUser) {
  WriteProjectHeader(project);
  for (const char16_t* path : kShowOptions) project->InitOption(path);
  project->SetString(u"::projectname:Project1", GetLangText(u"Messages", u"DefaultProjectName", u"Project1"));
  WriteMainStringList(project, u"opt_newnavbutton", u"opt_newnavbuttons_count", {u"home", u"pause", u"print"});
  WriteMainStringList(project, u"opt_cpbutton_def", u"opt_cpbuttons_def_count", {u"help", u"exit", u"backward", u"forward"});
  for (const char16_t* path : kShadowOptions) project->InitOption(path);
  project->Converted = false;
  project->FileName.clear();
  if (forUser) ImportProjectEffects(project, {u"dissolve", u"default"});
  else ImportProjectEffects(project, {u"default"});
}

// A missing library file leaves its document empty, so the lookups simply find nothing there. A
// name found in neither library is skipped without any report to the caller.
void ImportProjectEffects(TSlmProject* project, const std::vector<std::u16string>& names) {
  auto store = MakeRef<TIniFile>();
  auto user = MakeRef<TIniFile>();
  std::u16string storePath = ExpandedPath(u"%effects%/effectstore.ini");
  std::u16string userPath = ExpandedPath(u"%effects%/effectuser.ini");
  if (FileExistsW(storePath)) store->LoadFromFile(storePath);
  if (FileExistsW(userPath)) user->LoadFromFile(userPath);
  // The shipped library's default time has priority; the user's library is asked only when that
  // one is empty.
  std::u16string time = ReadString(LibraryEffects(store.Get()), u"time", u"");
  if (time.empty()) time = ReadString(LibraryEffects(user.Get()), u"time", u"");

  TSLMPrjEffectManager* effects = project->GetEffectManager();
  // Names are taken from last to first: for "dissolve", "default" the effect "default" is handled
  // first.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    // An effect the project already has, or a pseudo effect, is only checked and not copied, so
    // importing a name twice adds no second definition.
    if (effects->FindEffect(*it) != nullptr || IsPseudoEffect(*it)) {
      effects->CheckEffect(*it);
      continue;
    }
    TIniFile* library = store.Get();
    TIniObject* found = FindLibraryEffect(library, *it);
    // The shipped library wins over the user's when both define the name. The library pointer must
    // change together with the search, because CopyEffect reads the variant sections from the same
    // document as the definition.
    if (found == nullptr) {
      library = user.Get();
      found = FindLibraryEffect(library, *it);
    }
    if (found == nullptr) continue;
    CopyEffect(effects, library, found);
    effects->CheckEffect(*it);
  }
  // Without a library the project keeps its own default time rather than an empty one.
  if (!time.empty()) effects->SetDefaultTimeText(time);
  else effects->GetEffectsNode();
}

bool CutAllPoints(TSlmProject* project, int32_t time) {
  TSlides* slides = project->GetSlides();
  if (slides->GetCount() < 2) return false;
  slides->SetAllSelected(true);
  // With a total of 30000 and a time of 45000 the shift is 47000 ms. The shift works on the
  // selection, so everything is selected first and deselected afterwards; a selection the user had
  // before is lost.
  const bool result = slides->ShiftSelectedByTime(std::max(project->GetTotalDuration(), time) + 2000);
  slides->SetAllSelected(false);
  return result;
}

bool SetLastSlideEnd(TSlmProject* project, int32_t time) {
  TSlides* slides = project->GetSlides();
  if (slides->GetCount() == 0 || time == 0) return false;
  TSlide* last = slides->GetItem(slides->GetCount() - 1);
  // The last slide keeps at least 100 ms. If it starts at 12000, time 12099 is refused, 12100
  // gives a duration of 100 and 15000 gives 3000.
  if (time < last->GetStartTime() + 100) return false;
  last->SetDuration(time - last->GetStartTime());
  return true;
}

// Only 0 to 9 get a leading zero: 7 gives "07", 123 stays "123" and a negative number is not
// padded.
std::u16string TwoDigits(int32_t n) { return (n >= 0 && n < 10 ? u"0" : u"") + IntToStrW(n); }

std::u16string FormatTimeMs(int64_t ms, int32_t minDigits, int32_t maxDigits, bool withMinutes, bool withHours) {
  const bool negative = ms < 0;
  // Negating after the cast to unsigned also works for the smallest int64_t, whose magnitude does
  // not fit the signed type.
  const uint64_t value = negative ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
  // The fraction must be padded in front to three digits before it is cut, otherwise 5 ms would
  // read as ".5" instead of ".005". Cutting truncates and never rounds: 999 ms with maxDigits 2
  // gives "99".
  std::u16string fraction = IntToStrW(static_cast<int32_t>(value % 1000));
  while (fraction.size() < 3) fraction.insert(0, u"0");
  fraction.resize(static_cast<size_t>(std::clamp(maxDigits, 0, 3)));
  // When minDigits exceeds maxDigits, minDigits wins and zeros are appended. For 1050 ms with 1 to
  // 3 digits, "050" loses its last zero and the result is "1.05".
  const size_t least = static_cast<size_t>(std::max(minDigits, 0));
  while (fraction.size() < least) fraction += u'0';
  while (fraction.size() > least && fraction.back() == u'0') fraction.pop_back();

  const uint64_t seconds = value / 1000;
  std::u16string whole;
  auto number = [](uint64_t n) { return Int64ToStrW(static_cast<int64_t>(n)); };
  auto two = [](uint64_t n) { return TwoDigits(static_cast<int32_t>(n)); };
  // Below one minute only the seconds appear, even with withMinutes. 3725 seconds give "1:02:05"
  // with both flags, "62:05" without withHours, and "3725" without withMinutes, where withHours
  // has no effect.
  if (!withMinutes || seconds < 60) whole = number(seconds);
  else if (withHours && seconds >= 3600) whole = number(seconds / 3600) + u":" + two(seconds / 60 % 60) + u":" + two(seconds % 60);
  else whole = number(seconds / 60) + u":" + two(seconds % 60);
  if (!fraction.empty()) whole += u"." + fraction;
  return negative ? u"-" + whole : whole;
}

// Milliseconds are dropped, not rounded: 3599999 gives "59:59" and 3600000 gives "1:00:00". Unlike
// FormatTimeMs, minutes are present even for short times, so 5000 gives "00:05".
std::u16string FormatTimeHMS(int64_t ms) {
  const bool negative = ms < 0;
  const uint64_t seconds = (negative ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms)) / 1000;
  auto two = [](uint64_t n) { return TwoDigits(static_cast<int32_t>(n)); };
  std::u16string text = seconds >= 3600
                            ? Int64ToStrW(static_cast<int64_t>(seconds / 3600)) + u":" + two(seconds / 60 % 60) + u":" + two(seconds % 60)
                            : two(seconds / 60) + u":" + two(seconds % 60);
  return negative ? u"-" + text : text;
}

}  // namespace slm
