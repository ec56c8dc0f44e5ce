// The style lists of the Slide Styles dialog: the category column, the style list, the property
// panel with its items (time settings, style information, style options, author), and
// TFrameStyleHelper, the logic that owns the style storages, connects the panels with the preview
// pane, chooses the style variant for the show's aspect, keeps the user's settings per style and
// builds the preview in the background through the wizard builder. It also deletes, exports and
// imports styles.
//
// Texts come from three lookups the dialog installs (general, style names, style options); without
// one the defaults show. Main thread only: the background build reaches BuildFinished through the
// application's post box, and only the latest request's result is used.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/templates/kvTemplates.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/lists/kvFrameListTheme.h"

namespace slm {

class TFrameCaption;
class TFrameEdit;
class TFrameGroupPanel;
class TFrameListBox;
class TFrameMediaTracker;
class TFrameMemo;
class TFramePanel;
class TFrameSLMViewerPanel;
class TFrameStyleHelper;
class TFrameStylePropertyPanel;
class TFrameTimeEdit;
class TFrameWizardThemeList;
class TIniFile;
class TIniObject;
class TIniSection;
class TScrollHelper;
class TSplitterPanel;
class TStringList;
class TThreadWizardBuilder;

// --- texts ---------------------------------------------------------------------------------------

// (language key, default) -> the text; the dialog answers from its language sections.
using TStyleTextLookup = std::function<std::u16string(const std::u16string& key, const std::u16string& def)>;
// General texts (captions, messages), style names, and the style options' captions and measures.
extern TStyleTextLookup StyleGeneralLookup;
extern TStyleTextLookup StyleNameLookup;
extern TStyleTextLookup StyleOptionsLookup;
// Through the lookup, or the default without one.
std::u16string StyleGeneralText(const std::u16string& key, const std::u16string& def);
std::u16string StyleNameText(const std::u16string& key, const std::u16string& def);
std::u16string StyleOptionsText(const std::u16string& key, const std::u16string& def);
// One double quotation mark dropped at each end when both ends have one.
std::u16string DropQuotes(const std::u16string& text);
// A language text's "##" replaced by the number.
std::u16string ReplaceCountMark(const std::u16string& text, int32_t count);

// Codes fired by the property panel and its items.
constexpr int32_t kStyleDurationChanged = 357;
constexpr int32_t kStyleOptionChanged = 358;

// --- time settings arithmetic --------------------------------------------------------------------

// Speed in percent from the base and the chosen duration: trunc(10000 B / D) / 100; 100 for D = 0.
double StyleSpeedFromDuration(int32_t baseMs, int32_t durationMs);
// trunc(B / (S / 100)); a speed of 0 counts as 100.
int32_t StyleDurationFromSpeed(int32_t baseMs, double speed);
// The slider's place (0..1) for a speed: 25 % and below 0, 100 % 0.5, 400 % and above 1.
double StyleSliderFromSpeed(double speed);
// The speed for a slider place, truncated to a whole number: 0 gives 25, 1 gives 400.
int32_t StyleSpeedFromSlider(double position);
// B / D, at least 0.01; 1 when D is 0 or less.
double StyleTimeFactor(int32_t baseMs, int32_t durationMs);
// The Up and Down step of a number option between a and b: 5 % of b - a, at least 1.
double StyleNumberStep(double a, double b);

// --- categories and styles -----------------------------------------------------------------------

// Attached to each category tab.
class TCategoryTag : public TObject {
 public:
  TCategoryTag(std::u16string category, TSLMStyleStorage* storage) : Category(std::move(category)), Storage(storage) {}
  std::u16string Category;     // the styles' subtype
  TSLMStyleStorage* Storage;   // not held
};

// The sort callback of the style names: a style identifier's display name.
class TStyleNameLocalizator : public TObject {
 public:
  TStyleNameLocalizator(TSLMStyleStorage* storage, bool localize) : Storage(storage), Localize(localize) {}
  // The style-name text of the style's name (the name itself as default), whatever Localize says.
  std::u16string SortName(const std::u16string& guid);
  // The name shown: the style-name text when Localize is set, else the plain name.
  std::u16string DisplayName(const std::u16string& name);
  TSLMStyleStorage* Storage;
  bool Localize;
};

// The theme's painter with all four item margins 0.
class TListTheme_NoMargins : public TListTheme {
 public:
  explicit TListTheme_NoMargins(TControlStyles* styles);

 protected:
  ~TListTheme_NoMargins() override = default;
};

// One for a list of its own (the caller's reference): it stays out of the styles' theme list, where
// it would stand in for the plain list theme of every other list.
TListTheme_NoMargins* CreateNoMarginsListTheme(TControlStyles* styles);

class TFrameSLMStyleCategoryPanel : public TFrameControl {
 public:
  // The storages in order (built-in, user's, registered ones); fills.
  TFrameSLMStyleCategoryPanel(TDrawFrame* frame, const std::vector<TSLMStyleStorage*>& storages);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;

  // Appends a storage unless present and refills; its index, or -1 for none.
  int32_t AddStorage(TSLMStyleStorage* storage);
  // Built-in categories (language prefix "korVell-"), the registered storages', the user's.
  void Fill();
  // The selected tab's category and storage (empty and nil without one).
  std::u16string GetCategory();
  TSLMStyleStorage* GetSelectedStorage();
  // The tab of that storage whose category matches (normalised, any case); false when none.
  bool SelectCategory(const std::u16string& category, TSLMStyleStorage* storage);
  // Ctrl+Tab: the next (previous) category, wrapping.
  bool SelectNext(bool forward);

  TFrameWizardThemeList* ThemeList() const { return mThemeList; }
  const std::vector<TSLMStyleStorage*>& Storages() const { return mStorages; }

  std::function<void(TFrameSLMStyleCategoryPanel* sender)> OnSelectionChanged;
  std::function<void(TFrameControl* sender)> OnContextRequest;

 protected:
  ~TFrameSLMStyleCategoryPanel() override = default;

 private:
  void FillStorage(TSLMStyleStorage* storage, const std::u16string& prefix);
  TCategoryTag* SelectedTag();
  TFrameWizardThemeList* mThemeList = nullptr;
  std::vector<TSLMStyleStorage*> mStorages;  // not held
  bool mListening = false;
};

// One entry of the style list: the variants of one style for different aspects share it.
class TFrameStyleListItem : public TFrameListItem {
 public:
  using TFrameListItem::TFrameListItem;
  int32_t GetPreferredHeight(int32_t width) override;

  // The identifier it stands for (its name, as UTF-8).
  std::u16string Guid() const;

 protected:
  ~TFrameStyleListItem() override = default;
};

// The look of a style list item: a background strip, the name and the picture count. Kept in the
// item's tag list.
class TStyleListItemHelper : public TEventHandler {
 public:
  explicit TStyleListItemHelper(TFrameStyleListItem* item);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // Only the first style given is shown.
  void SetStyleInfo(const TStyleInfo& info, bool localize);
  void Relayout();

  TFramePanel* Background = nullptr;
  TFrameCaption* NameCaption = nullptr;
  TFrameCaption* CountCaption = nullptr;
  bool Filled = false;

 protected:
  ~TStyleListItemHelper() override = default;

 private:
  TFrameStyleListItem* mItem;
};

// Made and put in the item's tag list on first request.
TStyleListItemHelper* GetStyleListItemHelper(TFrameStyleListItem* item);
// The picture-count caption of a style: "MinMainImageCount0", "...1" or "...N" with "##".
std::u16string StyleImageCountText(int32_t count);

class TFrameSLMStylePanel : public TFrameControl {
 public:
  explicit TFrameSLMStylePanel(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // Rebuilds the list for a category of a storage (none: empty).
  void Fill(const std::u16string& category, TSLMStyleStorage* storage, bool localize);
  // Empty when nothing is selected.
  std::u16string GetSelectedGuid();
  // Selects the item of that identifier (normalised, any case) and scrolls it into view.
  bool SelectGuid(const std::u16string& guid);
  // The style items (spacers left out), in list order.
  std::vector<TFrameStyleListItem*> StyleItems() const;
  // Selects the item (nil: none) and scrolls it into view.
  void SelectItem(TFrameStyleListItem* item);

  TFrameListBox* ListBox = nullptr;
  std::function<void(TFrameSLMStylePanel* sender)> OnSelectionChanged;
  std::function<void(TFrameControl* sender)> OnContextRequest;
  std::function<void(TFrameSLMStylePanel* sender)> OnDoubleClick;

 protected:
  ~TFrameSLMStylePanel() override = default;

 private:
  void ItemMouse(TFrameStyleListItem* item, TMouseData* mouse);
  bool mFilling = false;
  std::u16string mLastSelected;
};

// --- property panel items ------------------------------------------------------------------------

// Every item of the property panel is as wide as its list.
class TFrameStylePropListItem : public TFrameListItem {
 public:
  TFrameStylePropListItem(TFrameList* list, int32_t index);
  int32_t GetPreferredWidth() override;
  // Captions read again from the language texts.
  virtual void Relabel() {}

 protected:
  ~TFrameStylePropListItem() override = default;
};

// An item with a group panel at its top whose caption line is blue.
class TStyleGroupListItem : public TFrameStylePropListItem {
 public:
  TStyleGroupListItem(TFrameList* list, int32_t index);
  void AfterResize() override;
  int32_t GetPreferredHeight(int32_t width) override;
  // Places the content below the group line; answers the content's height.
  virtual int32_t LayoutContent(int32_t top, int32_t width) = 0;

  TFrameGroupPanel* Group = nullptr;

 protected:
  ~TStyleGroupListItem() override = default;
  bool mLayingOut = false;
};

class TStyleTimeListItem : public TStyleGroupListItem {
 public:
  TStyleTimeListItem(TFrameList* list, int32_t index);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  int32_t LayoutContent(int32_t top, int32_t width) override;
  void Relabel() override;

  // The base duration and the stored time factor (0 or less counts as 1).
  void Fill(int32_t baseMs, double storedFactor);
  void SetDuration(int32_t durationMs);
  int32_t GetDuration() const { return mDuration; }
  double GetSpeed() const;
  double GetTimeFactor() const { return StyleTimeFactor(mBase, mDuration); }
  void Lock(bool locked);

  // The user's changes: each sets the other two controls without echo and fires 357.
  void SpeedEdited();
  void DurationEdited();
  void SliderMoved();

  TFrameCaption* SpeedLink = nullptr;
  TFrameMediaTracker* Slider = nullptr;
  TFrameEdit* SpeedEdit = nullptr;
  TFrameCaption* PercentCaption = nullptr;
  TFrameCaption* DurationLink = nullptr;
  TFrameTimeEdit* DurationEdit = nullptr;
  TFrameCaption* SecondsCaption = nullptr;

 protected:
  ~TStyleTimeListItem() override = default;

 private:
  // Shows the duration and speed in all three controls (the source keeps what the user made).
  void Show(int32_t durationMs, double speed, TFrameControl* source);
  int32_t mBase = 0;
  int32_t mDuration = 0;
  std::u16string mLastSpeedText;
  int64_t mLastDuration = -1;
  bool mUpdating = false;
  bool mLocked = false;
};

class TPropInfoListItem : public TStyleGroupListItem {
 public:
  TPropInfoListItem(TFrameList* list, int32_t index, const std::u16string& aspect);
  int32_t LayoutContent(int32_t top, int32_t width) override;
  void Relabel() override;
  // used G (0 when needed is 0), needed P.
  void SetImageCounts(int32_t used, int32_t needed);

  TFrameCaption* CountsCaption = nullptr;
  std::u16string Aspect;
  int32_t Used = 0;
  int32_t Needed = 0;

 protected:
  ~TPropInfoListItem() override = default;
};

// The counts caption: the need text by P and the use text by G, joined by ". ".
std::u16string StyleImageCountsText(int32_t used, int32_t needed);

class TStyleFunctionItem;
class TStyleTextItem;

class TStyleOptionsItem : public TStyleGroupListItem {
 public:
  // One number item per style-wide "function" property with a key in the style's slides, and the
  // text item when its first slide has a text comment; values from the settings section.
  TStyleOptionsItem(TFrameList* list, int32_t index, TSlmTemplate* style, TIniSection* settings);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  int32_t LayoutContent(int32_t top, int32_t width) override;
  void Relabel() override;

  // Number items write their edit texts, the text item "Text" in quotation marks.
  void WriteSettings(TIniSection* section);
  // The option item of that name; false when none.
  bool GetValue(const std::u16string& name, std::u16string& value);

  TFrameList* Inner = nullptr;
  TSlmTemplate* Style;  // not held
  std::vector<TStyleFunctionItem*> Numbers;
  TStyleTextItem* TextItem = nullptr;

 protected:
  ~TStyleOptionsItem() override = default;
};

class TStyleFunctionItem : public TFrameStylePropListItem {
 public:
  TStyleFunctionItem(TFrameList* list, int32_t index, TBaseProp* prop, const std::u16string& defaultValue);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void MouseEvent(TMouseData* mouse) override;
  void AfterResize() override;
  int32_t GetPreferredHeight(int32_t width) override;
  void Relabel();

  // Shown in the edit; the slider moves to it (to a for a text that is no number).
  void SetValue(const std::u16string& value);
  std::u16string GetValue() const;
  // The Up and Down step.
  double Step() const { return StyleNumberStep(A, B); }

  TBaseProp* Prop;  // not held
  std::u16string DefaultValue;
  double A = 0;
  double B = 0;
  TFrameCaption* Link = nullptr;
  TFrameEdit* Edit = nullptr;
  TScrollHelper* Slider = nullptr;
  TFrameCaption* Measure = nullptr;

 protected:
  ~TStyleFunctionItem() override = default;

 private:
  bool mSetting = false;
};

class TStyleTextItem : public TFrameStylePropListItem {
 public:
  TStyleTextItem(TFrameList* list, int32_t index, const std::u16string& initialText);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  int32_t GetPreferredHeight(int32_t width) override;
  void Relabel();

  // A value in double quotation marks loses them.
  void SetValue(const std::u16string& value);
  std::u16string GetValue() const;

  std::u16string InitialText;
  TFrameCaption* Link = nullptr;
  TFrameEdit* Edit = nullptr;

 protected:
  ~TStyleTextItem() override = default;

 private:
  bool mSetting = false;
};

class TStyleInfoListItem : public TStyleGroupListItem {
 public:
  TStyleInfoListItem(TFrameList* list, int32_t index, const std::u16string& author, const std::u16string& comment);
  int32_t LayoutContent(int32_t top, int32_t width) override;
  void Relabel() override;

  TFrameCaption* AuthorRow = nullptr;  // named "author"
  TFrameMemo* CommentRow = nullptr;    // named "comment"

 protected:
  ~TStyleInfoListItem() override = default;
};

class TFrameStylePropertyPanel : public TFrameControl {
 public:
  explicit TFrameStylePropertyPanel(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void Paint(TDrawSurface* surface) override;

  // The items for a style (none for nil): spacer, information, time, options, author.
  void Fill(TRootTemplate* style, int32_t baseMs, TIniSection* settings);
  void Relabel();
  bool GetValue(const std::u16string& name, std::u16string& value);
  // 1 without a time item.
  double GetTimeFactor();
  void SetImageCounts(int32_t used, int32_t needed);
  void LockTimes(bool locked);
  // "time" and the options' values.
  void WriteSettings(TIniSection* section);

  TFrameListBox* ListBox = nullptr;
  TStyleTimeListItem* TimeItem = nullptr;
  TPropInfoListItem* InfoItem = nullptr;
  TStyleOptionsItem* OptionsItem = nullptr;
  TStyleInfoListItem* AuthorItem = nullptr;
  int32_t ReportedDuration = -1;
  TArgbColor Color = 0xFFFFFFFF;

 protected:
  ~TFrameStylePropertyPanel() override = default;
};

// --- the logic -----------------------------------------------------------------------------------

// The variant of a style entry for the show: the one whose aspect matches the show's (4:3 without a
// known height), else the last one without aspect, else the first; identifiers of the storage's
// styles with the entry's name and subtype are considered in index order. Empty when the storage
// has no style of that identifier.
std::u16string ChooseStyleVariant(TSLMStyleStorage* storage, const std::u16string& guid, int32_t showWidth,
                                  int32_t showHeight);

class TFrameStyleHelper : public TEventHandler {
 public:
  // Builds the panels, the preview and the splitters on the host panel (not held).
  TFrameStyleHelper(TFrameControl* host, const std::u16string& versionText, const std::u16string& buttonsFolder);
  // The background builder stopped (a late result is dropped), storages, documents and pictures freed.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // A further storage over an index file (case-folded, macros expanded); nil for a missing or an
  // already registered file.
  TSLMStyleStorage* AddStyleFolderIndex(const std::u16string& indexPath);

  void ClearPictures();
  // From a picture object (class "Image" by "ImageName", else "FileName"), or an empty place with
  // the text when the object gives no picture but the slide had a text comment. The new count, or
  // -1 when nothing was added.
  int32_t AddPicture(TIniObject* object, const std::u16string& text, bool hasText);
  // Pictures with a file name.
  int32_t PictureCount() const;
  const std::vector<TPictureInfo>& Pictures() const { return mPictures; }
  void SetShowSize(int32_t width, int32_t height);
  void SetShowSizeKnown(bool known) { mShowSizeKnown = known; }
  void SetFollowingTransition(int32_t ms) { mFollowingTransition = ms; }

  // Storages refreshed, settings forgotten, categories refilled.
  void ReloadAll();
  void EnsurePreview();
  void ReleasePreview();
  void Relabel();
  // The section's keys become the settings of the style it names; that style is selected.
  void RestoreSettings(TIniSection* section);
  // The selected style's settings into the section, which takes its identifier; false without one.
  bool StoreSettings(TIniSection* section);

  std::u16string GetSelectedGuid();
  TSLMStyleStorage* GetSelectedStorage();
  bool SelectStyle(const std::u16string& guid, TSLMStyleStorage* storage);
  // The template of the variant that suits the show, loaded on first request; nil without one.
  TRootTemplate* SelectedTemplate();
  int32_t UsedImageCount();
  void RebuildIfPending();
  // Builds the selected template's preview now.
  void Rebuild();
  // The style's natural duration with the pictures (0 without a style).
  int32_t BaseDuration(TSlmTemplate* style);

  void DeleteCategory();
  void DeleteSelectedStyle();
  void ExportCategory();
  void ExportStyle();
  void ImportStylePackage(const std::u16string& fileName);

  int32_t GetPreviewWidth() const;
  void SetPreviewWidth(int32_t x);
  int32_t GetPreviewHeight() const;
  void SetPreviewHeight(int32_t y);
  void Layout();

  // The background build's result, on the main thread: only the latest request's is used.
  void BuildFinished(TThreadWizardBuilder* sender, TIniFile* document);
  // Waits for the background build and takes its result (the dialog's OK and Cancel).
  void WaitForPreview();

  TSLMStyleStorage* BuiltInStorage() const { return mBuiltIn.Get(); }
  TSLMStyleStorage* UserStorage() const { return mUser.Get(); }
  // The registered storages in order.
  std::vector<TSLMStyleStorage*> RegisteredStorages() const;
  TIniFile* SettingsDocument() const { return mSettings.Get(); }
  // The last finished build (nil before one).
  TIniFile* PreviewDocument() const { return mPreview.Get(); }
  TThreadWizardBuilder* Builder() const { return mBuilder; }
  bool RebuildDue() const { return (mPending & kRebuildDue) != 0; }
  bool RefillDue() const { return (mPending & kRefillDue) != 0; }
  // Builds submitted so far.
  int32_t BuildRequests() const { return mBuildRequests; }
  int32_t ShowWidth() const { return mShowWidth; }
  int32_t ShowHeight() const { return mShowHeight; }
  bool ShowSizeKnown() const { return mShowSizeKnown; }
  int32_t FollowingTransition() const { return mFollowingTransition; }

  TFrameControl* Host() const { return mHost; }
  TFramePanel* BackgroundPanel = nullptr;
  TFrameSLMStyleCategoryPanel* CategoryPanel = nullptr;
  TFrameSLMStylePanel* StylePanel = nullptr;
  TFrameSLMViewerPanel* PreviewPanel = nullptr;
  TFrameStylePropertyPanel* PropertyPanel = nullptr;
  TSplitterPanel* VertSplitter = nullptr;
  TSplitterPanel* HorzSplitter = nullptr;

  // Set by the dialog.
  std::function<void(TFrameStyleHelper* sender)> OnStyleMenu;
  std::function<void(TFrameStyleHelper* sender)> OnCategoryMenu;
  std::function<void(TFrameStyleHelper* sender, bool usable)> OnPreviewUsable;
  std::function<void(TFrameStyleHelper* sender)> OnStyleDoubleClick;
  // (text, caption, kind, button captions) -> the index of the pressed button.
  std::function<int32_t(const std::u16string& text, const std::u16string& caption, int32_t kind,
                        const std::vector<std::u16string>& buttons)>
      OnMessageBox;
  // (suggested name) -> the package path, empty when cancelled.
  std::function<std::u16string(const std::u16string& suggested)> OnExportFileName;

 protected:
  ~TFrameStyleHelper() override = default;

 private:
  static constexpr uint8_t kRefillDue = 1;
  static constexpr uint8_t kRebuildDue = 2;

  void OnCategorySelected();
  void OnStyleSelected(bool immediate);
  void OnContextRequest(TFrameControl* sender);
  void SettingsChanged(int32_t code);
  void FillPropertyPanel(TRootTemplate* style);
  void ScheduleRebuild();
  void ListenToTimer(bool listen);
  void RefillStyles();
  void TellPreviewUsable(bool usable);
  bool Ask(const std::u16string& textKey, const std::u16string& textDefault, const std::u16string& captionKey,
           const std::u16string& captionDefault);
  TIniSection* SettingsOf(const std::u16string& guid, bool create);
  bool StorageWritable(TSLMStyleStorage* storage) const;

  TFrameControl* mHost;
  TRef<TIniFile> mSettings;
  TRef<TSLMStyleStorage> mBuiltIn;
  TRef<TSLMStyleStorage> mUser;
  std::vector<std::pair<std::u16string, TRef<TSLMStyleStorage>>> mRegistered;
  std::u16string mButtonsFolder;
  std::u16string mVersionText;
  std::vector<TPictureInfo> mPictures;
  TThreadWizardBuilder* mBuilder = nullptr;
  std::u16string mJobId;
  TRef<TIniFile> mPreview;
  int32_t mShowWidth = 0;
  int32_t mShowHeight = 0;
  bool mShowSizeKnown = false;
  int32_t mFollowingTransition = 0;
  uint8_t mPending = 0;
  uint32_t mCategoryChangedAt = 0;
  bool mCategoryChanged = false;
  uint32_t mSettingsChangedAt = 0;
  bool mRestart = false;
  bool mListeningToTimer = false;
  bool mLayingOut = false;
  int32_t mBuildRequests = 0;
};

}  // namespace slm
