// The variants of a custom transition as a list of named entries with a tool bar (new, remove,
// duplicate, edit, rename, up, down); the list's first row is a spacer. Entries are reordered by
// the tools or by dragging. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/styles/effecteditor/EffectTypeHelper.h"

namespace slm {

class TFrameControl;
class TFrameListBox;
class TSLMNewEffectDlg;

// One entry of the variant list: the variant's name and its caption.
struct TEffectListEntry {
  std::u16string Name;
  std::u16string Caption;
};

class TEffectListTypeHelper : public TEffectTypeHelper {
 public:
  explicit TEffectListTypeHelper(TSLMNewEffectDlg* dialog);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // The captions of a list text; with assign, or when the text is empty, one entry per name (a new
  // GUID text for an empty name, the default caption for a missing or empty caption); otherwise the
  // entries stay and entry k takes caption k where that is not empty.
  void Load(const std::u16string& text, const std::vector<std::u16string>& names, bool assign) override;
  void CreateRows() override;
  // "type:list;items:" + the captions joined by "|".
  std::u16string GetText() override;
  std::vector<std::u16string> GetVariants() override;

  // The list emptied and filled from the entries (a spacer first), item 1 selected.
  void Fill();
  // The tools enabled for the selection and the list box sized to its items.
  void UpdateTools();
  // The tools' actions on the selected entry (New needs none).
  void NewEntry();
  void DeleteSelected();
  void DuplicateSelected();
  void EditSelected();
  void MoveSelected(int32_t delta);
  void RenameSelected();
  // The entry of the selected item; -1 when none.
  int32_t SelectedEntry();
  // The entries in the order the list shows them (it may have been reordered by dragging).
  void ReadEntriesFromList();

  TSLMNewEffectDlg* Dialog;
  std::vector<TEffectListEntry> Entries;
  TFrameListBox* ListBox = nullptr;
  TFrameControl* ToolPanel = nullptr;

 protected:
  ~TEffectListTypeHelper() override = default;

 private:
  TFrameControl* Tool(const char* name);
  void SelectEntry(int32_t entry);
};

}  // namespace slm
