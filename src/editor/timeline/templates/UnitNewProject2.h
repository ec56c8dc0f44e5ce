// The new-project dialog (name, aspect ratio and screen size of a new project) and the date and
// time texts new project names are made of. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TComboProp;
class TFrameOptionsList;
class TOptionsProp;

// The aspect values of the screen line, in the order shown.
extern const char16_t kNewProjectAspects[];  // "5-4,4-3,3-2,16-10,16-9,Custom"
// The preset screen size of an aspect value; false for "Custom" (and unknown values), which keep
// the numbers.
bool PresetScreenSize(const std::u16string& aspect, int32_t& width, int32_t& height);

class TSlmNewProjectFrame : public TFrameDialogForm {
 public:
  TSlmNewProjectFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // Start values: the name, aspect "16-9" and its size; with name only the screen line is hidden.
  void Build(const std::u16string& name, bool nameOnly);
  // The aspect value shown ("16-9" ...).
  std::u16string GetAspect();
  void SetAspect(const std::u16string& aspect);
  std::u16string GetName();
  int32_t GetScreenWidth();
  int32_t GetScreenHeight();
  // The list's height plus the buttons'.
  int32_t PreferredHeight();

  TFrameOptionsList* OptionsList() const { return mList; }
  TOptionsProp* NameProp() const { return mName; }
  TComboProp* AspectProp() const { return mAspect; }
  TOptionsProp* WidthProp() const { return mWidth; }
  TOptionsProp* HeightProp() const { return mHeight; }
  TOptionsProp* TimesProp() const { return mTimes; }

 protected:
  ~TSlmNewProjectFrame() override = default;

 private:
  // The size edits show only for "Custom"; a preset sets its size.
  void AspectChanged();

  TFrameOptionsList* mList = nullptr;
  TOptionsProp* mName = nullptr;
  TComboProp* mAspect = nullptr;
  TOptionsProp* mWidth = nullptr;
  TOptionsProp* mTimes = nullptr;
  TOptionsProp* mHeight = nullptr;
  bool mNameOnly = false;
};

// The dialog in a new host form of the dialog kind, 396 design pixels wide (the caller holds the
// services); nil without a host-form factory.
TSlmNewProjectFrame* NewProjectDialog(const std::u16string& name, bool nameOnly, TRef<TFormServices>& services);
// Placed over the owner and run modally: true for OK, which gives the name and, unless name only,
// the size; Cancel, Esc and closing leave them as they were.
bool ShowNewProjectDialog(TFormServices* owner, bool nameOnly, int32_t& width, int32_t& height, std::u16string& name);

// "Jan" .. "Dec"; other months leave text unchanged.
void MonthAbbrev(int32_t month, std::u16string& text);
// A date: long "Mar 5, 2024", short "Mar5-2024".
std::u16string DateTextOf(int32_t year, int32_t month, int32_t day, bool longForm);
// Today's date in that form.
std::u16string DateText(bool longForm);
// A time of day as "h-mm-ss".
std::u16string TimeTextOf(int32_t hour, int32_t minute, int32_t second);
// The local time now in that form.
std::u16string TimeText();
void SplitMs(int64_t ms, int32_t& minutes, int32_t& seconds, int32_t& milliseconds);
// "mm:ss", each at least two digits.
std::u16string MinSecText(int32_t minutes, int32_t seconds);

}  // namespace slm
