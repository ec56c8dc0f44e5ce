// The common frame of the toolkit-drawn dialogs: TFrameDialogForm, a form component holding a
// content panel above a right-aligned row of buttons, which ends its host form with OK or Cancel
// when the button of that name is clicked. Also THyperlinkHelper, which makes a caption act as a
// link, and path captions that cut a long folder but never the file name. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TFrameButton;

// The names that make a button end the dialog.
extern const char kOkButtonName[];
extern const char kCancelButtonName[];

class TButtonsPanel : public TFramePanel {
 public:
  // Margins and spacing are scaled by the styles' factors here.
  TButtonsPanel(TDrawFrame* frame, TControlStyles* styles);
  void AfterResize() override;
  void Change(void* param) override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // Nil when out of range.
  TFrameButton* GetButton(int32_t index) const;
  int32_t ButtonCount() const { return static_cast<int32_t>(mButtons.size()); }
  // A button from the button factory with the name and caption; the listener (or none) follows
  // its clicks. The first added button is the leftmost.
  TFrameButton* AddButton(const std::u16string& caption, const std::string& name, TEventHandler* listener);
  // Right to left from the right margin, each centred vertically.
  void LayoutButtons();

  std::function<void(TObject* sender, void* param)> OnChange;
  int32_t MarginLeft;
  int32_t MarginTop;
  int32_t MarginRight;
  int32_t MarginBottom;
  int32_t Spacing;

 protected:
  ~TButtonsPanel() override = default;

 private:
  std::vector<TFrameButton*> mButtons;
};

class TFrameDialogForm : public TFormComponent {
 public:
  TFrameDialogForm(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  // The content panel takes the dialog background colour.
  void CreateContent() override;

  // Both made on first use.
  TFramePanel* ClientPanel();
  TButtonsPanel* ButtonsPanel();
  // An empty caption takes the language text ("Common", "BtnOk"; "Ok" without one). Enter.
  TFrameButton* AddOkButton(const std::u16string& caption);
  // The same with "BtnCancel" ("Cancel"). Esc.
  TFrameButton* AddCancelButton(const std::u16string& caption);
  // The buttons row at the bottom at its preferred height, the content panel above it.
  void Layout();
  // Sizes the dialog so the content panel gets width x height; the buttons panel must exist.
  void SetClientSize(int32_t width, int32_t height);

 protected:
  ~TFrameDialogForm() override = default;

 private:
  TFramePanel* mClient = nullptr;
  TButtonsPanel* mButtons = nullptr;
};

// The text of the key in the language's "Common" section; def when there is none.
std::u16string CommonLanguageText(const char* key, const char16_t* def);

// The dialog background: the button face moved toward the window colour by 176 of 256.
TArgbColor DialogBackgroundColor(TControlStyles* styles);

class THyperlinkHelper : public TEventHandler {
 public:
  // The caption takes the mouse; the helper joins its tag list and keeps its text colour.
  explicit THyperlinkHelper(TFrameCaption* caption);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void SetLinkColor(bool linkColor);
  void SetInactive(bool inactive);
  // Underline and colour for the state: disabled, hovered, link colour or the saved colour.
  void UpdateFont(bool hovered);

  TFrameCaption* Caption() const { return mCaption; }
  bool Inactive() const { return mInactive; }
  bool Hovered() const { return mHovered; }
  bool TransparentWhenInactive = false;

 protected:
  ~THyperlinkHelper() override = default;

 private:
  TFrameCaption* mCaption;
  bool mInactive = false;
  bool mLinkColor = false;
  bool mHovered = false;
  TRgbColor mSavedColor;
};

// The helper in the control's tag list, made on first use (the control must be a caption); nil
// for nil.
THyperlinkHelper* GetHyperlinkHelper(TFrameControl* control);

// A caption that takes its parent's height whenever the parent is resized.
class TCaption2 : public TFrameCaption {
 public:
  explicit TCaption2(TDrawFrame* frame) : TFrameCaption(frame) {}
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

 protected:
  ~TCaption2() override = default;
};

// The caption's file-name tail (its first child named "fn"); made when asked, else nil.
TFrameCaption* GetPathTailCaption(TFrameCaption* caption, bool create);
// Shows the folder part in the caption and "\" plus the file name in the tail, so a long folder
// is cut while the file name stays whole. A path without a folder shows whole, without tail.
void SetPathCaption(TFrameCaption* caption, const std::u16string& path);

}  // namespace slm
