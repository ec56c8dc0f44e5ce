/*
 * Guards the opening of a show with a password prompt, and lets the viewer print or save a slide
 * picture. Both dialogs create their items in the constructor, run through TDialog::Execute and
 * take their wording from the show's ini document. The print dialog gets its pictures from a
 * callback object, which either reads the slide's picture file through the locator or copies the
 * captured frame, so printing and saving share one source. The access checks answer true for a
 * refusal, and ShowAccessRefused also turns errors into one.
 */
#include "player/dialogs/SlmDialogs.h"

#include "document/project/SlmShowPassword.h"
#include "engine/show/kvSlmLoader2.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/codecs/kvBitmapSaver.h"
#include "imaging/pixels/kvImage.h"
#include "player/printing/DibPrint.h"
#include "player/printing/portPrinters.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

std::optional<std::u16string> DefaultShowPassword;

namespace {

// Kept clear of IDOK (1) and IDCANCEL (2), and small enough for the 16-bit Id of a dialog item.
constexpr int32_t kChangePrinter = 1000, kPrintCommand = 1001, kSaveCommand = 1002;

// A sentinel no document value holds, to tell a missing key from an empty one.
const std::u16string kNoValue(1, u'\x01');

// Takes pixels as designed for 96 DPI. Each value is scaled and rounded by itself: at 120 DPI a
// left of 12 becomes 15 and a width of 236 becomes 295.
void SetPlace(TCustomDialogItem* item, int32_t left, int32_t top, int32_t width, int32_t height) {
  item->Left = ScaleByDpi(left);
  item->Top = ScaleByDpi(top);
  item->Width = ScaleByDpi(width);
  item->Height = ScaleByDpi(height);
}

// The result is a separate bitmap in R8G8B8 format. It is empty for a null picture, one without a
// size or one with no direct bitmap behind it, so callers must test it before use.
TRef<TBitmap> CopyOfPicture(TImage* picture) {
  if (picture == nullptr || picture->Width() <= 0 || picture->Height() <= 0) return {};
  TDirectBitmap* level = GetImageDirectBitmap(picture);
  if (level == nullptr) return {};
  auto copy = MakeRef<TDirectBitmap>(picture->Width(), picture->Height(), FormatR8G8B8);
  copy->CopyFrom(level);
  return TRef<TBitmap>::Share(copy.Get());
}

// The whole stream's bytes.
bool CopyAll(TStream* from, TStream* to) {
  std::vector<uint8_t> buffer(65536);
  from->SetPosition(0);
  // The last block may be short, so the count read is what gets written, not the buffer size. With
  // full reads, 150000 bytes go as 65536, 65536 and 18928, and the next read returns 0 and ends
  // the loop.
  for (int32_t got; (got = from->Read(buffer, 0, static_cast<int32_t>(buffer.size()))) > 0;)
    if (to->WriteBuf(buffer.data(), got) != got) return false;
  return true;
}

}  // namespace

std::u16string ShowText(TIniFile* document, const std::u16string& key, const std::u16string& def) {
  if (document == nullptr) return def;
  return document->ReadString(u"Main", u"opt_lng_" + key, def);
}

// --- the password ------------------------------------------------------------------------------------

TSlmPasswordDialog::TSlmPasswordDialog(TIniFile* document) {
  Text = ShowText(document, u"password_caption", u"Password required");
  Width = ScaleByDpi(260);
  Height = ScaleByDpi(98);
  // Creation order is the order of the items in the template. The label takes no tab stop, so the
  // entry made next is the first item that does, and Execute gives it the focus.
  Label = New<TDialogStatic>(this);
  Label->Text = ShowText(document, u"password_label", u"Enter password:");
  SetPlace(Label, 12, 12, 244, 16);
  Entry = New<TDialogEdit>(this);
  Entry->Password = true;
  SetPlace(Entry, 12, 32, 236, 21);
  OkButton = New<TDialogButton>(this);
  OkButton->Text = ShowText(document, u"button_ok", u"OK");
  OkButton->Id = IDOK;
  OkButton->Default = true;
  SetPlace(OkButton, 52, 62, 75, 25);
  CancelButton = New<TDialogButton>(this);
  CancelButton->Text = ShowText(document, u"button_cancel", u"Cancel");
  CancelButton->Id = IDCANCEL;
  SetPlace(CancelButton, 133, 62, 75, 25);
}

bool CheckShowPassword(TFormServices* owner, TIniFile* document) {
  SLM_ASSERT(document != nullptr, "Assertion failure (SlmDialogs)");
  // Only the exact value "1" turns the prompt on; a missing key reads as empty and lets the show
  // open.
  if (document->ReadString(u"Main", u"opt_usepass", u"") != u"1") return false;
  auto dialog = MakeRef<TSlmPasswordDialog>(document);
  // Covers a cancelled or closed dialog and also the 0 that Execute returns when no form could be
  // made.
  if (dialog->Execute(owner) != IDOK) return true;
  // The sentinel as default keeps a stored empty password apart from a missing key: the empty one
  // is still compared, and only the missing one leads to the fallback below.
  const std::u16string stored = document->ReadString(u"Main", u"opt_pass", kNoValue);
  // Execute has already copied the control's text into the item, so it can be read although the
  // form is closed.
  const std::u16string& typed = dialog->Entry->Text;
  if (stored != kNoValue) return !CheckShowPassword(stored, typed);
  if (DefaultShowPassword.has_value()) return !CheckShowPassword(*DefaultShowPassword, typed);
  return true;
}

bool ShowAccessRefused(TFormServices* mainWindow, TSlmShowLocator* locator) {
  try {
    if (locator == nullptr || locator->Document == nullptr) return true;
    // A hidden main window is not used as owner; the dialog then has none and is centred on the
    // primary work area.
    TFormServices* owner = mainWindow != nullptr && mainWindow->GetState(kFormStateVisible) ? mainWindow : nullptr;
    return CheckShowPassword(owner, locator->Document);
  } catch (const std::exception&) {
    return true;
  }
}

// --- pictures for printing ---------------------------------------------------------------------------------

bool TCallBackClass::GetSlidePicture(int32_t kind, int32_t& index, std::u16string& name, TStream* stream,
                                     TRef<TBitmap>& bitmap) {
  // Without a slide index, index and name keep what the caller passed in. Sections count from 1,
  // so index 0 reads "picture" from section "slide1".
  if (SlideIndex >= 0) {
    index = SlideIndex;
    TIniFile* document = Locator != nullptr ? Locator->Document : nullptr;
    name = document != nullptr
               ? document->ReadString(u"slide" + UTF8ToWide(std::to_string(SlideIndex + 1)), u"picture", u"")
               : u"";
  }
  // The captured frame needs neither a name nor a file, so it is handled before those are checked.
  if (kind == kCapturedFrame) {
    if (Picture == nullptr) return false;
    bitmap = CopyOfPicture(Picture);
    return static_cast<bool>(bitmap);
  }
  if (name.empty() || Locator == nullptr || Locator->Accessor == nullptr) return false;
  TRef<TStream> file = TRef<TStream>::Adopt(Locator->Accessor->OpenFileStream(name));
  if (!file) return false;
  if (kind == kMainPictureFile && stream != nullptr) {
    const std::u16string ext = LowerCaseW(ExtractFileExtW(name));
    // JPEG files are passed on byte for byte, which avoids compressing them a second time. Other
    // formats are decoded and written as BMP.
    if (ext == u".jpg" || ext == u".jpeg" || ext == u".jpe" || ext == u".jfif") {
      if (!CopyAll(file.Get(), stream)) return false;
    } else {
      TRef<TImage> picture;
      try {
        // The picture's own name picks its loader.
        picture = TRef<TImage>::Adopt(LoadImageFromStream(file.Detach(), name, true));
      } catch (const std::exception&) {
        return false;
      }
      TRef<TBitmap> pixels = CopyOfPicture(picture.Get());
      if (!pixels || !SaveBitmapAsBMP(pixels.Get(), stream)) return false;
      // The name must follow the new content, because Save takes its proposed file name and filter
      // from it: "photo.png" becomes "photo.bmp".
      name = ChangeFileExtW(name, u".bmp");
    }
    stream->SetPosition(0);
    return true;
  }
  if (kind == kMainPicture) {
    TRef<TImage> picture;
    try {
      picture = TRef<TImage>::Adopt(LoadImageFromStream(file.Detach(), name, true));
    } catch (const std::exception&) {
      return false;
    }
    bitmap = CopyOfPicture(picture.Get());
    return static_cast<bool>(bitmap);
  }
  return false;
}

// --- the print dialog -----------------------------------------------------------------------------------------

TSlmPrintDialog::TSlmPrintDialog(TIniFile* document, TCallBackClass* callback) : Callback(callback) {
  Text = ShowText(document, u"print_caption", u"Print");
  Width = ScaleByDpi(282);
  Height = ScaleByDpi(86);
  PrintButton = New<TDialogButton>(this);
  PrintButton->Text = ShowText(document, u"print_button5", u"Print");
  PrintButton->Id = kPrintCommand;
  SetPlace(PrintButton, 12, 12, 125, 25);
  // Without this button SaveButton stays null, which Command tests before it saves.
  if (document != nullptr && document->ReadString(u"Main", u"CanRestore", u"") == u"1") {
    SaveButton = New<TDialogButton>(this);
    SaveButton->Text = ShowText(document, u"print_button6", u"Save");
    SaveButton->Id = kSaveCommand;
    SetPlace(SaveButton, 145, 12, 125, 25);
  }
  OnlyMainImage = New<TDialogCheckBox>(this);
  OnlyMainImage->Text = ShowText(document, u"print_button7", u"Only Main Image");
  SetPlace(OnlyMainImage, 145, 49, 125, 25);
  PrinterButton = New<TDialogButton>(this);
  PrinterButton->Text = ShowText(document, u"print_label", u"Change Printer");
  PrinterButton->Id = kChangePrinter;
  SetPlace(PrinterButton, 12, 49, 125, 25);
}

void TSlmPrintDialog::Command(int32_t id) {
  switch (id) {
    case kChangePrinter:
      // Returns without reaching TDialog::Command, so the dialog stays open for printing or saving
      // afterwards.
      TPrintDialog().Execute(Services());
      return;
    case kPrintCommand:
      Print();
      return;
    case kSaveCommand:
      if (SaveButton != nullptr && Callback != nullptr) {
        Save();
        return;
      }
      break;
    default:
      break;
  }
  TDialog::Command(id);
}

void TSlmPrintDialog::Print() {
  int32_t index = -1;
  std::u16string name;
  TRef<TBitmap> bitmap;
  // Runs while the dialog is still bound, so IsChecked reads the live check box. If the main
  // picture is not wanted or cannot be loaded, the captured frame is tried instead.
  bool got = Callback != nullptr && OnlyMainImage->IsChecked() &&
             Callback->GetSlidePicture(kMainPicture, index, name, nullptr, bitmap);
  if (!got) got = Callback != nullptr && Callback->GetSlidePicture(kCapturedFrame, index, name, nullptr, bitmap);
  if (got && bitmap && bitmap->Width() > 0 && bitmap->Height() > 0) {
    // The paper follows the picture's shape: 1024 x 768 prints in landscape, while a square
    // picture counts as portrait.
    Printer()->SetOrientation(bitmap->Width() > bitmap->Height() ? kLandscape : kPortrait);
    PrintDib(bitmap.Get(), u"Slideshow");
  }
  // Ends the dialog even when there was no picture to print.
  TDialog::Command(IDOK);
}

bool TSlmPrintDialog::AskFileName(std::u16string& fileName, const std::u16string& extension,
                                  const std::u16string& filter) {
  return RunSaveFileDialog(Services(), fileName, extension, filter, true);
}

void TSlmPrintDialog::Save() {
  int32_t index = -1;
  std::u16string name;
  if (OnlyMainImage->IsChecked()) {
    auto stream = MakeRef<TMemoryStream>();
    TRef<TBitmap> none;
    if (Callback->GetSlidePicture(kMainPictureFile, index, name, stream.Get(), none) && !name.empty()) {
      std::u16string fileName = ExtractFileNameW(DocumentPathW(name));
      // The extension comes with its point, which the save dialog does not want: ".bmp" gives
      // "bmp" and the filter "*.bmp", while a name without extension gives "*.*".
      const std::u16string ext = ExtractFileExtW(fileName);
      const std::u16string bare = ext.empty() ? u"" : ext.substr(1);
      // Backing out of the file name leaves the print dialog open.
      if (!AskFileName(fileName, bare, u"*." + (bare.empty() ? u"*" : bare))) return;
      stream->SetPosition(0);
      if (!SaveStreamToFile(stream.Get(), fileName)) throw EStreamWriteError("Cannot create file \"" + WideToUTF8(fileName) + "\"");
      TDialog::Command(IDOK);
      return;
    }
  }
  // Reached when the check box is off, or when the main picture file could not be given.
  TRef<TBitmap> bitmap;
  if (Callback->GetSlidePicture(kCapturedFrame, index, name, nullptr, bitmap) && bitmap && bitmap->Width() > 0 &&
      bitmap->Height() > 0) {
    // The index counts from 0 and the proposed name from 1, so index 2 gives "Slide3.bmp".
    std::u16string fileName = u"Slide" + UTF8ToWide(std::to_string(index + 1)) + u".bmp";
    if (AskFileName(fileName, u"bmp", u"*.bmp")) {
      auto stream = MakeRef<TMemoryStream>();
      // The picture is encoded in memory first, so a failure here happens before the chosen file
      // is touched.
      if (!SaveBitmapAsBMP(bitmap.Get(), stream.Get())) throw EStreamWriteError("Cannot write the picture");
      stream->SetPosition(0);
      if (!SaveStreamToFile(stream.Get(), fileName)) throw EStreamWriteError("Cannot create file \"" + WideToUTF8(fileName) + "\"");
    }
  }
  TDialog::Command(IDOK);
}

void ShowPrintDialog(TFormServices* mainWindow, TImage* picture, int32_t slideIndex) {
  // The dialog keeps a plain pointer to this local object. That holds because Execute returns only
  // after the modal run, and the dialog, declared later, is released first.
  TCallBackClass callback;
  callback.Locator = ShowColorState().CurrentLocator;
  callback.Picture = picture;
  callback.SlideIndex = slideIndex;
  auto dialog = MakeRef<TSlmPrintDialog>(callback.Locator != nullptr ? callback.Locator->Document : nullptr, &callback);
  dialog->Execute(mainWindow);
}

}  // namespace slm
