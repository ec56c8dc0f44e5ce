/*
 * Builds a pop-up offering three kinds of video export and puts it in place of the editor's
 * publish pop-up through two hooks. The size hook and the show hook both go through
 * BuildVideoPopup, so whichever runs first creates the menu and the other reuses it. One holder
 * keeps the menu for one window at a time and frees it when that window goes, when another window
 * needs one, or on finalizing.
 */
#include "publish/menu/PublishVideoPopup.h"

#include <cmath>
#include <functional>
#include <string>

#include "document/options/SlmLanguage.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "foundation/app/kvEventList.h"
#include "imaging/pixels/kvImage.h"
#include "platform/base/WinTypes.h"
#include "publish/menu/vclPublishMenu.h"
#include "toolkit/forms/kvForms.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

// Indexed by the chosen entry, so the order must match kEntries: index 1, the AVI entry, runs
// CreateAVIfile1Click.
const char* const kVideoPopupCommands[3] = {"ExportasvideoforPCandMac1Click", "CreateAVIfile1Click",
                                            "ExportasvideoforiPhone1Click"};

namespace {

struct TEntry {
  const char16_t* Key;
  const char16_t* Caption;
  const char16_t* Description;
  const char16_t* Picture;
};

// The language's texts (section "SelectPopup") with the English ones as defaults.
const TEntry kEntries[3] = {
    {u"1", u"HD Video", u"For computers, TVs and video sites", u"RES:PUBLISHMENUHD.png"},
    {u"4", u"AVI Video", u"For older players and video editors", u"RES:PUBLISHMENUAVI.png"},
    {u"13", u"Video for Mobile Devices", u"For phones and tablets", u"RES:PUBLISHMENUMOBILE.png"},
};

// The pop-up of the one window that has one, freed with that window.
class TVideoPopupHolder {
 public:
  ~TVideoPopupHolder() { Forget(); }
  TPublishMenu* Menu = nullptr;
  TForm1* Form = nullptr;

  void Bind(TForm1* form, TPublishMenu* menu) {
    Forget();
    Form = form;
    Menu = menu;
    if (Form && Form->Events()) Form->Events()->AddHandler(kFormDestroying, EventMethod<&TVideoPopupHolder::FormGone>(this));
  }
  void Forget() {
    if (Form && Form->Events())
      Form->Events()->RemoveHandler(kFormDestroying, EventMethod<&TVideoPopupHolder::FormGone>(this));
    Form = nullptr;
    if (Menu) {
      // Menu is cleared before the free, so a call back into the holder meanwhile finds no menu to
      // free twice.
      TPublishMenu* menu = Menu;
      Menu = nullptr;
      menu->Free();
    }
  }

 private:
  void FormGone(TObject*, int32_t, void*) {
    // The window's events go with it: nothing to remove from them any more.
    Form = nullptr;
    Forget();
  }
};

TVideoPopupHolder& Holder() {
  static TVideoPopupHolder holder;
  return holder;
}

std::function<void(TForm1*, const TRect&, bool, bool)> gPreviousPopup;
std::function<bool(TForm1*, TPoint&)> gPreviousSize;
bool gInstalled = false;

}  // namespace

// A null form matches an empty holder, whose Menu is null too, so the answer is still null.
TPublishMenu* VideoPopupOf(TForm1* form) { return Holder().Form == form ? Holder().Menu : nullptr; }

TPublishMenu* BuildVideoPopup(TForm1* form) {
  if (!form) return nullptr;
  if (TPublishMenu* menu = VideoPopupOf(form)) return menu;
  TRef<TPublishMenu> menu = TRef<TPublishMenu>::Adopt(CreatePublishMenu());
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  if (dpiY <= 0) dpiY = 96;
  // The title: the status font, bold and two points larger (10 points where that makes 11 at
  // 96 dpi); the description: the status font in black.
  TFontParams status;
  GetSystemGuiFont(status);
  menu->TitleFont = status;
  menu->TitleFont.Style = kFontBold;
  menu->TitleFont.Size = status.Size + 2;
  // A status size of 9 gives 11, which becomes 10 at 96 dpi; at 120 dpi it stays 11.
  if (std::lround(menu->TitleFont.Size) == 11 && dpiY == 96) menu->TitleFont.Size = 10;
  menu->TitleFont.TextColor = TRgbColor{197, 106, 49};
  menu->DescriptionFont = status;
  menu->DescriptionFont.TextColor = TRgbColor{0, 0, 0};
  // Keeping the bare form pointer relies on the holder freeing the menu when the form goes. An
  // index outside 0 to 2 clears the mark and runs nothing.
  menu->OnSelect = [form](TPublishMenu*, int32_t index) {
    form->SetPublishClickMark(false);
    if (index >= 0 && index < 3) form->RunCommandHandler(kVideoPopupCommands[index]);
  };
  menu->ScaleFactor = dpiY / 96.0;
  for (const TEntry& entry : kEntries) {
    // Key 13 looks up the caption and 13b the description.
    const std::u16string caption = GetLangText(u"SelectPopup", entry.Key, entry.Caption);
    const std::u16string description =
        GetLangText(u"SelectPopup", std::u16string(entry.Key) + u"b", entry.Description);
    // A picture that cannot be read leaves its entry without one.
    menu->AddItem(caption, description, LoadImageFile(entry.Picture));
  }
  menu->PrepareShadow();
  // Bind first frees a menu held for another form. The reference that Detach gives up belongs to
  // the holder, so callers must not free the result.
  Holder().Bind(form, menu.Get());
  return menu.Detach();
}

void InstallPublishVideoPopup() {
  // A second install would save these same hooks as the previous ones, and finalizing would then
  // put them back instead of the earlier ones.
  if (gInstalled) return;
  gInstalled = true;
  gPreviousPopup = PublishPopupHook;
  gPreviousSize = PublishPopupSizeHook;
  PublishPopupSizeHook = [](TForm1* form, TPoint& size) {
    TPublishMenu* menu = BuildVideoPopup(form);
    if (!menu) return false;
    size = menu->MenuSize();
    return true;
  };
  PublishPopupHook = [](TForm1* form, const TRect& anchor, bool upwards, bool alignRight) {
    TPublishMenu* menu = BuildVideoPopup(form);
    if (!menu) return;
    menu->SetReversed(upwards);
    form->SetPublishClickMark(false);
    menu->Popup(form, anchor, upwards, alignRight);
  };
}

void FinalizePublishVideoPopup() {
  if (!gInstalled) return;
  gInstalled = false;
  Holder().Forget();
  PublishPopupHook = gPreviousPopup;
  PublishPopupSizeHook = gPreviousSize;
  gPreviousPopup = nullptr;
  gPreviousSize = nullptr;
}

}  // namespace slm
