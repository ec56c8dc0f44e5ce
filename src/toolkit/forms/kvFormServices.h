// What a control reaches of the form that hosts its tree: TFormServices, found from any control
// through the tag it keeps on the root control; TMenuDesc, a toolkit-neutral popup-menu
// description the host turns into a native menu; and the word scans and edit factory the edit
// controls share. The host side implements the services. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TControlStyles;
class TDrawFrame;
class TFrameControl;
class TFrameEditText;
class TMenuDesc;
class TRootControl;
class TRootTag;

class TFormServices : public TRefObject {
 public:
  TFormServices() = default;
  // SetRootControl(nil), then the inherited clean-up.
  void Dispose() override;
  // Moves the root tag from the old root's tag list to the new one's (none without a root).
  virtual void SetRootControl(TRootControl* root);
  // Shows the menu as a popup at its popup point after the current message; the choice comes
  // back as the menu's code 13. takeOver: the host keeps the caller's reference, else adds one.
  virtual bool PopupMenu(TMenuDesc* menu, bool takeOver) = 0;
  // A screen point (or none) for the host's drawing surface; nothing in the base.
  virtual void SetPointerPosition(bool show, const TPoint& screen) {
    (void)show;
    (void)screen;
  }

  TRootControl* RootControl() const { return mRoot; }

 protected:
  ~TFormServices() override = default;

 private:
  friend class TRootTag;
  TRootControl* mRoot = nullptr;
  TRootTag* mRootTag = nullptr;
};

// The link from a root control back to its services, kept in the root's tag list.
class TRootTag : public TRefObject {
 public:
  explicit TRootTag(TFormServices* services) : Services(services) {}
  // Clears the services' root tag.
  void Dispose() override;
  TFormServices* Services;

 protected:
  ~TRootTag() override = default;
};

// The services of the form hosting the control's tree; nil when any link is missing.
TFormServices* GetControlFormServices(TFrameControl* control);
// False when services or menu are nil; otherwise stores (x, y) as the menu's popup point and
// answers PopupMenu. With takeOver the menu's reference is the host's even when this fails.
bool PopupMenuAt(TFormServices* services, TMenuDesc* menu, int32_t x, int32_t y, bool takeOver);

// Check kinds of menu items.
constexpr uint8_t kMenuCheckNone = 0;
constexpr uint8_t kMenuCheckMark = 1;
constexpr uint8_t kMenuCheckRadio = 2;
constexpr uint8_t kMenuCheckedRadio = 3;

// The event code of a menu choice.
constexpr int32_t kMenuChosen = 13;

struct TMenuItemDesc {
  std::u16string Caption;  // "-" is a separator
  std::string Key;
  int32_t Command = 0;
  bool Disabled = false;
  uint16_t Shortcut = 0;
  uint8_t CheckKind = kMenuCheckNone;
  TMenuDesc* SubMenu = nullptr;  // owned
};

class TMenuDesc : public TEvents {
 public:
  explicit TMenuDesc(const std::u16string& name);
  // Clear, then the inherited clean-up.
  void Dispose() override;

  TMenuDesc* AddItem(const std::u16string& caption, const std::string& key, bool enabled);
  TMenuDesc* AddCommand(const std::u16string& caption, int32_t command, bool enabled);
  TMenuDesc* AddSeparator() { return AddItem(u"-", std::string(), true); }
  // Registers the handler for code 13 with the tag (on every sub-menu too when recursive).
  TMenuDesc* AddHandler(TEventHandler* handler, bool recursive, int32_t tag);
  // Frees the sub-menus and empties the items.
  void Clear();
  // Clear, then a deep copy of the other's items.
  void Assign(TMenuDesc* other);
  // Reports the item as chosen (code 13, this menu as sender); the chosen index is restored
  // afterwards, also when a handler raises.
  void ChooseItem(int32_t index);
  // The chosen item's key (empty) and command (-1) while a choice is reported.
  std::string GetSelectedKey() const;
  int32_t GetSelectedCommand() const;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TMenuItemDesc& Item(int32_t index) { return Items[static_cast<size_t>(index)]; }
  const std::u16string& Name() const { return mName; }
  int32_t ChosenIndex() const { return mChosen; }

  std::vector<TMenuItemDesc> Items;
  TPoint PopupPoint;
  int32_t MarkedIndex = -1;

 protected:
  ~TMenuDesc() override = default;

 private:
  std::u16string mName;
  int32_t mChosen = -1;
};

// Word scans on 1-based character positions. Word characters are letters, digits and everything
// from 128 up; all other codes below 128 separate words.
bool IsWordDelimiter(char16_t c);
// From the position (at least 1) over separators, word characters, then separators: the index of
// the character reached (length + 1 at the end).
int32_t NextWordStart(const std::u16string& text, int32_t position);
// From the position backwards over separators, then word characters: the index of the separator
// before that word (0 at the start), which as a caret offset is the word's start.
int32_t PrevWordStart(const std::u16string& text, int32_t position);

// A new single-line edit on the frame, with the global default styles when none are given.
TFrameEditText* CreateFrameEditText(TDrawFrame* frame, TControlStyles* styles);

}  // namespace slm
