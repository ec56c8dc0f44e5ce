#include "toolkit/forms/kvFormServices.h"

#include <algorithm>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

// --- services ------------------------------------------------------------------------------------

void TFormServices::Dispose() {
  SetRootControl(nullptr);
  TRefObject::Dispose();
}

// The tag has one reference: the tag list's while it is in one, the services' in between.
void TFormServices::SetRootControl(TRootControl* root) {
  if (mRootTag && mRoot) mRoot->TagList()->Remove(mRootTag);
  mRoot = root;
  if (root) {
    if (!mRootTag) mRootTag = New<TRootTag>(this);
    root->TagList()->Add(mRootTag);
  } else if (mRootTag) {
    TRootTag* tag = mRootTag;
    mRootTag = nullptr;
    tag->Services = nullptr;
    tag->Free();
  }
}

void TRootTag::Dispose() {
  if (Services && Services->mRootTag == this) {
    Services->mRootTag = nullptr;
    Services->mRoot = nullptr;
  }
  Services = nullptr;
  TRefObject::Dispose();
}

TFormServices* GetControlFormServices(TFrameControl* control) {
  TRootControl* root = control ? GetRootControl(control) : nullptr;
  if (!root) return nullptr;
  auto* tag = root->FindTag<TRootTag>();
  return tag ? tag->Services : nullptr;
}

bool PopupMenuAt(TFormServices* services, TMenuDesc* menu, int32_t x, int32_t y, bool takeOver) {
  if (!services || !menu) {
    if (menu && takeOver) menu->Free();
    return false;
  }
  menu->PopupPoint = TPoint{x, y};
  return services->PopupMenu(menu, takeOver);
}

// --- menu descriptions ---------------------------------------------------------------------------

TMenuDesc::TMenuDesc(const std::u16string& name) : TEvents(nullptr, 16), mName(name) {
  SetSender(this);
  Items.reserve(16);
}

void TMenuDesc::Dispose() {
  Clear();
  TEvents::Dispose();
}

TMenuDesc* TMenuDesc::AddItem(const std::u16string& caption, const std::string& key, bool enabled) {
  TMenuItemDesc item;
  item.Caption = caption;
  item.Key = key;
  item.Disabled = !enabled;
  Items.push_back(std::move(item));
  return this;
}

TMenuDesc* TMenuDesc::AddCommand(const std::u16string& caption, int32_t command, bool enabled) {
  AddItem(caption, std::string(), enabled);
  Items.back().Command = command;
  return this;
}

TMenuDesc* TMenuDesc::AddHandler(TEventHandler* handler, bool recursive, int32_t tag) {
  AddTaggedHandler(kMenuChosen, tag, handler);
  if (recursive)
    for (TMenuItemDesc& item : Items)
      if (item.SubMenu) item.SubMenu->AddHandler(handler, true, tag);
  return this;
}

void TMenuDesc::Clear() {
  for (TMenuItemDesc& item : Items)
    if (item.SubMenu) FreeAndNil(item.SubMenu);
  Items.clear();
}

void TMenuDesc::Assign(TMenuDesc* other) {
  Clear();
  if (!other || other == this) return;
  for (const TMenuItemDesc& source : other->Items) {
    TMenuItemDesc item = source;
    if (source.SubMenu) {
      item.SubMenu = New<TMenuDesc>(source.SubMenu->Name());
      item.SubMenu->Assign(source.SubMenu);
    }
    Items.push_back(std::move(item));
  }
}

void TMenuDesc::ChooseItem(int32_t index) {
  TRef<TMenuDesc> keep = TRef<TMenuDesc>::Share(this);
  const int32_t previous = mChosen;
  mChosen = index;
  try {
    Fire(kMenuChosen, nullptr);
  } catch (...) {
    mChosen = previous;
    throw;
  }
  mChosen = previous;
}

std::string TMenuDesc::GetSelectedKey() const {
  if (mChosen < 0 || mChosen >= Count()) return std::string();
  return Items[static_cast<size_t>(mChosen)].Key;
}

int32_t TMenuDesc::GetSelectedCommand() const {
  if (mChosen < 0 || mChosen >= Count()) return -1;
  return Items[static_cast<size_t>(mChosen)].Command;
}

// --- word scans ----------------------------------------------------------------------------------

bool IsWordDelimiter(char16_t c) {
  return c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 127);
}

int32_t NextWordStart(const std::u16string& text, int32_t position) {
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = std::max(position, 1);
  auto at = [&](int32_t index) { return text[static_cast<size_t>(index - 1)]; };
  while (i <= length && IsWordDelimiter(at(i))) ++i;
  while (i <= length && !IsWordDelimiter(at(i))) ++i;
  while (i <= length && IsWordDelimiter(at(i))) ++i;
  return std::min(i, length + 1);
}

int32_t PrevWordStart(const std::u16string& text, int32_t position) {
  int32_t i = std::min(position, static_cast<int32_t>(text.size()));
  auto at = [&](int32_t index) { return text[static_cast<size_t>(index - 1)]; };
  while (i >= 1 && IsWordDelimiter(at(i))) --i;
  while (i >= 1 && !IsWordDelimiter(at(i))) --i;
  return std::max(i, 0);
}

TFrameEditText* CreateFrameEditText(TDrawFrame* frame, TControlStyles* styles) {
  return New<TFrameEditText>(frame, styles ? styles : GlobalDefaultStyles());
}

}  // namespace slm
