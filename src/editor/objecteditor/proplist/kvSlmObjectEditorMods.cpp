/*
 * Builds the add-modifier menus from the mods catalogue, writes the chosen entries into keyframe
 * nodes and shows a keyframe's modifiers as rows that can be folded, edited, moved, disabled and
 * removed. A menu key holds a catalogue path and a target field; AddModFromKey walks the same path
 * to clone the entry. A typed value goes from panel to row to filter and then out through the
 * list's OnChange. Structural changes are made on the node tree and reported, while the rows
 * themselves stay as they are until the list is filled again. Rows are pooled, with Count marking
 * how many are in use.
 */
#include "editor/objecteditor/proplist/kvSlmObjectEditorMods.h"

#include <algorithm>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/controls/edits/kvFloatEditHelper.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/streams/kvFileUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/pixels/kvColorTypes.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {

namespace {

constexpr const char* kModsUnitPath = "SlmLib2\\ObjectEditor\\kvSlmObjectEditorMods";

std::u16string gCatalogFile;

// A catalogue node carries its kind in its value, such as Mod, Filter or Group, while its name is
// the entry's own.
bool HasClass(TIniList* node, const char16_t* cls) { return node != nullptr && SameTextW(node->GetValue(), cls); }

// The menu's item for one entry of a section or group, and the sub-menus of its groups; counts the
// entries added.
void AddEntries(TMenuDesc* menu, TIniList* list, const std::u16string& path, const char16_t* cls,
                const std::u16string& target, int32_t& added) {
  // A null list adds nothing, so a section absent from the catalogue needs no test by the callers.
  for (TIniObject* child = list ? list->FirstObject() : nullptr; child; child = list->NextObject(child)) {
    const std::u16string name = child->GetName();
    const std::u16string childPath = path + u"." + name;
    if (HasClass(child, cls)) {
      // The key is the full path from the section, then a colon and the target: Wave under
      // Valuemods for Pos.X gives "Valuemods.Wave:Pos.X". Without a target the colon is left out,
      // and AddModFromKey then writes no dst.
      const std::u16string key = target.empty() ? childPath : childPath + u":" + target;
      menu->AddItem(ModEntryCaption(name), WideToUTF8(key), true);
      ++added;
    } else if (HasClass(child, u"Group")) {
      TRef<TMenuDesc> sub = TRef<TMenuDesc>::Adopt(New<TMenuDesc>(name));
      // Counted apart from added, so that a group without a usable entry at any depth can be told
      // from one with entries.
      int32_t inGroup = 0;
      AddEntries(sub.Get(), child, childPath, cls, target, inGroup);
      if (inGroup == 0) continue;  // an empty group would be a dead end
      menu->AddItem(ModEntryCaption(name), std::string(), true);
      menu->SetSubMenu(sub.Detach(), menu->Count() - 1);
      added += inGroup;
    }
  }
}

// The entries of a section, by its name as the key's first part.
void AddSection(TMenuDesc* menu, TIniFile* catalog, const char16_t* section, const char16_t* cls,
                const std::u16string& target, int32_t& added) {
  // The section name serves twice: to find the list and as the first part of each key, which
  // AddModFromKey looks up again.
  AddEntries(menu, FindSection(catalog, section), section, cls, target, added);
}

// The field names of a group.
std::vector<std::u16string> GroupFields(int32_t group) {
  // The range is half open: end is one past the group's last field.
  int32_t first = 0, end = 0;
  GroupFieldRange(group, first, end);
  std::vector<std::u16string> names;
  for (int32_t f = first; f < end; ++f) names.emplace_back(AnimatedField(f).Name);
  return names;
}

}  // namespace

// Brings the keyframe in memory in line with its node after modifiers were added there. It does
// nothing unless the keyframe has both a node and an owner, since Load needs the owner's timing.
// The owner's ranges are recomputed before it is told of the change, so its listeners meet the new
// ones.
void ReloadModifiers(TSlmKeyFrame* keyFrame) {
  if (keyFrame == nullptr || keyFrame->Node == nullptr || keyFrame->Owner == nullptr) return;
  const double time = keyFrame->Time;
  // Kept along with the time, because Load may replace both.
  const uint8_t origin = keyFrame->Origin;
  keyFrame->Load(keyFrame->Node, keyFrame->Owner->Timing);
  // The time in memory may be ahead of the node's (a running edit): it stays.
  keyFrame->Time = time;
  keyFrame->Origin = origin;
  keyFrame->Owner->RecomputeModRanges();
  keyFrame->Owner->KeyFramesChanged(false);
}

namespace {

// The filters of a chain in document order (a chain is linked from its last node back).
std::vector<TObjectFilter*> ChainInOrder(TObjectFilter* chain) {
  std::vector<TObjectFilter*> filters;
  for (TObjectFilter* f = chain; f; f = f->Next) filters.push_back(f);
  std::reverse(filters.begin(), filters.end());
  return filters;
}

}  // namespace

// --- catalogue ---------------------------------------------------------------------------------

std::u16string ModsCatalogFile() {
  // A path set by SetModsCatalogFile wins; next comes the program's shared data folder, and
  // without a program object a path relative to the program.
  if (!gCatalogFile.empty()) return gCatalogFile;
  TSlmProgram* program = GetSlmProgram();
  if (program == nullptr) return ExpandProgramRelativePath(u"data/Mods/mods.ini");
  return program->SharedDataFolder + u"/Mods/mods.ini";
}

// An empty path brings back the default lookup.
void SetModsCatalogFile(const std::u16string& path) { gCatalogFile = path; }

// Reads the file anew on each call, so edits to the catalogue show in the next menu. Returns null
// when the file is missing or does not load; otherwise the caller owns the returned reference.
TIniFile* LoadModsCatalog() {
  const std::u16string path = ModsCatalogFile();
  if (!FileExistsW(path)) return nullptr;
  TRef<TIniFile> catalog = MakeRef<TIniFile>();
  if (!catalog->LoadFromFile(path)) return nullptr;
  return catalog.Detach();
}

// A name of the form "Section#Key" names its own language text: "Objects#Wave" looks up Wave in
// Objects. The hash needs text on both sides; "#Wave" and "Wave#" fall through to the "filter_"
// lookup. The raw name is passed as the default text in both cases.
std::u16string ModEntryCaption(const std::u16string& name) {
  const size_t hash = name.find(u'#');
  if (hash != std::u16string::npos && hash > 0 && hash + 1 < name.size())
    return GetLangText(name.substr(0, hash), name.substr(hash + 1), name);
  return GetLangText(u"Objects", u"filter_" + name, name);
}

// Returns a menu in every case, possibly an empty one: a group out of range or a catalogue that
// does not load gives no items. The menu's own key is "filter:" and the group number. The caller
// owns the returned reference.
TMenuDesc* BuildModsMenu(int32_t group, const std::u16string& groupCaption, bool speedOnly) {
  TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(New<TMenuDesc>(u"filter:" + IntToStrW(group)));
  if (group < 0 || group >= kGroupCount) return menu.Detach();
  TRef<TIniFile> catalog = TRef<TIniFile>::Adopt(LoadModsCatalog());
  if (!catalog) return menu.Detach();
  int32_t speed = 0;
  // Speed modifiers act on the group's time rather than on one field, so their target is the group
  // name followed by ".t". They come first, and with speedOnly the menu ends after them once there
  // are some.
  AddSection(menu.Get(), catalog.Get(), u"Speed", u"Mod", GroupName(group) + u".t", speed);
  if (speed > 0) {
    if (speedOnly) return menu.Detach();
    menu->AddSeparator();
  }
  int32_t added = 0;
  // Filters in the colour group get no target, so their keys are a bare path.
  if (group == kGroupColor) {
    AddSection(menu.Get(), catalog.Get(), u"Filters", u"Filter", std::u16string(), added);
  } else {
    const std::vector<std::u16string> fields = GroupFields(group);
    // A group with a single field has its modifiers directly in the menu; with more fields each
    // one gets a sub-menu, as the same modifier can go to any of them.
    if (fields.size() == 1) {
      AddSection(menu.Get(), catalog.Get(), u"Valuemods", u"Mod", fields[0], added);
    } else {
      for (const std::u16string& field : fields) {
        const size_t dot = field.find(u'.');
        // The part from the dot on is kept, dot included: the caption "Position" and the field
        // "Pos.X" give "Position.X". A field without a dot is appended whole.
        const std::u16string caption = groupCaption + (dot == std::u16string::npos ? field : field.substr(dot));
        TRef<TMenuDesc> sub = TRef<TMenuDesc>::Adopt(New<TMenuDesc>(field));
        int32_t inField = 0;
        AddSection(sub.Get(), catalog.Get(), u"Valuemods", u"Mod", field, inField);
        if (inField == 0) continue;
        menu->AddItem(caption, std::string(), true);
        menu->SetSubMenu(sub.Detach(), menu->Count() - 1);
        added += inField;
      }
    }
  }
  // A separator with nothing after it is dropped.
  if (added == 0 && menu->Count() > 0 && menu->Item(menu->Count() - 1).Caption == u"-") menu->Items.pop_back();
  return menu.Detach();
}

// Clones the catalogue entry named by the key into the keyframe's node and reloads the keyframe.
// Returns the new node's name and sets id to its fresh identifier; on failure it returns an empty
// name with an empty id and leaves the keyframe untouched.
std::u16string AddModFromKey(TSlmKeyFrame* keyFrame, const std::u16string& key, std::u16string& id) {
  id.clear();
  if (keyFrame == nullptr || keyFrame->Node == nullptr) return {};
  const size_t colon = key.find(u':');
  // The colon is split off first because the target may hold a dot of its own:
  // "Valuemods.Wave:Pos.X" gives the path "Valuemods.Wave" and the target "Pos.X". Without a
  // colon, substr takes the whole key.
  const std::u16string path = key.substr(0, colon);
  const std::u16string target = colon == std::u16string::npos ? std::u16string() : key.substr(colon + 1);
  const std::vector<std::u16string> parts = SplitOptionItems(path, u'.');
  // A path needs the section and at least one entry name.
  if (parts.size() < 2) return {};
  TRef<TIniFile> catalog = TRef<TIniFile>::Adopt(LoadModsCatalog());
  if (!catalog) return {};
  TIniList* parent = FindSection(catalog.Get(), parts[0]);
  TIniObject* entry = nullptr;
  for (size_t i = 1; i < parts.size() && parent != nullptr; ++i) {
    entry = nullptr;
    for (TIniObject* child = parent->FirstObject(); child; child = parent->NextObject(child))
      if (SameTextW(child->GetName(), parts[i])) {
        entry = child;
        break;
      }
    if (entry == nullptr) return {};
    // On the last part parent stays at the entry's container, which the naming below needs.
    if (i + 1 < parts.size()) parent = entry;
  }
  if (entry == nullptr) return {};
  // An entry with a hash in its name is a captioned preset, and its node takes the container's
  // name instead. For "Valuemods.Wave.Objects#Fast" the new node is called Wave, with the values
  // of the preset.
  const std::u16string name = entry->GetName().find(u'#') != std::u16string::npos ? parent->GetName() : entry->GetName();
  TIniObject* node = TIniObject::Create(keyFrame->Node, name, entry->GetValue());
  for (int32_t i = 0; i < entry->Count(); ++i)
    if (TIniItem* item = entry->Items(i)) node->Add(item->Clone());
  // Written after the cloned items, as is the id, so that the values for this keyframe are set on
  // the finished copy and the catalogue's own entry stays unchanged.
  if (!target.empty()) node->WriteString(u"dst", target);
  id = NewGuidText();
  node->WriteString(u"id", id);
  ReloadModifiers(keyFrame);
  return name;
}

// Appends clones of the source's child objects behind those the target already has; nothing is
// replaced. The two keyframes must have different nodes, since the loop walks one list while
// adding to the other. The reload runs once, after the last clone.
void CopyModsAndFilters(TSlmKeyFrame* target, const TSlmKeyFrame* source) {
  if (target == nullptr || source == nullptr || target->Node == nullptr || source->Node == nullptr) return;
  TIniObject* from = source->Node;
  bool copied = false;
  for (TIniObject* child = from->FirstObject(); child; child = from->NextObject(child)) {
    target->Node->Add(child->Clone());
    copied = true;
  }
  if (copied) ReloadModifiers(target);
}

// --- TModBtn -------------------------------------------------------------------------------------

void TModBtn::SetGlyph(int32_t glyph) {
  if (Glyph == glyph) return;
  Glyph = glyph;
  Invalidate();
}

void TModBtn::SetForcedHot(bool hot) {
  if (ForcedHot == hot) return;
  ForcedHot = hot;
  Invalidate();
}

void TModBtn::Paint(TDrawSurface* surface) {
  if (Glyph == 0) return;
  const TArgbColor colour = IsHot() ? 0xFF1E64C8u : 0xFF606060u;
  const int32_t cx = mWidth / 2, cy = mHeight / 2;
  // Half the glyph's height, at least 2 pixels. With r = 3 the right-pointing triangle is four
  // columns of 7, 5, 3 and 1 pixels, and the down-pointing one is the same in rows.
  const int32_t r = std::max(Scale(3), 2);
  if (Glyph == 1) {
    // A triangle pointing right.
    for (int32_t i = 0; i <= r; ++i) surface->FillRect(TRect{cx - r / 2 + i, cy - (r - i), cx - r / 2 + i + 1, cy + (r - i) + 1}, colour);
  } else if (Glyph == 2) {
    // A triangle pointing down.
    for (int32_t i = 0; i <= r; ++i) surface->FillRect(TRect{cx - (r - i), cy - r / 2 + i, cx + (r - i) + 1, cy - r / 2 + i + 1}, colour);
  } else {
    // Three square dots side by side, d + gap apart: with both at 2 they start at cx - 5, cx - 1
    // and cx + 3.
    const int32_t d = std::max(Scale(2), 2), gap = Scale(2);
    for (int32_t k = -1; k <= 1; ++k) {
      const int32_t x = cx + k * (d + gap) - d / 2;
      surface->FillRect(TRect{x, cy - d / 2, x + d, cy - d / 2 + d}, colour);
    }
  }
}

// The click fires on the press, not on the release: first the OnClick function, then the
// notification to event handlers. The base class gets the event afterwards in each case.
void TModBtn::MouseEvent(TMouseData* mouse) {
  if (mouse->Kind == kMouseMove && !Hot) {
    Hot = true;
    Invalidate();
  } else if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
    if (OnClick) OnClick(this);
    Notify(kCtlClick, nullptr);
  }
  TFrameControl::MouseEvent(mouse);
}

void TModBtn::MouseLeave() {
  if (Hot) {
    Hot = false;
    Invalidate();
  }
  TFrameControl::MouseLeave();
}

int32_t TModBtn::PtInControl(int32_t x, int32_t y) {
  if (!GlyphHitOnly) return TFrameControl::PtInControl(x, y);
  // The hit area is a square around the centre, larger than the drawn glyph: r = 6 takes 13 by 13
  // pixels. Points outside it count as not in the control.
  const int32_t r = std::max(Scale(6), 4);
  return std::abs(x - mWidth / 2) <= r && std::abs(y - mHeight / 2) <= r ? 1 : 0;
}

// --- TPropPanel ----------------------------------------------------------------------------------

TPropPanel::TPropPanel(TDrawFrame* frame, TSlmModProps* row, int32_t index) : TFrameControl(frame), Row(row), Index(index) {
  Caption = CreateFrameCaption(CreateChildFrame());
  Edit = CreateFrameEdit(CreateChildFrame(), nullptr);
  Edit->Events()->AddHandler(kCtlChange, this);
}

// Fits the panel to one parameter; a row calls it again on the same panel when it takes another
// filter. Updating is raised throughout, so a change event caused by the new range is not written
// back to the filter.
void TPropPanel::Setup(const TFilterParamInfo& info) {
  ++Updating;
  Kind = info.Type;
  Caption->SetCaption(GetLangText(u"Objects", u"filteropt_" + info.Caption, info.Caption));
  if (Kind == kFilterParamInt || Kind == kFilterParamFloat) {
    // The number helper is attached once and then kept, with its range, default and steps set anew
    // for each numeric parameter.
    if (Number == nullptr) Number = AttachFloatEditToCaption(Edit, Caption, 0, 0, true);
    Number->SetRange(kFloatRangeSlider | kFloatRangeClamp, info.Min, info.Max);
    Number->Default = info.Default;
    Number->Decimals = Kind == kFilterParamInt ? 0 : 3;
    const double span = info.Max - info.Min;
    // Steps follow the range: a float from 0 to 50 steps by 0.5 and 5, an integer from 0 to 255 by
    // 1 and 26. The lower limits keep a tiny or empty range from giving a step of zero.
    Number->Step = Kind == kFilterParamInt ? 1 : std::max(span / 100, 0.001);
    Number->BigStep = Kind == kFilterParamInt ? std::max(1.0, std::round(span / 10)) : std::max(span / 10, 0.01);
  }
  --Updating;
}

void TPropPanel::ShowValue(const std::u16string& text) {
  ++Updating;
  if (Number != nullptr) {
    // Only a different number is shown, so a value being typed is not reformatted.
    const double value = WideToByteString(text).ToFloatDef(Number->Default);
    std::u16string shown;
    Number->FormatValue(u'.', shown);
    // Shown text that does not parse becomes value + 1, which differs from value and so forces the
    // number to be set. An empty edit is filled as well, even where the helper already holds the
    // right number.
    if (TrimSpacesW(Edit->GetText()).empty() || WideToByteString(shown).ToFloatDef(value + 1) != value) Number->SetValue(value);
  } else if (Edit->GetText() != text) {
    Edit->SetText(text);
  }
  // Remembers the text as the helper formats it, not as it was passed in, so Apply compares two
  // texts of the same form.
  LastText = TypedText();
  --Updating;
}

std::u16string TPropPanel::TypedText() {
  if (Number == nullptr) return Edit->GetText();
  std::u16string text;
  Number->FormatValue(u'.', text);
  return text;
}

// Passes the edit's value to the row. A number that is not final is dropped when its text equals
// the last one shown or applied; a final one goes on even if unchanged.
void TPropPanel::Apply(bool final) {
  if (Kind == kFilterParamInt || Kind == kFilterParamFloat) {
    const std::u16string text = TypedText();
    if (text == LastText && !final) return;
    LastText = text;
    Row->ApplyParam(Index, text, final);
    return;
  }
  if (Kind < kFilterParamString || Kind > kFilterParamCombo) AssertFailed("Assertion failure", kModsUnitPath, 1164);
  // A colour is applied as final on each change, while plain text and combo values are sent as
  // edits still running.
  Row->ApplyParam(Index, Edit->GetText(), Kind == kFilterParamColor ? true : false);
}

void TPropPanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Changes made by Setup and ShowValue arrive here too; Updating keeps them from going back to
  // the filter.
  if (sender == Edit && code == kCtlChange && Updating == 0) Apply(Number != nullptr && Number->Final());
  TFrameControl::HandleEvent(sender, code, param);
}

void TPropPanel::AfterResize() {
  // The caption takes a little over half: at a width of 200 without scaling it gets 104, and the
  // edit starts at 108 with 92 left.
  const int32_t captionWidth = std::max(mWidth / 2 + Scale(8) - Scale(4), 0);
  Caption->SetPosition(0, 0);
  Caption->SetSize(captionWidth, mHeight);
  const int32_t x = captionWidth + Scale(4);
  const int32_t h = std::min(Edit->Height() > 0 ? Edit->Height() : Scale(22), mHeight);
  Edit->SetPosition(x, (mHeight - h) / 2);
  Edit->SetSize(std::max(mWidth - x, 0), h);
  TFrameControl::AfterResize();
}

// --- TSlmModProps --------------------------------------------------------------------------------

TSlmModProps::TSlmModProps(TDrawFrame* frame, TSlmModPropsList* list) : TFrameControl(frame), List(list) {
  Expander = New<TModBtn>(CreateChildFrame());
  Caption = CreateFrameCaption(CreateChildFrame());
  TFontParams bold;
  bold.Style = kFontBold;
  // The override covers the style part alone, leaving the text colour to GetFont, which greys
  // disabled rows.
  Caption->SetFontOverride(bold, static_cast<uint8_t>(kFontPartStyle));
  // The caption must receive the mouse itself, since a click on it folds the row just as the
  // expander does.
  Caption->MouseTransparent = false;
  Caption->Events()->AddHandlers({kCtlMouse, kCtlMouseLeave}, this);
  Options = New<TModBtn>(CreateChildFrame());
  Options->SetGlyph(3);
  Options->GlyphHitOnly = true;
  Expander->OnClick = [this](TModBtn*) { ToggleState(); };
  Options->OnClick = [this](TModBtn* button) {
    TMenuDesc* menu = BuildOptionsMenu();
    // The row listens to its own menu; the choice comes back to HandleEvent as kMenuChosen and
    // goes on to RunOption.
    menu->AddHandler(this, false, 0);
    TPoint at;
    button->ClientToScreen(0, button->Height(), at);
    if (!PopupMenuAt(GetControlFormServices(this), menu, at.X, at.Y, true)) return;
  };
}

void TSlmModProps::Dispose() {
  // The row holds one reference on its filter. It is given back once, and the pointer is cleared,
  // so a repeated Dispose does not free it again.
  if (!Released() && Filter) {
    Filter->Free();
    Filter = nullptr;
  }
  TFrameControl::Dispose();
}

// Binds the row to a filter, which must not be null. Level has to be set before, because greying
// depends on it. The first row of the list gets no divider space above it.
void TSlmModProps::SetFilter(TObjectFilter* filter, bool first) {
  if (filter == nullptr) AssertFailed("Assertion failure", kModsUnitPath, 564);
  if (filter != Filter) {
    // The new filter is referenced before the old one is let go.
    filter->AddRef();
    if (Filter) Filter->Free();
    Filter = filter;
  }
  HasDivider = !first;
  // State is 2 for open, 1 for folded and, further down, 0 for a filter without parameters, which
  // cannot be opened.
  State = IsStateOn(filter) ? 2 : 1;
  // In a list limited to speed, rows of another level are greyed even if their filter is enabled.
  Greyed = filter->Disabled != 0 || (List->SpeedOnly && Level != kModRowSpeed);
  SetEnabled(!Greyed);
  filter->GetParamInfo(Params);
  if (Params.size() > 64) AssertFailed("Assertion failure", kModsUnitPath, 1030);
  // Panels are added but not removed: a row that goes from five parameters to two keeps five
  // panels, and Layout hides the last three.
  while (Panels.size() < Params.size())
    Panels.push_back(New<TPropPanel>(CreateChildFrame(), this, static_cast<int32_t>(Panels.size())));
  for (size_t i = 0; i < Params.size(); ++i) Panels[i]->Setup(Params[i]);
  if (Params.empty()) State = 0;
  RefreshValues();
}

void TSlmModProps::RefreshValues() {
  if (Filter == nullptr) return;
  std::u16string text;
  Filter->GetCaption(text);
  Caption->SetCaption(text);
  Expander->SetGlyph(State == 2 ? 2 : State == 1 ? 1 : 0);
  for (size_t i = 0; i < Params.size(); ++i) {
    std::u16string value;
    Filter->GetParamText(static_cast<int32_t>(i), value);
    Panels[i]->ShowValue(value);
  }
}

// Places the children for the given width and returns the height needed; the row's own size is set
// by the list. Without scaling, a folded first row is 18 high, and an open later row with two
// parameters is 8 + 18 + 6 + 2 * 30 = 92.
int32_t TSlmModProps::Layout(int32_t width) {
  int32_t y = 0;
  if (HasDivider) y = ScaleX(8);
  const int32_t h = ScaleY(18);
  Expander->SetPosition(0, y + ScaleY(1));
  Expander->SetSize(ScaleX(12), h - ScaleY(1));
  const int32_t optionsSize = ScaleX(16);
  Options->SetPosition(std::max(width - optionsSize, 0), y + (h - optionsSize) / 2);
  Options->SetSize(optionsSize, optionsSize);
  const int32_t captionX = ScaleX(12) + ScaleX(2);
  Caption->SetPosition(captionX, y);
  Caption->SetSize(std::max(width - optionsSize - captionX, 0), h);
  y += h;
  const bool expanded = State == 2;
  if (expanded && !Params.empty()) y += ScaleY(6);
  for (size_t i = 0; i < Panels.size(); ++i) {
    TPropPanel* panel = Panels[i];
    const bool shown = expanded && i < Params.size();
    panel->SetVisible(shown);
    if (!shown) continue;
    panel->SetPosition(ScaleX(20), y);
    panel->SetSize(std::max(width - ScaleX(20), 0), ScaleY(30));
    y += ScaleY(30);
  }
  // Folding hides the panels, so focus inside one of them is dropped rather than left in an
  // invisible edit. The two buttons stay visible and may keep it.
  if (!expanded && FocusedChild() != nullptr && FocusedChild() != Expander && FocusedChild() != Options)
    SetFocusedChild(nullptr);
  return y;
}

void TSlmModProps::ToggleState() {
  if (State == 0 || Filter == nullptr) return;
  State = State == 2 ? 1 : 2;
  // Stored for the filter as well, since SetFilter asks IsStateOn when rows are filled again.
  SetState(Filter, State == 2);
  Expander->SetGlyph(State);
  if (!Params.empty()) {
    // The list is laid out before the report, so a listener that asks for its height gets the new
    // one.
    List->Layout();
    List->Report(kModChangeHeight, this, -1);
  }
}

// An index outside the current parameters is ignored. A result of 2 or more from SetParamText
// refreshes all of the row's values, as one parameter can alter others. A final value with a
// result of 0 or less ends without a report.
void TSlmModProps::ApplyParam(int32_t index, const std::u16string& text, bool final) {
  if (Filter == nullptr || index < 0 || index >= static_cast<int32_t>(Params.size())) return;
  const int32_t changed = Filter->SetParamText(index, text);
  if (changed >= 2) RefreshValues();
  if (changed <= 0 && final) return;
  // The filter stored the value in its node already.
  if (final) {
    List->Report(kModChangeCommitted, this, index);
  } else {
    List->Report(kModChangeEditing, this, index);
  }
}

// Command ids are shared with RunOption and MoveRow: 6 switches the filter off or on, 5 removes
// it, 1 and 3 move it to the start or end of its block, 2 and 4 by one place up or down.
TMenuDesc* TSlmModProps::BuildOptionsMenu() {
  TMenuDesc* menu = New<TMenuDesc>(u"mod.opt");
  const bool off = Filter != nullptr && ReadInteger(FindKey(Filter->Node, u"Disable"), 0) == 1;
  menu->AddCommand(GetLangText(u"Objects", u"DisableFilter", u"!DisableFilter"), 6, true);
  menu->SetItemChecked(off ? kMenuCheckMark : kMenuCheckNone, 0);
  menu->AddCommand(GetLangText(u"Objects", u"Button_Remove", u"!Delete"), 5, true);
  menu->AddSeparator();
  int32_t index = 0;
  for (int32_t i = 0; i < List->RowCount(); ++i)
    if (List->Row(i) == this) index = i;
  int32_t first = 0, last = 0;
  // Moves stay within the row's block, so for a block of rows 2 to 4, row 2 can only move down and
  // row 4 only up.
  List->BlockOf(index, first, last);
  auto caption = [](const char16_t* key) {
    std::u16string text;
    GetLocalTextMarked(u"Objects", key, text);
    return GetLangText(u"Objects", key, text);
  };
  menu->AddCommand(caption(u"M_LabelOrderFrontOne"), 2, index > first);
  menu->AddCommand(caption(u"M_LabelOrderBackOne"), 4, index < last);
  menu->AddCommand(caption(u"M_LabelOrderFront"), 1, index > first);
  menu->AddCommand(caption(u"M_LabelOrderBack"), 3, index < last);
  return menu;
}

void TSlmModProps::RunOption(int32_t id) {
  if (Filter == nullptr) return;
  int32_t index = -1;
  for (int32_t i = 0; i < List->RowCount(); ++i)
    if (List->Row(i) == this) index = i;
  switch (id) {
    case 6:
      // Switching back on removes the key instead of writing 0, so an enabled filter has no
      // Disable entry in its node.
      if (ReadInteger(FindKey(Filter->Node, u"Disable"), 0) == 1) RemoveNodeKey(Filter->Node, u"Disable");
      else WriteInteger(FindOrAddKey(Filter->Node, u"Disable"), 1);
      BumpRevision(Filter);
      List->Report(kModChangeStructure, nullptr, -1);
      break;
    case 5: {
      // A listener may refill the list during the report, making this row let go of its filter;
      // the extra reference keeps the filter alive until its node pointer has been cleared.
      TRef<TObjectFilter> held = TRef<TObjectFilter>::Share(Filter);
      TIniItem* node = Filter->Node;
      if (node != nullptr && node->Detach()) {
        // Reported after the node has left the tree but before it is freed: a reload no longer
        // finds it, while filters still pointing at it stay valid during the call.
        List->Report(kModChangeStructure, nullptr, -1);
        node->Free();
        // Whoever still holds the filter must not reach the freed node.
        held->Node = nullptr;
      }
      break;
    }
    case 1:
    case 2:
    case 3:
    case 4:
      if (index >= 0 && List->MoveRow(index, id)) List->Report(kModChangeStructure, nullptr, -1);
      break;
    default:
      break;
  }
}

void TSlmModProps::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == Caption && code == kCtlMouse) {
    auto* mouse = static_cast<TMouseData*>(param);
    // The first mouse event over the caption turns on the highlight for both caption and expander;
    // the flag saves doing it again until the mouse leaves.
    if (!CaptionHot) {
      CaptionHot = true;
      TControlStyles* styles = GetStyles();
      const TArgbColor hot = styles ? styles->HighlightColor : 0xFF1E64C8u;
      Caption->SetFontColor(Color32ToRGB24(hot));
      Expander->SetForcedHot(true);
    }
    if (mouse && mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) ToggleState();
  } else if (sender == Caption && code == kCtlMouseLeave) {
    CaptionHot = false;
    // Bold again, the colour the row's own.
    TFontParams bold;
    bold.Style = kFontBold;
    Caption->SetFontOverride(bold, static_cast<uint8_t>(kFontPartStyle));
    Expander->SetForcedHot(false);
  } else if (code == kMenuChosen) {
    if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) RunOption(menu->GetSelectedCommand());
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TSlmModProps::FocusedChildChanged() {
  TFrameControl::FocusedChildChanged();
  int32_t index = -1;
  for (size_t i = 0; i < Panels.size(); ++i)
    for (TFrameControl* c = FocusedChild(); c; c = c->FocusedChild())
      if (c == Panels[i]) index = static_cast<int32_t>(i);
  List->Report(kModChangeFocus, this, index);
}

void TSlmModProps::AfterResize() {
  // While the list lays out, it has already called Layout on this row and is now setting its size;
  // a second pass here would be wasted.
  if (List->LayingOut == 0) Layout(mWidth);
  TFrameControl::AfterResize();
}

void TSlmModProps::FocusChanged() {
  TFrameControl::FocusChanged();
  if (Focused()) List->Report(kModChangeFocus, this, -1);
}

void TSlmModProps::GetFont(TFontParams& font) {
  TFrameControl::GetFont(font);
  if (Greyed) {
    TControlStyles* styles = GetStyles();
    const TArgbColor grey = styles ? styles->ShadowColor : 0xFFA0A0A0u;
    font.TextColor = Color32ToRGB24(grey);
  }
}

// --- TSlmModPropsList ----------------------------------------------------------------------------

TSlmModProps* TSlmModPropsList::Row(int32_t index) const {
  return index >= 0 && index < Count ? Rows[static_cast<size_t>(index)] : nullptr;
}

// Empties the list without destroying rows. They are hidden and reused by AddRow, and until then
// each keeps the reference on its last filter.
void TSlmModPropsList::Clear() {
  Count = 0;
  for (TSlmModProps* row : Rows) row->SetVisible(false);
}

// Takes the next pooled row, making one if none is spare. It does not lay out the list, so a
// caller adding rows one by one must call Layout afterwards, as AddFilterChain does.
TSlmModProps* TSlmModPropsList::AddRow(TObjectFilter* filter, int32_t level) {
  if (filter == nullptr) AssertFailed("Assertion failure", kModsUnitPath, 564);
  if (Count >= static_cast<int32_t>(Rows.size())) {
    const size_t capacity = std::max<size_t>(8, Rows.size() * 2);
    if (static_cast<size_t>(Count) > capacity) AssertFailed("Assertion failure", kModsUnitPath, 546);
    Rows.reserve(capacity);
    Rows.push_back(New<TSlmModProps>(CreateChildFrame(), this));
  }
  TSlmModProps* row = Rows[static_cast<size_t>(Count)];
  // Set ahead of SetFilter, which reads it to decide whether the row is greyed.
  row->Level = level;
  row->SetFilter(filter, Count == 0);
  row->SetVisible(true);
  ++Count;
  return row;
}

// Speed chains must be added before the others, because BlockOf takes the speed rows to be the
// unbroken run at the top.
void TSlmModPropsList::AddFilterChain(TObjectFilter* chain, int32_t level) {
  for (TObjectFilter* filter : ChainInOrder(chain)) AddRow(filter, level);
  Layout();
}

// Measures by really laying out each row's children for the given width; the rows keep their own
// place and size until Layout runs.
int32_t TSlmModPropsList::GetPreferredHeight(int32_t width) {
  int32_t total = 0;
  ++LayingOut;
  for (int32_t i = 0; i < Count; ++i) total += Rows[static_cast<size_t>(i)]->Layout(width);
  --LayingOut;
  return total;
}

void TSlmModPropsList::Layout() {
  ++LayingOut;
  int32_t y = 0;
  for (size_t i = 0; i < Rows.size(); ++i) {
    TSlmModProps* row = Rows[i];
    if (static_cast<int32_t>(i) >= Count) {
      row->SetVisible(false);
      continue;
    }
    const int32_t h = row->Layout(mWidth);
    row->SetPosition(0, y);
    row->SetSize(mWidth, h);
    y += h;
  }
  // The list takes the height of its rows. LayingOut is still raised here, so the resize does not
  // start another layout.
  if (y != mHeight) SetSize(mWidth, y);
  --LayingOut;
}

void TSlmModPropsList::AfterResize() {
  if (LayingOut == 0) Layout();
  TFrameControl::AfterResize();
}

// Gives the first and last row of the block the index lies in, both inclusive. With two speed rows
// among five, index 1 gives 0 to 1 and index 3 gives 2 to 4.
void TSlmModPropsList::BlockOf(int32_t index, int32_t& first, int32_t& last) const {
  int32_t speedEnd = 0;
  while (speedEnd < Count && Rows[static_cast<size_t>(speedEnd)]->Level == kModRowSpeed) ++speedEnd;
  if (index < speedEnd) {
    first = 0;
    last = speedEnd - 1;
  } else {
    first = speedEnd;
    last = Count - 1;
  }
}

// Moves the filter's node next to the target row's node; the rows keep their order until the list
// is refilled, so the caller reports a structure change on true. False means nothing was moved: an
// unknown option, a target outside the block or a missing node.
bool TSlmModPropsList::MoveRow(int32_t index, int32_t option) {
  TSlmModProps* row = Row(index);
  if (row == nullptr || row->Filter == nullptr || row->Filter->Node == nullptr) return false;
  int32_t first = 0, last = 0;
  BlockOf(index, first, last);
  int32_t target = index;
  switch (option) {
    case 1: target = first; break;
    case 2: target = index - 1; break;
    case 3: target = last; break;
    case 4: target = index + 1; break;
    default: return false;
  }
  if (target < first || target > last || target == index) return false;
  TSlmModProps* other = Row(target);
  TIniItem* node = row->Filter->Node;
  TIniItem* targetNode = other && other->Filter ? other->Filter->Node : nullptr;
  if (targetNode == nullptr || targetNode->Parent() == nullptr) return false;
  BumpRevision(row->Filter);
  TIniList* parent = targetNode->Parent();
  if (!node->Detach()) return false;
  // Worked out from the target node after the detach, since removing an earlier sibling shifts the
  // indexes. Moving A to the end of A, B, C leaves C at 1, so A goes in at 2; moving C to the
  // front inserts it at A's index 0. Row numbers would not do, as a keyframe node may have other
  // children.
  const int32_t at = targetNode->Index() + (target > index ? 1 : 0);
  if (!parent->Insert(at, node)) {
    // Never lose the node: it goes back at the end of its keyframe.
    parent->Add(node);
  }
  return true;
}

void TSlmModPropsList::Report(int32_t kind, TSlmModProps* row, int32_t param) {
  if (OnChange) OnChange(kind, row, param);
}

// --- the option cell -----------------------------------------------------------------------------

namespace {

class TModProp : public TOptionsProp {
 public:
  explicit TModProp(TDrawFrame* frame) : TOptionsProp(frame) {
    auto* list = New<TSlmModPropsList>(CreateChildFrame());
    // The list becomes the cell's main control, which is where ModPropList finds it.
    SetControls(list, nullptr);
  }

 protected:
  ~TModProp() override = default;
};

}  // namespace

TOptionsProp* CreateModProp(TDrawFrame* frame) { return New<TModProp>(frame); }

// Null for a null cell, and also for a cell whose control is something other than a modifier list.
TSlmModPropsList* ModPropList(TOptionsProp* cell) { return cell ? dynamic_cast<TSlmModPropsList*>(cell->Control()) : nullptr; }

}  // namespace slm
