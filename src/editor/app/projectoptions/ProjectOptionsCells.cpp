/*
 * Provides the show password cell and the small helpers with which the option pages watch, enable,
 * read and set their cells. The password cell tells an untouched edit from a typed one by
 * comparing its text with what it last put there. The check box and drop-down helpers find the
 * control behind a cell by a dynamic cast, so a check box helper given another kind of cell does
 * nothing or answers false.
 */
#include "editor/app/projectoptions/ProjectOptionsCells.h"

#include "document/project/SlmShowPassword.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kxWideStrUtils.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/options/kvFrameOptionsProps.h"
#include "toolkit/controls/kvFrameCaption.h"

namespace slm {

namespace {

constexpr char16_t kPasswordCircle = u'\u25CF';
// What the edit shows for a stored password: its length is not the password's.
constexpr char16_t kPlaceholder[] = u"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

// Removes one pair of quotation marks at most; the length test keeps a lone mark from counting as
// both ends.
std::u16string Unquoted(std::u16string text) {
  if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') text = text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

TShowPasswordProp::TShowPasswordProp(TDrawFrame* frame) : TOptionsProp(frame) {
  Edit = CreateFrameEdit(CreateChildFrame(), nullptr);
  Edit->TextControl()->SetPasswordChar(kPasswordCircle);
  SetControls(Edit, nullptr);
}

void TShowPasswordProp::AccessValue(const std::u16string& newText, bool write, std::u16string& current) {
  if (write) {
    mStored = newText;
    mShown = newText.empty() ? std::u16string() : std::u16string(kPlaceholder);
    Edit->SetText(mShown);
  }
  const std::u16string typed = Edit->GetText();
  // With a stored hash the edit shows eight bullets; left alone, it reads back as that hash.
  // Typing "abc" reads as the hash of "abc".
  if (typed == mShown) {
    current = mStored;
    return;
  }
  // An emptied edit means no password, so nothing is hashed.
  if (typed.empty()) {
    current.clear();
    return;
  }
  // The hash is made anew only when the text differs from the last one hashed, so repeated reads
  // of an unchanged text give the same value.
  if (typed != mHashedText || mHash.empty()) {
    mHash = HashShowPassword(typed);
    mHashedText = typed;
  }
  current = mHash;
}

TOptionsProp* AllocShowPasswordProp(TDrawFrame* frame) { return New<TShowPasswordProp>(frame); }

// With the output program in C:\Show, a choice of c:\show\next.exe becomes "next.exe" in quotation
// marks; D:\Other\next.exe keeps its full path. Quotation marks come off both paths first, since
// they would spoil the folder comparison.
std::u16string RelativeProgramName(const std::u16string& choice, const std::u16string& outputProgram) {
  std::u16string name = Unquoted(choice);
  const std::u16string folder = ExtractFilePathW(name, false);
  const std::u16string outputFolder = ExtractFilePathW(Unquoted(outputProgram), false);
  if (!folder.empty() && SameTextW(folder, outputFolder)) name = ExtractFileNameW(name);
  return name.empty() ? name : u"\"" + name + u"\"";
}

// Returns the cell so that the call can wrap its creation. The handlers are added to the control,
// so a handler compares the sender with PropControl of the cell, not with the cell.
TOptionsProp* WatchCell(TOptionsProp* prop, TEventHandler* handler, bool clicks) {
  if (TFrameControl* control = PropControl(prop)) {
    control->Events()->AddHandler(kCtlChange, handler);
    if (clicks) control->Events()->AddHandler(kCtlClick, handler);
  }
  return prop;
}

void EnableCell(TOptionsProp* prop, bool enabled) {
  if (prop == nullptr) return;
  prop->SetEnabled(enabled);
  if (TFrameControl* control = prop->Control()) control->SetEnabled(enabled);
}

bool CellChecked(TOptionsProp* prop) {
  auto* box = dynamic_cast<TFrameCheckBox*>(PropControl(prop));
  return box != nullptr && box->IsChecked();
}

void SetCellChecked(TOptionsProp* prop, bool checked) {
  if (auto* box = dynamic_cast<TFrameCheckBox*>(PropControl(prop))) box->SetChecked(checked);
}

// Replaces the format's old columns. The positions are scaled here, once, so callers pass unscaled
// numbers.
void SetLineColumns(TFrameOptionsList* list, int32_t format, std::initializer_list<int32_t> columns) {
  TOptionsLineFormat* f = list->GetLineFormat(format);
  f->Columns.clear();
  for (int32_t x : columns) f->Columns.push_back(list->Scale(x));
}

int32_t ChoiceIndex(TOptionsProp* prop) {
  if (prop == nullptr) return -1;
  if (auto* combo = dynamic_cast<TComboProp*>(prop)) {
    const std::u16string& shown = combo->Button()->Caption()->Text;
    const std::vector<std::u16string>& items = combo->Items();
    // The caption shown is compared with the items from the end, so of two equal items the later
    // index is answered.
    for (size_t i = items.size(); i-- > 0;)
      if (items[i] == shown) return static_cast<int32_t>(i);
    return -1;
  }
  return prop->GetValueInt();
}

// On failure the value keeps what the caller put there, because the conversion throws before the
// assignment.
bool StrictInt(const std::u16string& text, int32_t& value) {
  try {
    value = StrToIntW(TrimSpacesW(text));
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

}  // namespace slm
