// Cell kinds of the option-list tests: a text cell on a caption, and a radio cell whose value is
// "1" while checked. The editor's dialogs define the real ones.
#pragma once
#include <string>

#include "toolkit/options/kvFrameOptionsList.h"

namespace slm::test {

class TTextProp : public TOptionsProp {
 public:
  explicit TTextProp(TDrawFrame* frame) : TOptionsProp(frame) {
    TFrameCaption* caption = CreateFrameCaption(CreateChildFrame());
    SetControls(caption, caption);
  }
  void AccessValue(const std::u16string& newText, bool write, std::u16string& current) override {
    if (write) Value = newText;
    current = Value;
  }
  bool HasValue() override { return true; }
  std::u16string Value;

 protected:
  ~TTextProp() override = default;
};

class TRadioProp : public TOptionsProp {
 public:
  explicit TRadioProp(TDrawFrame* frame) : TOptionsProp(frame) {
    SetControls(_AllocFrameRadioButton(CreateChildFrame(), nullptr), nullptr);
    // A radio button that takes the focus checks itself; a new cell starts unchecked.
    Radio()->SetChecked(false);
  }
  TFrameRadioButton* Radio() { return static_cast<TFrameRadioButton*>(Control()); }
  void AccessValue(const std::u16string& newText, bool write, std::u16string& current) override {
    if (write) Radio()->SetChecked(newText == u"1");
    current = Radio()->Checked ? u"1" : u"0";
  }
  bool HasValue() override { return true; }

 protected:
  ~TRadioProp() override = default;
};

inline TOptionsProp* AllocTextProp(TDrawFrame* frame) { return New<TTextProp>(frame); }
inline TOptionsProp* AllocRadioProp(TDrawFrame* frame) { return New<TRadioProp>(frame); }

}  // namespace slm::test
