// The shadow dialog: edits the drop shadow of slide objects, of the project's text comments or of
// the project-wide default shadow (colour with opacity, angle, distance, size, spread and, for
// objects, the 3D switch) through TShadowSerializer, an option store over the shadow keys of one
// or several INI lists. Named presets live in the per-user "nvo_shadows.ini", written beside the
// old file and renamed over it only when complete. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/options/kvOptionsStore.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TDropShadowWrapper;
class TFrameEdit;
class TFrameOptionsList;
class TFrameRoundAngle;
class TIniList;
class TMenuDesc;
class TOptionsProp;

// Kind 0 objects "Shadow", 1 the project default "opt_global_Shadow", 2 text comments
// "Comment_Shadow".
void ShadowKeyPrefix(int32_t kind, std::u16string& prefix);

// The dialog's paths "::ShdColorA:0", "::Opacity:59", "::Angle:45", "::Distance:15", "::Size:16",
// "::SpreadIndex:0" over prefix + "Color", "Opacity", "Angle", "Distance", "Size", "SpreadIndex" of
// every list. Lists that differ read as Mixed; the distance shows ten times what is stored.
class TShadowSerializer : public TOptionsStore {
 public:
  TShadowSerializer() = default;
  // A Mixed value shows as an empty cell.
  void LoadProp(TOptionsCell* cell) override;
  // An empty value writes nothing (an untouched mixed cell leaves every list as it was).
  void StoreProp(TOptionsCell* cell) override;
  void WriteValue(const std::u16string& section, const std::u16string& key, const TByteString& value) override;
  void ReadValue(const std::u16string& section, const std::u16string& key, TByteString& value) override;

  // Keeps the "Color" value of every list; RestoreColors writes them back (a count that differs
  // from the lists' is an assertion).
  void SaveColors();
  void RestoreColors();

  std::u16string Prefix = u"Shadow";
  std::vector<TIniList*> Lists;  // not owned
  TByteString Mixed = WideToByteString(u"?");
  std::vector<TByteString> SavedColors;

 protected:
  ~TShadowSerializer() override = default;

 private:
  void ReadOne(TIniList* list, const std::u16string& key, TByteString& value);
};

class TDSPreset : public TRefObject {
 public:
  TDSPreset();
  void Dispose() override;
  TDropShadowWrapper* Shadow = nullptr;  // owned
  std::u16string Name;

 protected:
  ~TDSPreset() override = default;
};

// The named presets and their file.
class TDSPresetList : public TRefObject {
 public:
  explicit TDSPresetList(const std::u16string& fileName);
  // Saves the file (Save), then releases the presets.
  void Dispose() override;

  // "Count" sections "0", "1" ... in order; a missing section or an invalid curve ends the
  // loading. An unreadable file gives no presets.
  void Load();
  // Section "General" with "Count" and "ItemsCount", then each preset in list order, written to a
  // file beside the old one that replaces it only when complete; false (the old file kept) when
  // the write fails.
  bool Save();
  // Sorted by name in natural order.
  void Sort();
  // A new preset of the name with the shadow's values, appended and made current.
  TDSPreset* Add(const std::u16string& name, TDropShadowWrapper* values);
  void Remove(int32_t index);

  std::vector<TDSPreset*> Items;  // owned
  std::u16string FileName;
  int32_t MaxShown = 10;
  TDSPreset* Current = nullptr;

 protected:
  ~TDSPresetList() override = default;
};

class TSlmShadowFrame : public TFrameDialogForm {
 public:
  TSlmShadowFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  // The option list with its lines, the OK and Cancel buttons.
  void CreateContent() override;
  void AfterResize() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // The serializer edits the one list; the dialog is loaded from it.
  void SetList(TIniList* list);
  void ClearLists();
  void AddList(TIniList* node);
  // The cells from the serializer; the tracks and the dial follow their edits.
  void LoadFromLists();
  // Every bound cell into the serializer's lists, or into one given list.
  void StoreToLists();
  void StoreToList(TIniList* list);
  void SetShadow3DVisible(bool visible);
  // The dialog's values as a preset keeps them: colour with alpha = opacity x 2.55 rounded (59 %
  // when no number), angle (45), distance as shown (1.5), size (16), the spread curve.
  void GetPresetValues(TDropShadowWrapper* shadow);
  void SetPresetValues(TDropShadowWrapper* shadow);
  // The spread text's position among the ten names; -1 for none.
  int32_t SpreadIndex();

  // The preset menu (command list "PresetSelect"): "save", then "delete" with the shown presets
  // when there are any, a separator and the presets sorted by name, at most MaxShown (the list
  // itself is reordered); the caller holds the menu.
  TMenuDesc* BuildPresetMenu();
  // A choice of the menu at a position (0 save, 3 and on a preset) or of its delete sub-menu
  // (key "item" + index).
  void PresetChosen(int32_t position);
  void PresetDeleteChosen(const std::string& key);
  // Asks for a name (the current preset's, else "Preset " + count + 1) and saves the dialog's
  // values as a new current preset; the current preset's own name asks first whether to replace it.
  void SavePreset();

  TShadowSerializer* Serializer = nullptr;  // owned
  std::vector<std::u16string> SpreadNames;
  TDSPresetList* Presets = nullptr;  // owned
  TFrameOptionsList* OptionsList = nullptr;
  TOptionsProp* ColorCell = nullptr;
  TOptionsProp* OpacityEdit = nullptr;
  TOptionsProp* OpacityTrack = nullptr;
  TOptionsProp* AngleEdit = nullptr;
  TFrameRoundAngle* AngleDial = nullptr;
  TOptionsProp* DistanceEdit = nullptr;
  TOptionsProp* DistanceTrack = nullptr;
  TOptionsProp* SizeEdit = nullptr;
  TOptionsProp* SizeTrack = nullptr;
  TOptionsProp* SpreadCombo = nullptr;
  TOptionsProp* Shadow3DCheck = nullptr;
  TFrameControl* Shadow3DLine = nullptr;
  int32_t Updating = 0;
  TOptionsProp* PresetButton = nullptr;
  std::function<void(void* userData, TSlmShadowFrame* dialog)> OnChange;
  void* UserData = nullptr;
  // The input box for a preset's name and the OK/Cancel question; tests replace them.
  std::function<bool(std::u16string& name)> AskPresetName;
  std::function<bool(const std::u16string& text)> Confirm;

 protected:
  ~TSlmShadowFrame() override = default;

 private:
  void Changed();
  void SyncTracks();
  void SetCell(TOptionsProp* cell, const std::u16string& text);
};

// A dialog for the kind on the main window's frame-form services (the 3D line only for objects);
// the caller holds the reference to the returned dialog and its services.
TSlmShadowFrame* CreateShadowDialog(int32_t kind, TRef<TFormServices>& services);

// What ShowShadowDialog runs in place of the modal run while set; tests act on the dialog there.
using TShadowModalHook = bool (*)(TSlmShadowFrame* dialog, TFormServices* services, TFormServices* owner);
extern TShadowModalHook ShadowModalHook;

// Runs the dialog modally on the section (nil is an assertion). Cancel loads the values from
// before and calls onChange once, so that a caller that applied changes live gets them back; the
// section then holds the edited (OK) or the old (Cancel) values. True for OK.
bool ShowShadowDialog(TFormServices* owner, int32_t kind, TIniList* section,
                      const std::function<void(void* userData, TSlmShadowFrame* dialog)>& onChange, void* userData);

}  // namespace slm
