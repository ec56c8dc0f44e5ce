// The player's two dialogs, worded from the show's document so that a published show speaks its
// author's language: the show password asked before a show opens, and the print dialog that prints
// or saves the slide the viewer captured. Main thread only.
//
// The password is compared with what the show stores: a salted hash, or the clear text an older
// show still carries. A show that asks for a password but stores none opens with the player's
// DefaultShowPassword when that is configured, and never otherwise.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvBitmap.h"
#include "player/dialogs/winCustomDialog.h"

namespace slm {

class TFormServices;
class TImage;
class TIniFile;
class TSlmShowLocator;
class TStream;

// The player's configured fallback password (none unless the host sets one from its settings).
extern std::optional<std::u16string> DefaultShowPassword;

// "opt_lng_" + key of Main, else the English default.
std::u16string ShowText(TIniFile* document, const std::u16string& key, const std::u16string& def);

class TSlmPasswordDialog : public TDialog {
 public:
  explicit TSlmPasswordDialog(TIniFile* document);
  TDialogStatic* Label = nullptr;
  TDialogEdit* Entry = nullptr;
  TDialogButton* OkButton = nullptr;
  TDialogButton* CancelButton = nullptr;

 protected:
  ~TSlmPasswordDialog() override = default;
};

// True when the show is refused: it asks for a password ("opt_usepass" = "1") and the dialog was
// cancelled or the entry does not match (case-sensitive). Asserts a document.
bool CheckShowPassword(TFormServices* owner, TIniFile* document);
// The check for the locator's document, owned by the main window's form when it is visible; an
// error inside counts as a refusal.
bool ShowAccessRefused(TFormServices* mainWindow, TSlmShowLocator* locator);

// Picture kinds the print dialog asks for.
constexpr int32_t kMainPicture = 0;     // the slide's main picture, as a bitmap
constexpr int32_t kCapturedFrame = 1;   // the captured frame, as a bitmap
constexpr int32_t kMainPictureFile = 2; // the main picture's file, into a stream

// Gives the print dialog its pictures: the show's current locator, the captured frame (not owned)
// and the slide index (-1 none).
class TCallBackClass {
 public:
  // index receives the slide index; name the slide's main picture ("picture" of its section),
  // changed to ".bmp" when a picture that is no JPEG file is written as BMP. False when the kind
  // cannot be given.
  bool GetSlidePicture(int32_t kind, int32_t& index, std::u16string& name, TStream* stream, TRef<TBitmap>& bitmap);

  TSlmShowLocator* Locator = nullptr;
  TImage* Picture = nullptr;
  int32_t SlideIndex = -1;
};

class TSlmPrintDialog : public TDialog {
 public:
  TSlmPrintDialog(TIniFile* document, TCallBackClass* callback);
  // 1000 printer choice (stays open), 1001 print, 1002 save (with a callback); others end it.
  void Command(int32_t id) override;

  TDialogButton* PrintButton = nullptr;
  TDialogButton* SaveButton = nullptr;  // nil without "CanRestore"
  TDialogButton* PrinterButton = nullptr;
  TDialogCheckBox* OnlyMainImage = nullptr;
  TCallBackClass* Callback = nullptr;

 protected:
  ~TSlmPrintDialog() override = default;

 private:
  void Print();
  void Save();
  // The save dialog on the proposed name (extension without the point, filter); an existing file
  // is confirmed before it is replaced.
  bool AskFileName(std::u16string& fileName, const std::u16string& extension, const std::u16string& filter);
};

// Runs the print dialog over the current locator for the captured frame of the slide.
void ShowPrintDialog(TFormServices* mainWindow, TImage* picture, int32_t slideIndex);

}  // namespace slm
