#include "editor/styles/dialogs/vclSLMStyleDlg.h"

#include <algorithm>

#include "document/options/SlmLanguage.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvWideStringUtils.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "render/effects/SlmEffManager.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {

const char16_t kStylePackageExtension[] = u".slmstyle";

namespace {

// The default of a language lookup that tells a missing text.
constexpr char16_t kNoString[] = u"NoString";

std::u16string FirstLangText(std::initializer_list<const char16_t*> sections, const std::u16string& key,
                             const std::u16string& def) {
  for (const char16_t* section : sections) {
    std::u16string text = GetLangText(section, key, kNoString);
    if (text != kNoString) return text;
  }
  return def;
}

}  // namespace

// --- language texts ------------------------------------------------------------------------------

std::u16string StyleGeneralText(const std::u16string& key, const std::u16string& def) {
  return FirstLangText({u"SlideStyles", u"StyleCategory", u"StyleName", u"StyleValue", u"Common"}, key, def);
}

std::u16string StyleNameText(const std::u16string& key, const std::u16string& def) {
  return FirstLangText({u"StyleName", u"ThemeName"}, key, def);
}

std::u16string StyleOptionsText(const std::u16string& key, const std::u16string& def) {
  return FirstLangText({u"StyleOptions"}, key, def);
}

std::u16string StyleMessagesText(const std::u16string& key, const std::u16string& def) {
  return FirstLangText({u"Messages"}, key, def);
}

std::u16string StylePackageFilter() {
  const std::u16string extension = kStylePackageExtension;
  return StyleMessagesText(u"SaveDialogSlideStyles", u"") + u" (*" + extension + u")|*" + extension;
}

// --- style options -------------------------------------------------------------------------------

TByteString StyleOptionsValue(TIniSection* settings) {
  auto document = MakeRef<TIniFile>();
  if (settings) document->FindOrAddSection(settings->GetName())->Assign(settings);
  TByteString bytes;
  document->SaveToEscapedBytes(bytes);
  return bytes;
}

bool ReadStyleOptionsValue(const TByteString& value, TIniSection* settings) {
  if (!settings) return false;
  auto document = MakeRef<TIniFile>();
  if (!document->LoadFromEscapedBytes(value)) return false;
  TIniSection* first = nullptr;
  for (int32_t i = 0; i < document->Count() && !first; ++i) first = dynamic_cast<TIniSection*>(document->Items(i));
  if (first) {
    settings->Assign(first);
    settings->SetName(first->GetName());
  } else {
    settings->Clear();
    settings->SetName(u"");
  }
  return true;
}

// --- the styled project ----------------------------------------------------------------------------

namespace {

std::u16string SlideSectionName(int32_t n) { return u"Slide" + IntToStrW(n); }

// A library document's effect manager; nil when the file is missing or unreadable.
TRef<TSLMEffectManager> OpenEffectLibrary(const std::u16string& path, TRef<TIniFile>& document) {
  document = MakeRef<TIniFile>();
  if (path.empty() || !FileExistsW(path) || !document->LoadFromFile(path)) return {};
  auto manager = MakeRef<TSLMEffectManager>(document.Get(), 0, 0);
  manager->ReadOnly = true;
  return manager;
}

}  // namespace

int32_t AddMissingStyleEffects(TIniFile* document) {
  if (!document) return 0;
  auto effects = MakeRef<TSLMEffectManager>(document, 0, 0);
  // Each library is read once, when the first missing transition asks for it.
  TRef<TIniFile> storeDocument, userDocument;
  TRef<TSLMEffectManager> store, user;
  bool storeRead = false, userRead = false;
  int32_t copied = 0;
  for (int32_t slide = 0; slide < effects->GetSlideCount(); ++slide) {
    TEffectProp* reference = effects->GetSlideEffect(slide);
    if (!reference) continue;
    const std::u16string name = reference->GetName();
    if (name.empty() || IsPseudoEffect(name) || effects->IndexOfEffect(name) >= 0) continue;
    TEffectProp* source = nullptr;
    if (!storeRead) {
      store = OpenEffectLibrary(GetEffectStorePath(), storeDocument);
      storeRead = true;
    }
    if (store && store->IndexOfEffect(name) >= 0) source = store->GetEffect(store->IndexOfEffect(name));
    if (!source) {
      if (!userRead) {
        user = OpenEffectLibrary(GetUserEffectsPath(), userDocument);
        userRead = true;
      }
      if (user && user->IndexOfEffect(name) >= 0) source = user->GetEffect(user->IndexOfEffect(name));
    }
    if (!source) continue;
    if (TEffectProp* copy = effects->NewCustomEffect()) {
      copy->CopyFrom(source, true);
      ++copied;
    }
  }
  return copied;
}

TIniFile* BuildStyledProject(TIniFile* preview, const TByteString& styleOptions, bool keep, int32_t followingTransition,
                             bool keepDurations) {
  if (!preview) return nullptr;
  const int32_t a = keep ? followingTransition : preview->ReadInteger(u"Main", u"aftereffecttime", 0);
  auto copy = MakeRef<TIniFile>();
  copy->Assign(preview);
  auto effects = MakeRef<TSLMEffectManager>(copy.Get(), 0, 0);
  for (int32_t n = 1;; ++n) {
    TIniSection* section = copy->FindSection(SlideSectionName(n));
    if (!section) break;
    section->FindOrAddKey(u"StyleOptions")->SetRawValue(styleOptions);
    if (keepDurations) section->WriteString(u"KFSD", u"1");
  }
  if (a != 0) {
    TIniSection* times = copy->FindSection(u"Times");
    const int32_t n = times ? ReadInteger(times->FindKey(u"opt_slidescount"), 0) : 0;
    TIniSection* last = n > 0 ? copy->FindSection(SlideSectionName(n)) : nullptr;
    if (last) {
      const int32_t before = n > 1 ? ReadInteger(times->FindKey(u"opt_synchpos" + IntToStrW(n - 1)), 0) : 0;
      const int32_t end = ReadInteger(times->FindKey(u"opt_synchpos" + IntToStrW(n)), before);
      const int32_t d = end - before;
      const int32_t e = effects->GetSlideEffectTime(n - 1);
      // Keyframes that follow the slide's time are placed by it; the others keep their moments.
      const bool fixedKeys = ReadInteger(last->FindKey(u"ScaleMode"), 0) == 0;
      if (fixedKeys) KeyPointsToSlideBegin(last, e, d, 0);
      WriteInteger(times->FindOrAddKey(u"opt_synchpos" + IntToStrW(n)), before + std::max(e, d - a));
      if (fixedKeys) KeyPointsToOrigins(last, e, keep ? d - a : d, a);
    }
    if (TIniSection* main = copy->FindSection(u"Main"))
      if (TIniItem* item = main->FindKey(u"aftereffecttime")) item->Free();
  }
  AddMissingStyleEffects(copy.Get());
  return copy.Detach();
}

// --- renaming and re-categorising ------------------------------------------------------------------

std::u16string CategoryOfEnteredText(const std::u16string& text) {
  if (TIniSection* section = FindLangSection(u"StyleCategory"))
    for (int32_t i = 0; i < section->Count(); ++i) {
      TIniItem* item = section->Items(i);
      if (dynamic_cast<TIniList*>(item) || item->GetName().empty()) continue;
      if (item->GetValue() == text) return UnmakeLangKey(item->GetName());
    }
  return text;
}

bool RenameStyleCategory(TSLMStyleStorage* storage, const std::u16string& category, const std::u16string& entered) {
  if (!storage || entered.empty() || entered == category) return false;
  return storage->SetSubtype(category, kStyleKeySubtype, entered);
}

bool MoveStyleToCategory(TSLMStyleStorage* storage, const TStyleInfo& style, const std::u16string& entered) {
  if (!storage || entered.empty()) return false;
  if (SameTextNormalized(entered, style.Subtype))
    return storage->SetSubtype(style.Subtype, kStyleKeySubtype, entered);
  return storage->SetSubtype(StyleKeyFromInfo(style, kStyleKeyName | kStyleKeySubtype), kStyleKeyName | kStyleKeySubtype,
                             entered);
}

bool RenameStyleTo(TSLMStyleStorage* storage, const TStyleInfo& style, const std::u16string& entered) {
  if (!storage || entered.empty() || entered == style.Name) return false;
  return storage->RenameStyle(StyleKeyFromInfo(style, kStyleKeyName | kStyleKeySubtype), entered);
}

// --- the tool bar ------------------------------------------------------------------------------------

TSLMStyleToolHelper::TSLMStyleToolHelper(TFrameControl* host) : TModalFormHelper(host, kModalOkButton | kModalCancelButton) {
  StyleButton = AllocFrameButton(Host->CreateChildFrame(), nullptr);
  StyleButton->Name = "btnstylemenu";
  StyleButton->SetWidthFlags(0);
  StyleButton->Events()->AddHandler(kCtlClick, this);
  Localise();
  Layout();
}

uint32_t TSLMStyleToolHelper::Now() const { return Clock ? Clock() : GetTickMs(); }

bool TSLMStyleToolHelper::MayOpenMenu() {
  if (!StyleButton || MenuShown) return false;
  if (ModifierHeld ? ModifierHeld() : (platform::GetKeyState(platform::VK_SHIFT) < 0 ||
                                        platform::GetKeyState(platform::VK_CONTROL) < 0 ||
                                        platform::GetKeyState(platform::VK_MENU) < 0 ||
                                        platform::GetKeyState(platform::VK_LWIN) < 0 ||
                                        platform::GetKeyState(platform::VK_RWIN) < 0))
    return false;
  return !mEverClosed || Now() - mClosedAt >= kStyleMenuReopenMs;
}

void TSLMStyleToolHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlClick && sender != nullptr && sender == StyleButton) {
    if (MayOpenMenu()) {
      MenuShown = true;
      StyleButton->SetDown(true);
      TPoint screen;
      StyleButton->ClientToScreen(0, 0, screen);
      if (OnStyleMenu) OnStyleMenu(this, screen);
    }
    return;
  }
  TModalFormHelper::HandleEvent(sender, code, param);
}

void TSLMStyleToolHelper::MenuClosed() {
  MenuShown = false;
  if (StyleButton) StyleButton->SetDown(false);
  mClosedAt = Now();
  mEverClosed = true;
}

void TSLMStyleToolHelper::Localise() {
  auto text = [this](const char16_t* key, const char16_t* def) {
    std::u16string result = def;
    if (OnTranslate) OnTranslate(key, def, result);
    return result;
  };
  if (OkButton) OkButton->Caption()->SetCaption(text(u"BtnOK_nohotkey", u"Ok"));
  if (CancelButton) CancelButton->Caption()->SetCaption(text(u"BtnClose", u"?Close"));
  if (StyleButton) StyleButton->Caption()->SetCaption(text(u"BtnStyleMenu", u"?Style menu"));
}

void TSLMStyleToolHelper::Layout() {
  TModalFormHelper::Layout();
  if (!Host || !StyleButton) return;
  const int32_t left = Host->Scale(10);
  const int32_t width = Host->Scale(100);
  const int32_t height = StyleButton->Height();
  const int32_t top = (Host->Height() - height) / 2;
  StyleButton->SetBounds(TRect{left, top, left + width, top + height});
}

}  // namespace slm

// The dialog itself follows with the style lists.
namespace slm {
TslmStyleDlg* GetStyleDialog() { return nullptr; }
void FreeStyleDialog() {}
void TslmStyleDlg::ClearPictures() {}
void TslmStyleDlg::AddSlidePictures(TIniList*, const TByteString&) {}
void TslmStyleDlg::SetFollowingTransition(int32_t) {}
void TslmStyleDlg::SetShowSize(int32_t, int32_t) {}
void TslmStyleDlg::SetShowSizeKnown(bool) {}
void TslmStyleDlg::Refresh() {}
int32_t TslmStyleDlg::Execute(TKvForm*) { return 0; }
TIniFile* TslmStyleDlg::CreateStyledProject(bool) { return nullptr; }
void TslmStyleDlg::ReleaseStyledProject(TIniFile*) {}
bool TslmStyleDlg::ReplacesSlides() { return false; }
}  // namespace slm
