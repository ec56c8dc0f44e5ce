/*
 * Makes the two strings by which slides are recognised and their pictures judged: a lasting
 * identity stored in the slide's section, and a render key built from the slide's state and the
 * project's display options. DisplaySignature is computed once per project state and passed to
 * RenderKeyOf for the slides.
 */
#include "editor/timeline/slidelist/kvSlmSlideKeys.h"

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "document/undo/kvIniUndo.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvByteString.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

constexpr char16_t kSlideKeyName[] = u"$slideid";
// The display options that change every thumbnail, in signature order.
const char16_t* const kDisplayOptions[] = {
    u"opt_scr_full",     u"opt_scr_fullfixedsize", u"opt_scr_hidercolor", u"opt_scr_width",  u"opt_scr_height",
    u"opt_scr_unsharpamount", u"opt_bstyle",       u"opt_bfn",            u"opt_bcolor",     u"opt_bcolor1",
    u"opt_bcolor2",      u"opt_bcolorStyle",       u"opt_bsize",          u"opt_logo",       u"opt_logo_pos",
    u"opt_logo_fn",      u"opt_logo_opacity",      u"opt_logo_offset",    u"opt_logo_size"};

}  // namespace

std::string GetSlideKey(TSlide* slide, bool fresh) {
  // Without a section there is nowhere to store a key, and the empty string is returned. With
  // fresh set, a stored key is overwritten; that is how a copied slide gets an identity of its
  // own.
  TIniList* section = slide->GetSection();
  if (!section) return std::string();
  if (!fresh) {
    const std::u16string stored = ReadString(section, kSlideKeyName, u"");
    if (!stored.empty()) return WideToUTF8(stored);
  }
  const std::u16string key = GUIDToByteString(NewGUID()).ToWide();
  WriteString(section, kSlideKeyName, key);
  // The history's copy gets the key too: it is no edit of the user's.
  if (TSlmProject* project = slide->GetProject())
    if (TAbstractSlmUndo* undo = project->GetUndo())
      if (TIniUndo* history = undo->GetHistory())
        if (TIniSection* stored = history->StoredSection(section->GetName())) WriteString(stored, kSlideKeyName, key);
  return WideToUTF8(key);
}

std::string DisplaySignature(TSlmProject* project) {
  std::string signature;
  for (const char16_t* name : kDisplayOptions) {
    signature += ':';
    signature += project->GetRaw(u"::" + std::u16string(name) + u":").ToStdString();
  }
  return signature;
}

std::string RenderKeyOf(TSlide* slide, const std::string& signature) {
  // With undo id 7, signature ":1:0" and duration 5000 this gives "7::1:0:5000".
  return std::to_string(slide->GetInt(u"::UndoID:0")) + ":" + signature + ":" + std::to_string(slide->GetDuration());
}

}  // namespace slm
