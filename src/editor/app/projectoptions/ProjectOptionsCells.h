// Two pieces of the project options pages: the show password cell, which never keeps the typed
// password in the clear (its value is the salted hash the player checks), and the rule by which a
// chosen program to run at the show's end is named relative to the published program. Main thread
// only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {

class TFrameEdit;

// A masked edit. Written: the stored value (a hash, or clear text of an older project) is kept and
// the edit shows placeholder characters when it is not empty. Read: the stored value while the
// edit still shows what it was given, else the hash of the typed text (empty for an empty text).
class TShowPasswordProp : public TOptionsProp {
 public:
  explicit TShowPasswordProp(TDrawFrame* frame);
  void AccessValue(const std::u16string& newText, bool write, std::u16string& current) override;
  bool HasValue() override { return true; }

  TFrameEdit* Edit = nullptr;

 protected:
  ~TShowPasswordProp() override = default;

 private:
  std::u16string mStored;
  std::u16string mShown;
  // The last typed text and its hash: comparing the list with the store asks often.
  std::u16string mHashedText;
  std::u16string mHash;
};

TOptionsProp* AllocShowPasswordProp(TDrawFrame* frame);

// The chosen program without enclosing double quotation marks, reduced to its file name when its
// folder is (ignoring case) that of the output program, then enclosed in double quotation marks
// unless it is empty.
std::u16string RelativeProgramName(const std::u16string& choice, const std::u16string& outputProgram);

// The cell's value control reports its changes (and clicks when asked) to the handler.
TOptionsProp* WatchCell(TOptionsProp* prop, TEventHandler* handler, bool clicks = false);
// The cell and its value control.
void EnableCell(TOptionsProp* prop, bool enabled);
// A check box cell's tick; false for any other cell.
bool CellChecked(TOptionsProp* prop);
void SetCellChecked(TOptionsProp* prop, bool checked);
// The format's columns, in design pixels.
void SetLineColumns(TFrameOptionsList* list, int32_t format, std::initializer_list<int32_t> columns);
// The index of a drop-down cell's item, also when a value list stores texts; -1 for none.
int32_t ChoiceIndex(TOptionsProp* prop);
// A decimal integer and nothing else (blanks around allowed).
bool StrictInt(const std::u16string& text, int32_t& value);

}  // namespace slm
