// The tool bar kit: TToolBarHelper turns any frame control into a configurable tool bar (or, as
// TToolBarHelper_StatusBar, a status bar): an ordered list of named item controls laid out in one
// row between margins. TToolBarStore keeps the named bars of one window and rebuilds each from a
// layout document (sections named as the bars, keys "item1", "item2" ... valued "name,1" for shown
// and "name,0" for hidden items) through an item factory; TToolControlHelper is the factory the
// editor's windows use, choosing each item's creator by its name.
//
// Ownership: item controls are children of the host's frame and die with it; a bar never frees
// them except where an operation says so (LoadToolBar). A bar belongs to whoever made it (the
// store for its own bars); a registered bar also sits in its host's tag list, so FindTag finds it,
// and leaves that list when the host goes first. Sizes are design pixels at 96 dpi scaled by the
// control styles (halves to even). Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "foundation/core/kvHashLists.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TDrawFrame;
class TFrameCaption;
class TIniSection;
class TStringList;
class TToolBarHelper;

// Alignments of a bar.
constexpr uint8_t kToolAlignLeft = 0;
constexpr uint8_t kToolAlignNone = 1;  // items start at x = 0 (a status bar lays nothing out)
constexpr uint8_t kToolAlignRight = 2;

// Kinds of TToolBarStore::AddToolBar.
constexpr int32_t kToolBarKind = 0;
constexpr int32_t kStatusBarKind = 1;

// The toolkit's standard and small gaps, in design pixels.
constexpr int32_t kToolStandardGap = 10;
constexpr int32_t kToolSmallGap = 3;

// A new child frame of the parent on top of its others (nil for nil): where an item is made.
TDrawFrame* NewToolItemFrame(TDrawFrame* parent);

// Makes one item: a new control whose frame is a child of the given draw frame. The user data is
// the item's parameter text from the definition section.
using TToolItemCreator = TFrameControl* (*)(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData);

// A 1 + 1 pixel etched vertical line, the divider between tool items.
class TFrameDivControl : public TFrameControl {
 public:
  explicit TFrameDivControl(TDrawFrame* frame) : TFrameControl(frame) {}
  void Paint(TDrawSurface* surface) override;

 protected:
  ~TFrameDivControl() override = default;
};

class TToolBarHelper : public TEventHandler {
 public:
  // Subscribes to the host's resizes (and its destruction). Registered: joins the host's tag list.
  TToolBarHelper(TFrameControl* host, const std::u16string& name, bool registered);
  void Dispose() override;
  // Everything but the destruction of an item or the host is ignored while updates are held.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  virtual void Realign();
  // Realigns unless updates are held.
  virtual void Changed();
  // Takes the entry out and stops following its control; neither frees the control nor touches
  // the name index. True when the index was below the item count.
  virtual bool DeleteItem(int32_t index);
  // Returns the position, or -1 for a nil control. A control already on the bar is removed first;
  // the position is clamped to the item count.
  virtual int32_t InsertItem(int32_t position, const std::u16string& name, bool subscribeChange,
                             bool subscribeClick, TFrameControl* control);

  int32_t GetItemCount() const;
  std::u16string GetItemName(int32_t index) const;
  // Nil when the entry holds no control (or the index is out of range).
  TFrameControl* GetItemControl(int32_t index) const;
  // Empty when the control is no item.
  std::u16string GetItemNameOf(TFrameControl* control) const;
  int32_t IndexOfControl(TFrameControl* control, int32_t start) const;
  // By Unicode case folding, from start on; -1 when none.
  int32_t IndexOfName(const std::u16string& name, int32_t start) const;
  // The first control registered under the name (any case), nil when none.
  TFrameControl* FindItemControl(const std::u16string& name);
  // The host's frame: the parent of new items (nil once the host is gone).
  TDrawFrame* GetDrawFrame() const;

  // Makes the item with the creator, names the control after the item and inserts it (no
  // subscriptions). Returns the control, nil when the creator made none or the bar has no host.
  TFrameControl* AddCustomItem(int32_t position, TToolItemCreator creator, const std::u16string& userData,
                               const std::u16string& name);
  // DeleteItem of the control's entry and ForgetName; true when it was an item.
  bool RemoveControl(TFrameControl* control);
  // Removes the first item of the name and returns its control, which the caller frees.
  TFrameControl* RemoveItemByName(const std::u16string& name);
  // Removes the control from the name's list, or the whole name when control is nil.
  void ForgetName(const std::u16string& name, TFrameControl* control);
  // Moves an entry (the position clamped), keeping its control's subscriptions.
  void MoveItem(int32_t from, int32_t to);

  void BeginUpdate() { ++mUpdateCount; }
  // Never below 0; at 0 Changed.
  void EndUpdate();
  bool IsUpdating() const { return mUpdateCount > 0; }

  uint8_t GetAlign() const { return mAlign; }
  void SetAlign(uint8_t align);
  int32_t GetSpacing() const { return mSpacing; }
  // Realigns at once when different, even while updates are held.
  void SetSpacing(int32_t spacing);
  // Left, top, right, bottom.
  TRect GetMargins() const { return mMargins; }
  // Realigns at once.
  void SetMargins(const TRect& margins);

  // The text lookup when set, else the language text of section "MainForm".
  void GetText(const std::u16string& key, const std::u16string& def, std::u16string& text);
  // Every item's caption (but "drive"'s) from GetText(item name, "").
  void Localize();

  TFrameControl* Host() const { return mHost; }
  const std::u16string& Name() const { return mName; }
  // Sender: the bar; items' events other than destruction and resizes come again from here, with
  // the item control as sender.
  TEvents* Events() const { return mEvents; }

  // (key, default, out text).
  std::function<void(const std::u16string& key, const std::u16string& def, std::u16string& text)> TextLookup;
  // (bar, item index): takes an item's click in place of the bar's events.
  std::function<void(TToolBarHelper* toolbar, int32_t index)> OnItemClick;

 protected:
  ~TToolBarHelper() override = default;
  // The top margin and the sum of the top and bottom margins.
  void ReadMargins(int32_t& top, int32_t& vertical) const;
  // The host is being destroyed, and with it every control on it.
  virtual void HostDestroyed();

  uint8_t mAlign = kToolAlignLeft;
  TFrameControl* mHost;
  int32_t mUpdateCount = 0;
  TStringList* mItems = nullptr;
  std::u16string mName;
  TRect mMargins;
  bool mRegistered;
  TEvents* mEvents = nullptr;
  THashList* mNameIndex = nullptr;
  int32_t mSpacing = 0;

 private:
  void ItemDestroyed(TFrameControl* control);
};

class TToolBarHelper_StatusBar : public TToolBarHelper {
 public:
  using TToolBarHelper::TToolBarHelper;
  void Dispose() override;
  void Realign() override;
  bool DeleteItem(int32_t index) override;
  int32_t InsertItem(int32_t position, const std::u16string& name, bool subscribeChange, bool subscribeClick,
                     TFrameControl* control) override;

  // The divider after (or, right-aligned, before) the item at the index; nil when none.
  TFrameDivControl* DividerAt(int32_t index) const;
  // The item's width when it was inserted (0 out of range).
  int32_t MinimumWidthAt(int32_t index) const;

 protected:
  ~TToolBarHelper_StatusBar() override = default;
  // The dividers die with the host: the bar lets go of them without freeing them again.
  void HostDestroyed() override;

 private:
  TList* mDividers = nullptr;
  TGrowArray<int32_t> mMinWidths;
};

// A new bar on the host (kind: a TToolBarHelper or a TToolBarHelper_StatusBar); the caller holds
// the reference.
TToolBarHelper* CreateToolBar(TFrameControl* host, const std::u16string& name, bool registered);
TToolBarHelper* CreateStatusBar(TFrameControl* host, const std::u16string& name, bool registered);

// A blank 10 x 10 control named "spacer".
TFrameControl* CreateToolBarSpacer(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData = {});
// A TFrameDivControl named "separator", 10 wide and as high as the root control less twice the
// small gap.
TFrameControl* CreateToolDivider(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData = {});

// The item names made as status labels (case-insensitive).
TStringList* StatusLabelItemNames();
bool IsStatusLabelItemName(const std::u16string& name);

// (item name, bar name, out user data): the item's creator, or nil to leave it out.
using TToolItemFactory =
    std::function<TToolItemCreator(const std::u16string& itemName, const std::u16string& toolbarName,
                                   std::u16string& userData)>;

class TToolBarStore : public TEventHandler {
 public:
  // Keeps a copy of the item-definition section (nil: none).
  explicit TToolBarStore(TIniSection* definitions);
  // Frees its bars and its copy.
  void Dispose() override;

  // A bar of the same name is freed and replaced in its entry, else a new entry is appended; the
  // new bar is registered in the host's tag list, takes the alignment and GetItemText as its text
  // lookup. Nil for a kind other than 0 and 1 (or a nil host).
  TToolBarHelper* AddToolBar(const std::u16string& name, TFrameControl* host, uint8_t align, int32_t kind);
  TToolBarHelper* FindToolBar(const std::u16string& name) const;
  int32_t ToolBarCount() const;
  TToolBarHelper* ToolBarAt(int32_t index) const;
  // The first control of that name in any bar, bars in the order they were added.
  TFrameControl* FindItem(const std::u16string& itemName) const;
  // RemoveItemByName on the first bar that has it; returns the control, which the caller frees.
  TFrameControl* RemoveItem(const std::u16string& itemName);
  void RealignAll();

  // Rebuilds the bar from the section's keys prefix + 1, prefix + 2 ... (see the file comment);
  // nothing for an unknown bar. A nil section empties the bar.
  void LoadToolBar(const std::u16string& toolbarName, TIniSection* layout, const std::u16string& prefix);

  // The caption of an item: the "MainForm" language text under the key of "localkey_" + name (the
  // name itself when that key's first field is empty) with its second field as default.
  void GetItemText(const std::u16string& itemName, const std::u16string& def, std::u16string& text);

  // Item state by name; each does nothing when no bar has the item.
  void SetItemEnabled(const std::u16string& itemName, bool enabled);
  bool IsItemEnabled(const std::u16string& itemName) const;
  // The part before the first "|"; empty removes the hint.
  void SetItemHint(const std::u16string& itemName, const std::u16string& text);
  // The text of a comment item's edit.
  void SetCommentText(const std::u16string& itemName, const std::u16string& text);
  // The caption of a push button, speed button, plain caption or comment item; text unchanged
  // for other kinds.
  void GetItemCaption(const std::u16string& itemName, std::u16string& text) const;
  // Sets the caption of a push button, speed button, publish button, plain caption or the label
  // of a comment; returns the item control (the label for a comment), nil when none.
  TFrameControl* SetItemCaption(const std::u16string& itemName, const std::u16string& text);

  TIniSection* Definitions() const { return mDefinitions; }

  TToolItemFactory ItemFactory;

 protected:
  ~TToolBarStore() override = default;

 private:
  TStringList* mToolBars = nullptr;
  TIniSection* mDefinitions = nullptr;
};

class TToolControlHelper : public TRefObject {
 public:
  // Keeps a copy of the item-definition section (nil: none).
  explicit TToolControlHelper(TIniSection* definitions);
  void Dispose() override;
  // userData = the value of the item's key in the definitions (empty when absent); the creator by
  // the item's name and the bar's name.
  TToolItemCreator CreateItem(const std::u16string& itemName, const std::u16string& toolbarName,
                              std::u16string& userData);
  // The factory for a store: this helper's CreateItem (the store does not hold the helper).
  TToolItemFactory Factory();

 protected:
  ~TToolControlHelper() override = default;

 private:
  TIniSection* mDefinitions = nullptr;
};

// The caption control an item shows its text in: the label of a comment, the caption of a push,
// speed or publish button, or the item itself when it is a plain caption; nil otherwise.
TFrameCaption* ToolItemCaption(TFrameControl* item);
// Sets the caption's text and shows its child "spacer" only while the text is not empty.
void SetToolCaptionText(TFrameCaption* caption, const std::u16string& text);

}  // namespace slm
