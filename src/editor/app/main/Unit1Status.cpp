// The main window's selection display: the slide counter, the main file with its size, picture
// size and video length, the slide's durations, the progress of long conversions and the window
// caption. The texts go to named items of the tool bars and the status bar (SetStatusText); the
// words come from the language constants.
#include "editor/app/main/Unit1.h"

#include <algorithm>
#include <cmath>

#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmSlides.h"
#include "editor/app/localize/SlmLngConsts.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/templates/GetImageSizeThread.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/app/vclApplication.h"

namespace slm {

namespace {

// Sizes up to this many bytes show no size text: the slide list's "0 KB" would say nothing more.
constexpr int64_t kLargestSilentSize = 1023;

// The last argument stays null because only the caption is passed on; without a hook the call has
// no effect.
void SetToolItemCaption(TForm1* form, const char* item, const std::u16string& caption) {
  if (form->ToolItemTextHook) form->ToolItemTextHook(item, &caption, nullptr);
}

}  // namespace

// Looks the item up without creating it. An item that was not set reads as empty text, which
// ShowDurations relies on to know that its texts have yet to be written.
std::u16string TForm1::StatusText(const std::u16string& item) {
  const auto& items = EditorProgramState().StatusItems;
  const auto found = items.find(item);
  return found == items.end() ? std::u16string() : found->second;
}

std::u16string TForm1::SecondsText(int32_t ms) { return FormatTimeMs(ms, 1, 3, true, false); }

void TForm1::GetTextFromSize(std::u16string& text, int64_t size) {
  std::string bytes;
  ByteSizeText(bytes, size);
  text = UTF8ToWide(bytes);
}

void TForm1::UpdateSelectionInfo(bool fromMouse) {
  TSlides* slides = mProject ? mProject->GetSlides() : nullptr;
  if (!slides || slides->GetCount() == 0) return;
  const int32_t current = slides->GetCurrentIndex();
  if (current < 0 || current >= slides->GetCount()) return;
  const int32_t selected = slides->GetSelectedCount();
  // Must come before the texts below, because it blanks the file name when several slides are
  // selected. With 3 of 10 selected it writes the counter and clears the name, and the code below
  // then puts the selection text with 3 in that place.
  Show_IndOfSlide();
  if (selected == 0) return;
  const TSlmLngConsts& texts = SlmLngConsts();
  TSlide* slide = slides->GetItem(current);
  const std::u16string main = slide->GetMainFileName();
  if (selected == 1) {
    SetStatusText(u"mediafilename", main);
    const std::u16string& caption = IsVideoFileName(main) ? texts.ButtonVideo : texts.ButtonPicture;
    SetToolItemCaption(this, "changepicture", caption);
    if (mMenus) {
      mMenus->SetCaption("ChangeImageFile1", caption);
      mMenus->SetCaption("ChangeImageFile2", caption);
    }
  } else {
    SetStatusText(u"mediafilename", texts.SelSlides + u" " + IntToStrW(selected));
  }
  // Stays empty for a file of 1023 bytes and is filled from 1024 on. With several slides selected
  // an empty text is written, which removes the size of the slide shown before.
  std::u16string size;
  if (!main.empty() && slide->MainFileSize > kLargestSilentSize) GetTextFromSize(size, slide->MainFileSize);
  SetStatusText(u"mediafilesize", selected == 1 ? size : std::u16string());
  if (selected == 1 && mMenus) {
    std::u16string sound;
    int32_t duration = 0;
    // A slide without linked audio shows a zero time in the menu rather than keeping the previous
    // slide's length; negative lengths are raised to zero as well.
    if (!slides->FindLinkedAudio(current, sound, duration)) duration = 0;
    mMenus->SetCaption("SoundDurationItem", FormatTimeHMS(std::max(duration, 0)));
  }
  // The slide view reports no mouse selections of its own: fromMouse changes nothing here.
  (void)fromMouse;
}

// Writes the counter for none, one or several selected slides. For a single selection with current
// index 4 in a list of 12 it reads as slide 5 of 12, in the words of the chosen language.
void TForm1::Show_IndOfSlide() {
  TSlides* slides = mProject ? mProject->GetSlides() : nullptr;
  if (!slides) return;
  const TSlmLngConsts& texts = SlmLngConsts();
  const int32_t count = slides->GetCount();
  const int32_t selected = slides->GetSelectedCount();
  std::u16string counter;
  if (selected == 0) {
    counter = texts.LightTableLabel1 + u" " + IntToStrW(count);
    UpdateSlideMenuStates();
    SetStatusText(u"mediafilesize", u"");
    SetStatusText(u"mediasize", u"");
    SetStatusText(u"mediafilename", u"");
    SetToolItemCaption(this, "addsound", texts.ButtonAddSound);
    ShowDurations(-1, -1);
  } else if (selected == 1) {
    int32_t current = slides->GetCurrentIndex();
    counter = texts.Slide + u" " + IntToStrW(current + 1) + u" " + texts.Of + u" " + IntToStrW(count);
    UpdateSlideMenuStates();
    // One selected slide means the count is at least 1, so the upper bound cannot fall below the
    // lower one, which std::clamp requires.
    current = std::clamp(current, 0, count - 1);
    TSlide* slide = slides->GetItem(current);
    const std::u16string main = slide->GetMainFileName();
    // The size is requested here and not awaited. The old size text stays until ImageSizeReady
    // writes the new one.
    if (!main.empty() && mImageSizeThread) {
      mImageSizeThread->Request(main);
    } else {
      SetStatusText(u"mediasize", u"");
      SetStatusText(u"mediafilename", u"");
    }
    ShowDurations(slide->GetFullDuration(), slide->GetDuration());
  } else {
    counter = texts.Selected + u": " + IntToStrW(selected) + u" " + texts.Of + u" " + IntToStrW(count);
    SetStatusText(u"mediasize", u"");
    SetStatusText(u"mediafilename", u"");
    ShowDurations(-1, -1);
  }
  SetStatusText(u"slidelabelinbar", counter);
}

void TForm1::ShowDurations(int32_t full, int32_t duration) {
  // The timer repeats this call with mostly unchanged values, so equal times are not written
  // twice. The test for an empty text lets them through when the item holds nothing, as before the
  // first write.
  if (full == mShownFull && duration == mShownDuration && !StatusText(u"fullslideduration").empty()) return;
  mShownFull = full;
  mShownDuration = duration;
  const TSlmLngConsts& texts = SlmLngConsts();
  auto text = [&](const std::u16string& label, int32_t ms) {
    // Only -1 stands for no time and gives an empty text; a duration of 0 is shown with its label.
    return ms == -1 ? std::u16string() : label + u": " + SecondsText(ms) + u" " + texts.Seconds1;
  };
  SetStatusText(u"fullslideduration", text(texts.StatusbarFullDuration, full));
  SetStatusText(u"slideduration", text(texts.StatusbarDuration, duration));
}

// Reads the durations afresh on every tick, so a changed slide time shows up without a new
// selection. The texts are blanked while the file panel has the focus or when the selection is not
// exactly one slide.
void TForm1::TimerNotifyTimer(TObject* /*sender*/) {
  NotificationFlag = true;
  TSlides* slides = mProject ? mProject->GetSlides() : nullptr;
  const int32_t current = slides ? slides->GetCurrentIndex() : -1;
  if (mSlidePanel && !FilePanelFocused() && slides && slides->GetSelectedCount() == 1 && current >= 0 &&
      current < slides->GetCount()) {
    TSlide* slide = slides->GetItem(current);
    ShowDurations(slide->GetFullDuration(), slide->GetDuration());
  } else {
    ShowDurations(-1, -1);
  }
}

// A zero width or height counts as unknown and clears the size text. The length appears only while
// the file panel has the focus and is otherwise cleared.
void TForm1::ImageSizeReady(int32_t width, int32_t height, int32_t lengthMs) {
  SetStatusText(u"mediasize", width == 0 || height == 0
                                  ? std::u16string()
                                  : IntToStrW(width) + u" x " + IntToStrW(height));
  SetStatusText(u"mediaduration", FilePanelFocused() && lengthMs > 0 ? FormatTimeHMS(lengthMs) : std::u16string());
}

void TForm1::ReportProgress(int32_t stage, int32_t done, int32_t total) {
  (void)stage;
  const TSlmLngConsts& texts = SlmLngConsts();
  std::u16string text;
  int32_t percent = 0;
  // Keeps a total of zero away from the division below; the percentage then stays 0.
  if (total <= 0) {
    text = texts.Creating;
  } else {
    text = texts.Convertimages;
    // Dividing as double keeps the fraction: 1 of 3 gives 33 and 2 of 3 gives 67. The clamp holds
    // the result within 0 to 100 even if done exceeds total, and its bounds are long to match what
    // std::lround returns.
    percent = static_cast<int32_t>(std::clamp(std::lround(static_cast<double>(done) / total * 100.0), 0L, 100L));
  }
  OnProgramProgress(text, percent);
  SetStatusText(u"mediafilename",
                text + u"... " + IntToStrW(done) + u" " + texts.Of + u" " + IntToStrW(total));
  // The window repaints while the work goes on.
  if (TVCLApplication* app = GetVCLApplication()) app->ProcessMessages();
}

void TForm1::UpdateSlideMenuStates() {
  TSlides* slides = mProject ? mProject->GetSlides() : nullptr;
  const bool hasSlides = slides && slides->GetCount() > 0;
  const bool anySelected = slides && slides->GetSelectedCount() > 0;
  // Set before the menu check, so the publish state is kept up to date even when the window has no
  // menus.
  mPublishEnabled = hasSlides;
  if (!mMenus) return;
  if (mMenus->IsEnabled("Clearimagelist1") != hasSlides) mMenus->SetEnabled("Clearimagelist1", hasSlides);
  if (mMenus->IsEnabled("Removefromlist1") != anySelected) mMenus->SetEnabled("Removefromlist1", anySelected);
  mMenus->SetEnabled("CutTransition1", anySelected);
}

// Text is cleared first, so an index out of range or a column other than 0 and 1 yields an empty
// cell.
void TForm1::OnGetSlideItemText(int32_t index, int32_t column, std::u16string& text, bool asFile) {
  text.clear();
  TSlides* slides = mProject ? mProject->GetSlides() : nullptr;
  if (!slides || index < 0 || index >= slides->GetCount()) return;
  TSlide* slide = slides->GetItem(index);
  const std::u16string main = slide->GetMainFileName();
  if (column == 0) {
    text = main;
    if (!asFile) {
      // The slide's own name comes first. Without one, a main file beach.jpg is listed as beach.
      text = slide->GetSlideName();
      if (text.empty()) text = ChangeFileExtW(main, u"");
    }
  } else if (column == 1) {
    if (main.empty()) text = u"0 " + SlmLngConsts().SizeKB;
    else GetTextFromSize(text, slide->MainFileSize);
  }
}

// A bare name of four characters or fewer is passed over for the full file name: Trip.x stays
// Trip.x, while Trips.x becomes Trips.
void TForm1::GetProjNameFromFN(const std::u16string& fileName, std::u16string& name) {
  const std::u16string bare = ChangeFileExtW(ExtractFileNameW(fileName), u"");
  name = bare.size() > 4 ? bare : fileName;
}

// The open file's name wins over the name stored in the project, which serves a project that has
// no file yet. The product name follows in either case, even after an empty name.
void TForm1::GetProgramCaption(std::u16string& text) {
  const std::u16string& file = GetSlmProgram()->OpenProjectFile;
  if (!file.empty()) text = ChangeFileExtW(ExtractFileNameW(file), u"");
  else text = mProject ? mProject->GetString(u"::projectname:Project1") : std::u16string();
  text += u" - " + GetSlmProgram()->ProductName;
}

void TForm1::UpdateWindowCaption(const std::u16string& text) {
  std::u16string caption = text;
  // An empty text asks for the standard caption; any other text is used as given, without the
  // product name.
  if (caption.empty()) GetProgramCaption(caption);
  SetCaption(caption);
}

}  // namespace slm
