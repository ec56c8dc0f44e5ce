// The custom transition editor. TSLMNewEffectDlg names a custom transition, sets its group and the
// library it is kept in, chooses how its variants are offered (one variant, a list of named
// variants, a table of icon buttons), edits the objects of each variant in the objects editor on a
// one-slide project of its own, and sets the transition's background. It works on a copy of the
// transition in a document of its own and writes the result into the caller's transition only on
// OK.
//
// Below the dialog's common rows one helper per kind of variant keeps the rows of that kind and
// its state while another kind is shown (TEffectButtonTypeHelper, TEffectListTypeHelper); the
// background rows are TEffectCustomizeHelper's.
//
// A variant is one content section of the transition ("effect_" + its name, a GUID text) that
// holds the objects of a transition slide. Variant sections travel through the clipboard as an
// "effsection" text. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TComboProp;
class TEffectButtonTypeHelper;
class TEffectCustomizeHelper;
class TEffectListTypeHelper;
class TEffectProp;
class TFormServices;
class TFrameButton;
class TFrameEdit;
class TFrameOptionsList;
class TIniFile;
class TIniList;
class TIniSection;
class TOptionsLine;
class TSLMEffectManager;
class TSlmObjectEditorFrame;

// The variant clipboard text: its format name "effsection" (kEffectSectionFormat), CR LF, then an
// extended-INI document (no byte-order mark) holding one section named like the given one with a
// copy of its contents.
std::u16string EffectSectionClipboardText(TIniList* section);
// A text that begins with "effsection" (exactly) followed by a line break: the target takes a copy
// of the first section of the document after it; true then. Any other text, or one whose document
// does not load or holds no section, changes nothing and answers false.
bool PasteEffectSectionText(const std::u16string& text, TIniList* target);

// The section of a variant of the transition ("effect_" + name); made with the default content of a
// new variant (the two effect buffers as pictures) when missing. Nil for a nil transition, an empty
// name, or a library that cannot change.
TIniSection* EffectVariantSection(TEffectProp* effect, const std::u16string& name);

// Kinds of variants.
constexpr int32_t kVariantTypeNone = -1;
constexpr int32_t kVariantTypeSingle = 0;
constexpr int32_t kVariantTypeList = 1;
constexpr int32_t kVariantTypeButtons = 2;

// Library indexes of SetStorePlaces as the transition helper gives them.
constexpr int32_t kEffectStoreUser = 0;
constexpr int32_t kEffectStoreProject = 1;

// The unit's switch that the dialog's creator passes as full mode: the variant type row is shown.
extern bool EffectEditorFullMode;

class TSLMNewEffectDlg : public TFrameDialogForm {
 public:
  // A show size of 0 or less is 1920 x 1080. Makes the working document.
  TSLMNewEffectDlg(TFrameControl* host, bool fitToHost, int32_t showWidth, int32_t showHeight, bool fullMode);
  // Frees the helpers, the working manager and the working document.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // The options list fills the content; the line formats follow its width.
  void AfterResize() override;

  // The first call builds the common rows and the OK and Cancel buttons; every call empties the
  // working document and makes a new working manager over it.
  void Prepare(bool editAfterOk, bool createMode);
  // The group edit's drop-down lists the names translated (section "Effects"); the names are kept.
  // False when there is no group edit (before Prepare).
  bool SetGroups(const std::vector<std::u16string>& names);
  // The library button's drop-down lists the names translated; the names are kept.
  void SetStorePlaces(const std::vector<std::u16string>& names);
  // Edits the transition in place: it is copied with its variants into the working document, shown
  // modally over the caller's window and, on OK, written back (SaveEffect); the library index then
  // becomes the entry chosen in the library drop-down. False without change when the transition has
  // no "key", is nil, or the dialog was cancelled.
  bool Execute(TFormServices* services, TEffectProp* transition, int32_t& libraryIndex);

  // Edits the objects of one variant section in the objects editor on a one-slide project of the
  // section's "CustomEffTime" (2000 ms when absent) with the transition's background; the section
  // then takes the slide as edited. False (nothing edited) without caller's services.
  bool EditContent(TIniSection* section);
  // The section on the clipboard as a variant clipboard text.
  static void CopyVariant(TIniList* section);
  // The section takes the clipboard's variant, when it holds one; true then.
  static bool PasteVariant(TIniList* section);

  // Shows the rows of a variant kind below the common rows, keeping the state of the kind shown
  // before; nothing when it is the current kind.
  void SetVariantType(int32_t type);
  // Writes the working transition into the target: its keys by the variant kind, a copy of every
  // variant section, caption and group from the edits, the background rows; the checked variants
  // stay checked.
  void SaveEffect(TEffectProp* target);
  // The list laid out again from the first row after the common ones.
  void LayoutFromCommonRows();

  // The working transition (nil before Execute).
  TEffectProp* WorkEffect() const { return mWork; }
  // The name of the one variant of a single-variant transition: its first variant item's value,
  // else its own name.
  std::u16string SingleVariantName();
  // The translation of a text of section "Effects" (key and default the text).
  static std::u16string TranslateEffectText(const std::u16string& text);

  int32_t ShowWidth;
  int32_t ShowHeight;
  bool FullMode;
  bool CreateMode = false;
  bool EditAfterOk = false;
  TIniFile* WorkDocument = nullptr;       // owned
  TSLMEffectManager* WorkManager = nullptr;  // owned
  std::vector<std::u16string> StorePlaces;
  std::vector<std::u16string> Groups;
  TFormServices* ParentServices = nullptr;  // while Execute runs
  TFrameOptionsList* OptionsList = nullptr;
  int32_t CommonRowCount = 0;
  int32_t VariantType = kVariantTypeNone;
  std::u16string FirstVariantName;
  TEffectListTypeHelper* ListHelper = nullptr;        // owned
  TEffectButtonTypeHelper* ButtonHelper = nullptr;    // owned
  TEffectCustomizeHelper* BackgroundHelper = nullptr;  // owned
  TFrameEdit* NameEdit = nullptr;
  TFrameEdit* GroupEdit = nullptr;
  TComboProp* StoreList = nullptr;
  TComboProp* TypeButton = nullptr;
  TOptionsLine* TypeLine = nullptr;

  // The modal run of the dialog (ShowModal of its services when empty); tests replace it.
  std::function<bool(TSLMNewEffectDlg* dialog, TFormServices* owner)> RunModal;
  // The modal run of the objects editor on a variant (its Execute when empty); tests replace it.
  std::function<bool(TSlmObjectEditorFrame* frame, TFormServices* owner, TFormServices* reference)> RunContentEditor;

 protected:
  ~TSLMNewEffectDlg() override = default;

 private:
  void BuildCommonRows();
  void SetupLineFormats();
  // The names of the working transition's variant items, count of them (all when negative); a new
  // GUID text for each missing or empty one.
  std::vector<std::u16string> WorkVariantNames(int32_t count);
  TEffectListTypeHelper* EnsureListHelper(const std::u16string& text);
  TEffectButtonTypeHelper* EnsureButtonHelper(const std::u16string& text);
  void ShowBackgroundRows();
  void AddSingleVariantRow();
  void FreeHelpers();
  // The working transition's section of the name, made with the default content when missing.
  TIniSection* WorkSection(const std::u16string& name);
  int32_t DialogHeight();

  TEffectProp* mWork = nullptr;
  TFrameButton* mEditButton = nullptr;
  bool mRowsBuilt = false;
};

// The dialog in a new host form of the dialog kind with the project's show size and the unit's full
// mode; services receives the form's services (the caller's reference). Nil without a host-form
// factory.
TSLMNewEffectDlg* NewEffectEditDialog(int32_t showWidth, int32_t showHeight, TRef<TFormServices>& services);

}  // namespace slm
