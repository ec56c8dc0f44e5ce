// TFrameStyleHelper, the logic of the style lists: storages, the panels' connections, the variant
// for the show, the user's settings per style, the debounced background preview, deleting,
// exporting and importing.
#include <algorithm>
#include <cmath>

#include "document/preview/SlmProjectUtils.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "editor/controls/layout/kvFrameSplitUtils.h"
#include "editor/styles/builder/kvThreadWizardBuilder.h"
#include "editor/styles/builder/kvWizardBuilder.h"
#include "editor/styles/lists/kvFrameWizardThemeList.h"
#include "editor/styles/lists/kvStyleListPanel.h"
#include "editor/styles/templates/kvXMLTemplates.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvFileUtils.h"
#include "foundation/text/kvWideStringUtils.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/codecs/kvImageFileSize.h"
#include "imaging/pixels/kvImage.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "document/files/ObjectUtils.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

constexpr TArgbColor kHelperBackground = 0xFFFAFAFA;
// Counted from the latest ScheduleRebuild, so a run of quick changes ends in one build.
constexpr uint32_t kRebuildDelayMs = 500;
// Serves twice: category changes closer together than this are deferred, and a deferred fill waits
// this long after the last one.
constexpr uint32_t kRefillDelayMs = 200;
constexpr int32_t kBarThickness = 5;
constexpr int32_t kCategoryExtra = 10;
constexpr int32_t kCategoryMinWidth = 80;
constexpr int32_t kCategoryMaxWidth = 200;
// Used for both margins of the vertical splitter: the least width of the style list, and the least
// width kept to the right of the bar.
constexpr int32_t kStyleRoom = 160;
constexpr int32_t kPreviewRoom = 90;
constexpr int32_t kInitialStyleWidth = 340;
constexpr int32_t kInitialPreviewHeight = 220;
constexpr uint16_t kTabCharacter = 9;

// Ratios are compared as whole thousandths, because doubles from a division and from parsed text
// seldom match exactly. 4.0 / 3.0 becomes 1333.
int32_t Truncated1000(double value) { return static_cast<int32_t>(std::trunc(1000 * value)); }


// The keys of one section into another (emptied first).
void CopyKeys(TIniSection* from, TIniSection* to) {
  // The clear comes before the null test, so a missing source still leaves the target empty.
  // StoreSettings relies on this for a style without settings. The two must be different sections,
  // or the keys would be gone before they are read.
  to->Clear();
  if (!from) return;
  for (int32_t i = 0; i < from->Count(); ++i) {
    TIniItem* item = from->Items(i);
    if (item->IsKey() && !item->GetName().empty()) to->WriteString(item->GetName(), item->GetValue());
  }
}

}  // namespace

// Finds, among the entries that share name and subtype with the given one, the guid of the variant
// that suits the show. An unknown guid or a null storage gives an empty string. A height of 0
// stands for an unknown show size and is treated as 4:3.
std::u16string ChooseStyleVariant(TSLMStyleStorage* storage, const std::u16string& guid, int32_t showWidth,
                                  int32_t showHeight) {
  TStyleInfo selected;
  if (!storage || !storage->FindStyle(guid, selected, kStyleKeyGuid)) return u"";
  const double target = showHeight != 0 ? double(showWidth) / showHeight : 4.0 / 3.0;
  std::u16string fallback;
  for (int32_t i = 0; i < storage->GetIndexCount(); ++i) {
    TStyleInfo info;
    storage->GetStyleInfo(i, info);
    if (info.Guid.empty() || !SameTextNormalized(info.Name, selected.Name) ||
        !SameTextNormalized(info.Subtype, selected.Subtype))
      continue;
    double aspect = 0;
    // The first match in index order wins. A show of 1920 by 1080 and an aspect of 1.7777 both
    // truncate to 1777 and match; an aspect of 1.7786 gives 1778 and does not.
    if (ParseRatio(info.Aspect, aspect) && Truncated1000(aspect) == Truncated1000(target)) return info.Guid;
    // The first considered, replaced by every one made for any aspect: the last of those wins.
    if (fallback.empty() || info.Aspect.empty()) fallback = info.Guid;
  }
  return fallback.empty() ? guid : fallback;
}

// --- construction --------------------------------------------------------------------------------

TFrameStyleHelper::TFrameStyleHelper(TFrameControl* host, const std::u16string& versionText,
                                     const std::u16string& buttonsFolder)
    : mHost(host), mButtonsFolder(buttonsFolder), mVersionText(versionText) {
  mSettings = MakeRef<TIniFile>();
  // The storages are complete before any panel exists, since the category panel below is handed
  // plain pointers to them. The helper holds the references.
  auto storage = [&](const std::u16string& index, bool readOnly) {
    auto made = MakeRef<TSLMStyleStorage>(index);
    made->ButtonsFolder = mButtonsFolder;
    made->VersionText = mVersionText;
    made->ReadOnly = readOnly;
    return made;
  };
  mBuiltIn = storage(GetStylesIndexPath(), true);
  mUser = storage(GetUserStylesIndexPath(), false);

  BackgroundPanel = CreateFramePanel(host->CreateChildFrame(), nullptr);
  BackgroundPanel->SetColor(kHelperBackground);
  BackgroundPanel->MouseMode = 0;
  CategoryPanel = New<TFrameSLMStyleCategoryPanel>(host->CreateChildFrame(),
                                                   std::vector<TSLMStyleStorage*>{mBuiltIn.Get(), mUser.Get()});
  // These callbacks capture the helper itself, so Dispose has to clear them before the panels are
  // let go.
  CategoryPanel->OnSelectionChanged = [this](TFrameSLMStyleCategoryPanel*) { OnCategorySelected(); };
  CategoryPanel->OnContextRequest = [this](TFrameControl* sender) { OnContextRequest(sender); };
  StylePanel = New<TFrameSLMStylePanel>(host->CreateChildFrame());
  StylePanel->OnSelectionChanged = [this](TFrameSLMStylePanel*) { OnStyleSelected(false); };
  StylePanel->OnContextRequest = [this](TFrameControl* sender) { OnContextRequest(sender); };
  StylePanel->OnDoubleClick = [this](TFrameSLMStylePanel*) {
    if (OnStyleDoubleClick) OnStyleDoubleClick(this);
  };
  PreviewPanel = New<TFrameSLMViewerPanel>(host->CreateChildFrame());
  PropertyPanel = New<TFrameStylePropertyPanel>(host->CreateChildFrame());
  // FillPropertyPanel takes this same pair of handlers off and puts it back, so a code added here
  // must be added there too.
  PropertyPanel->Events()->AddHandlers({kStyleDurationChanged, kStyleOptionChanged}, this);
  VertSplitter = New<TSplitterPanel>(host->CreateChildFrame(), kSplitHorz);
  HorzSplitter = New<TSplitterPanel>(host->CreateChildFrame(), kSplitVert);
  // The host may free a panel at any time before the helper goes. The destroying event lets
  // HandleEvent null the matching pointer, which the other methods test before use.
  for (TFrameControl* control : std::vector<TFrameControl*>{BackgroundPanel, CategoryPanel, StylePanel, PreviewPanel,
                                                            PropertyPanel, VertSplitter, HorzSplitter})
    control->Events()->AddHandler(kCtlDestroying, this);
  CategoryPanel->Events()->AddHandler(kCtlAfterResize, this);
  VertSplitter->Events()->AddHandler(kCtlAfterMove, this);
  HorzSplitter->Events()->AddHandler(kCtlAfterMove, this);
  host->Events()->AddHandlers({kCtlAfterResize, kCtlUnhandledKey, kCtlDestroying}, this);

  // At a scale of 1 a preferred width of 60 becomes 70 and is raised to 80, and one of 250 becomes
  // 260 and is cut to 200. Layout repeats this formula, so both places must change together.
  const int32_t category = std::clamp(CategoryPanel->GetPreferredWidth() + host->Scale(kCategoryExtra),
                                      host->Scale(kCategoryMinWidth), host->Scale(kCategoryMaxWidth));
  // The splitters need their bounds before the first Layout, which reads their left and top edges
  // as the position to keep. With a category width of 120 and a scale of 1 the bar starts at 460.
  VertSplitter->SetBounds(TRect{host->Scale(kInitialStyleWidth) + category, 0,
                                host->Scale(kInitialStyleWidth) + category + host->Scale(kBarThickness), host->Height()});
  HorzSplitter->SetBounds(TRect{0, host->Scale(kInitialPreviewHeight), host->Width(),
                                host->Scale(kInitialPreviewHeight) + host->Scale(kBarThickness)});
  Layout();
  // Called directly and not through OnCategorySelected, so this first fill leaves no time stamp
  // that could defer the user's first change of category.
  RefillStyles();
}

// The order matters: the worker ends first, then the timer and the panels let go of the helper,
// and the storages are released last because the panels hold plain pointers to them.
void TFrameStyleHelper::Dispose() {
  if (mBuilder) {
    // Nothing reaches the panels any more: a late result is released by the builder.
    mBuilder->SetResultHandler(nullptr);
    // The thread must have ended before its object is freed, hence the wait between the two.
    mBuilder->Terminate();
    mBuilder->WaitFor();
    FreeAndNil(mBuilder);
  }
  // Has to run while mHost is still set, as the root control that carries the timer is found
  // through it.
  ListenToTimer(false);
  if (mHost) {
    mHost->Events()->DetachHandler(this);
    // The panels are the host's; those still there stop calling back and go with the helper.
    if (CategoryPanel) {
      CategoryPanel->OnSelectionChanged = nullptr;
      CategoryPanel->OnContextRequest = nullptr;
    }
    if (StylePanel) {
      StylePanel->OnSelectionChanged = nullptr;
      StylePanel->OnContextRequest = nullptr;
      StylePanel->OnDoubleClick = nullptr;
    }
    // The member is nulled and the handler detached before Free, so nothing that runs during the
    // destruction can reach the helper or find a half-destroyed panel through it.
    auto release = [this](auto*& panel) {
      auto* going = panel;
      panel = nullptr;
      if (!going) return;
      going->Events()->DetachHandler(this);
      going->Free();
    };
    release(HorzSplitter);
    release(VertSplitter);
    release(PropertyPanel);
    release(PreviewPanel);
    release(StylePanel);
    release(CategoryPanel);
    release(BackgroundPanel);
    mHost = nullptr;
  }
  mRegistered.clear();
  mBuiltIn.Reset();
  mUser.Reset();
  mPreview.Reset();
  mSettings.Reset();
  mPictures.clear();
  TEventHandler::Dispose();
}

// --- storages ------------------------------------------------------------------------------------

std::vector<TSLMStyleStorage*> TFrameStyleHelper::RegisteredStorages() const {
  // The pointers stay owned by mRegistered and follow the order of registration.
  std::vector<TSLMStyleStorage*> storages;
  for (const auto& entry : mRegistered) storages.push_back(entry.second.Get());
  return storages;
}

bool TFrameStyleHelper::StorageWritable(TSLMStyleStorage* storage) const {
  // The user's storage counts as writable whatever its flag says; the others follow ReadOnly,
  // which the constructor sets for the built-in one.
  return storage && (storage == mUser.Get() || !storage->ReadOnly);
}

// Registers another style index and returns its storage, which the helper goes on owning. Null
// means that the file is missing, that it is registered already or that reading it failed.
TSLMStyleStorage* TFrameStyleHelper::AddStyleFolderIndex(const std::u16string& indexPath) {
  const std::u16string expanded = ExpandStylePath(indexPath);
  // The key is the expanded path in lower case, so two spellings that differ only in case count as
  // the same index.
  const std::u16string key = LowerCaseW(expanded);
  if (expanded.empty() || !FileExistsW(expanded)) return nullptr;
  for (const auto& entry : mRegistered)
    if (entry.first == key) return nullptr;
  try {
    auto storage = MakeRef<TSLMStyleStorage>(indexPath);
    storage->ButtonsFolder = mButtonsFolder;
    storage->VersionText = mVersionText;
    mRegistered.emplace_back(key, storage);
    if (CategoryPanel) CategoryPanel->AddStorage(storage.Get());
    return storage.Get();
  } catch (const Exception&) {
    // A storage that cannot be read is not registered.
    return nullptr;
  }
}

// Rereads the storages and drops the user's settings for all styles. It uses the storages without
// a check, so it must not be called after Dispose.
void TFrameStyleHelper::ReloadAll() {
  mBuiltIn->Refresh();
  mUser->Refresh();
  for (auto& entry : mRegistered) entry.second->Refresh();
  mSettings->Clear();
  // If the fill reports a new selection shortly after the last one, OnCategorySelected only marks
  // the refill as due. Callers such as DeleteSelectedStyle read the style list right after the
  // reload, so that refill cannot wait for the timer.
  if (CategoryPanel) CategoryPanel->Fill();
  // A reload is no quick tab change: the styles follow at once.
  if (RefillDue()) RefillStyles();
  Layout();
}

// --- pictures ------------------------------------------------------------------------------------

void TFrameStyleHelper::ClearPictures() { mPictures.clear(); }

// Counts only places with a file name. Text-only places, and the empty one SettingsChanged adds,
// are left out, so this can be less than the size of mPictures.
int32_t TFrameStyleHelper::PictureCount() const {
  return static_cast<int32_t>(
      std::count_if(mPictures.begin(), mPictures.end(), [](const TPictureInfo& p) { return !p.FileName.empty(); }));
}

// Takes effect with the next choice of variant and the next build; it schedules no build by
// itself. Until it has been called, SelectedTemplate chooses as for 4:3.
void TFrameStyleHelper::SetShowSize(int32_t width, int32_t height) {
  mShowWidth = width;
  mShowHeight = height;
  mShowSizeKnown = true;
}

// Appends a picture, a text-only place or nothing. The result is the new number of places, so the
// first call that adds one returns 1; -1 means there was neither a usable picture nor a text.
int32_t TFrameStyleHelper::AddPicture(TIniObject* object, const std::u16string& text, bool hasText) {
  TPictureInfo info;
  bool filled = false;
  if (object) {
    info.FileName = object->GetValue() == u"Image" ? ReadString(object, u"ImageName", u"") : ReadString(object, u"FileName", u"");
    double ratio = 0, fraction = 1, pair[2] = {0, 0};
    // Aspect parameters stored in the object take precedence over the file's own size. With a
    // ratio of zero or less the picture does not count as filled, and the file is not measured
    // either.
    if (ReadAspectParams(object, ratio, fraction, pair)) {
      info.CustomAspect = true;
      info.Aspect = ratio;
      info.Scale = fraction;
      info.Offsets[0] = static_cast<float>(pair[0]);
      info.Offsets[1] = static_cast<float>(pair[1]);
      filled = ratio > 0;
    } else if (!info.FileName.empty()) {
      const std::u16string file = ExpandedFileName(info.FileName);
      uint16_t w16 = 0, h16 = 0;
      GetImageFileSize(file, w16, h16);
      // Zero in either dimension means the header gave no size, which leads to the slower ways
      // below.
      int32_t width = w16, height = h16;
      if (width == 0 || height == 0) {
        // A video's frame size from its parameters; a picture without a readable header is loaded.
        if (IsStyleVideoFile(file)) {
          GetStyleVideoSize(file, width, height);
        } else if (auto image = TRef<TImage>::Adopt(LoadImageFile(file))) {
          width = image->Width();
          height = image->Height();
        }
      }
      if (width != 0 && height != 0) {
        info.Aspect = double(width) / height;
        info.Scale = 1;
        filled = true;
      }
    }
  }
  if (filled) {
    info.Text = text;
    info.TextFlag = hasText;
    info.CustomAspect = false;
  } else if (hasText) {
    // Starts afresh so that the name of a file that could not be measured does not stay behind in
    // a place meant for text only.
    info = TPictureInfo();
    info.Text = text;
    info.TextFlag = true;
  } else {
    return -1;
  }
  mPictures.push_back(info);
  return static_cast<int32_t>(mPictures.size());
}

// --- selection -----------------------------------------------------------------------------------

std::u16string TFrameStyleHelper::GetSelectedGuid() { return StylePanel ? StylePanel->GetSelectedGuid() : u""; }

TSLMStyleStorage* TFrameStyleHelper::GetSelectedStorage() {
  return CategoryPanel ? CategoryPanel->GetSelectedStorage() : nullptr;
}

// The template returned may be another variant than the entry selected in the list. The user's
// settings are kept under this template's guid, not under the list's. Null when nothing is
// selected.
TRootTemplate* TFrameStyleHelper::SelectedTemplate() {
  TSLMStyleStorage* storage = GetSelectedStorage();
  const std::u16string guid = GetSelectedGuid();
  if (!storage || guid.empty()) return nullptr;
  const std::u16string chosen =
      ChooseStyleVariant(storage, guid, mShowWidth, mShowSizeKnown ? mShowHeight : 0);
  return chosen.empty() ? nullptr : storage->GetTemplate(chosen);
}

// Goes from the outside in: the category, then the list of its styles, then the entry. A false
// result can come after the category has already changed.
bool TFrameStyleHelper::SelectStyle(const std::u16string& guid, TSLMStyleStorage* storage) {
  TStyleInfo info;
  if (!storage || !CategoryPanel || !StylePanel || !storage->FindStyle(guid, info, kStyleKeyGuid)) return false;
  if (!CategoryPanel->SelectCategory(info.Subtype, storage)) return false;
  // Selecting the category may only have queued the refill, and SelectGuid would then search the
  // entries of the previous category.
  if (RefillDue() || CategoryPanel->GetSelectedStorage() != storage) RefillStyles();
  if (StylePanel->SelectGuid(guid)) return true;
  // A variant for another aspect is shown by the entry of its style.
  for (TFrameStyleListItem* item : StylePanel->StyleItems()) {
    TStyleInfo shown;
    // The name is enough here, because the list was filled for the one subtype selected above.
    if (storage->FindStyle(item->Guid(), shown, kStyleKeyGuid) && SameTextNormalized(shown.Name, info.Name)) {
      StylePanel->SelectItem(item);
      return true;
    }
  }
  return false;
}

void TFrameStyleHelper::RefillStyles() {
  mPending &= static_cast<uint8_t>(~kRefillDue);
  // The timer is shared with the rebuild, so it stays on while a rebuild is still waiting.
  if (!(mPending & kRebuildDue)) ListenToTimer(false);
  if (!StylePanel || !CategoryPanel) return;
  TSLMStyleStorage* storage = CategoryPanel->GetSelectedStorage();
  StylePanel->Fill(CategoryPanel->GetCategory(), storage, storage == mBuiltIn.Get());
}

// Fills at once on a first or slow change and defers quick ones. With changes at 0, 100 and 150 ms
// the list is filled at 0 and again at the first refresh after 350. That refresh calls this method
// again, and the elapsed time then leads to the fill.
void TFrameStyleHelper::OnCategorySelected() {
  const uint32_t now = GetTickMs();
  // The unsigned subtraction stays correct when the tick counter wraps around to zero.
  if (!mCategoryChanged || now - mCategoryChangedAt >= kRefillDelayMs) {
    RefillStyles();
  } else {
    mPending |= kRefillDue;
    ListenToTimer(true);
  }
  // Stamped for deferred changes as well, so each further quick change pushes the fill back.
  mCategoryChanged = true;
  mCategoryChangedAt = now;
}

// One section per style guid. Without create, null means that the user has changed nothing for
// that style.
TIniSection* TFrameStyleHelper::SettingsOf(const std::u16string& guid, bool create) {
  if (!mSettings || guid.empty()) return nullptr;
  return create ? mSettings->FindOrAddSection(guid) : mSettings->FindSection(guid);
}

void TFrameStyleHelper::TellPreviewUsable(bool usable) {
  if (OnPreviewUsable) OnPreviewUsable(this, usable);
}

// Prepares the properties and the build for the newly selected style. The build normally waits for
// the delay; immediate starts it now.
void TFrameStyleHelper::OnStyleSelected(bool immediate) {
  TRootTemplate* style = SelectedTemplate();
  auto* slm = dynamic_cast<TSlmTemplate*>(style);
  // The previous preview, if there is one, remains usable until Rebuild starts to replace it.
  TellPreviewUsable(slm != nullptr && mPreview);
  if (!slm) return;  // nothing to build; the properties stay as they were
  // The text belongs to the pictures and not to the style: the one kept from an earlier visit is
  // removed, and that of the first picture is written below. The other settings stay.
  if (TIniSection* settings = SettingsOf(slm->GetGuid(), false))
    if (TIniItem* text = settings->FindKey(u"Text"))
      if (text->Detach()) text->Free();
  // TextFlag lets an empty text through, which tells a text that is given but empty from no text
  // at all.
  if (!mPictures.empty() && (!mPictures[0].Text.empty() || mPictures[0].TextFlag))
    SettingsOf(slm->GetGuid(), true)->WriteString(u"Text", mPictures[0].Text);
  // Must follow the writing of the text, since the panel is filled from the same settings section.
  FillPropertyPanel(slm);
  ScheduleRebuild();
  mRestart = true;
  // Rebuild clears the flag that ScheduleRebuild has just set, so the timer does not build the
  // same thing again.
  if (immediate) Rebuild();
}

// The length of the style at its natural speed: the slides are planned with a time scale of 1 and
// nothing is submitted to the worker. Null and styles that fail to plan give 0.
int32_t TFrameStyleHelper::BaseDuration(TSlmTemplate* style) {
  if (!style) return 0;
  try {
    auto builder = MakeRef<TWizardBuilder>(style);
    builder->AddPictures(mPictures, static_cast<int32_t>(mPictures.size()));
    builder->SetScaleTime(1);
    builder->PrepareSlides(mFollowingTransition);
    return builder->GetTotalTime();
  } catch (const Exception&) {
    // A style that cannot be planned has no duration of its own.
    return 0;
  }
}

void TFrameStyleHelper::FillPropertyPanel(TRootTemplate* style) {
  if (!PropertyPanel) return;
  // The handlers are off during the fill, so that values set by the program do not come back as
  // the user's changes, which SettingsChanged would store and build.
  PropertyPanel->Events()->RemoveHandler(kStyleDurationChanged, this);
  PropertyPanel->Events()->RemoveHandler(kStyleOptionChanged, this);
  auto* slm = dynamic_cast<TSlmTemplate*>(style);
  PropertyPanel->Fill(style, BaseDuration(slm), style ? SettingsOf(style->GetGuid(), false) : nullptr);
  const bool video = std::any_of(mPictures.begin(), mPictures.end(),
                                 [](const TPictureInfo& p) { return IsVideoFileName(p.FileName); });
  PropertyPanel->LockTimes(style && style->IsAutoTime() && video);
  mRestart = true;
  PropertyPanel->Events()->AddHandlers({kStyleDurationChanged, kStyleOptionChanged}, this);
}

// --- settings ------------------------------------------------------------------------------------

void TFrameStyleHelper::ScheduleRebuild() {
  mPending |= kRebuildDue;
  ListenToTimer(true);
  mSettingsChangedAt = GetTickMs();
}

void TFrameStyleHelper::SettingsChanged(int32_t code) {
  ScheduleRebuild();
  // A new duration moves everything in time, so the show starts over. After a change of an option
  // it goes on from its current position.
  if (code == kStyleDurationChanged) mRestart = true;
  TRootTemplate* style = SelectedTemplate();
  if (!style || !PropertyPanel) return;
  // A style without pictures still builds: one empty place carries the text.
  if (mPictures.empty()) mPictures.push_back(TPictureInfo());
  TIniSection* settings = SettingsOf(style->GetGuid(), true);
  settings->WriteString(u"GUID", style->GetGuid());
  // The panel writes its values into the section first; the text is then read back from there and
  // passed on to the pictures, which the builder takes it from.
  PropertyPanel->WriteSettings(settings);
  const std::u16string text = DropQuotes(settings->ReadString(u"Text", u""));
  if (!text.empty())
    for (TPictureInfo& picture : mPictures) picture.Text = text;
  // The first place always exists by now. OnStyleSelected takes the text from it, which is how a
  // text carries over to the next style.
  mPictures[0].Text = text;
}

// Takes over a section as StoreSettings writes it, named by the guid of the style, and selects
// that style. The settings are kept even when no storage has it.
void TFrameStyleHelper::RestoreSettings(TIniSection* section) {
  if (!section || !mSettings) return;
  const std::u16string guid = section->GetName();
  if (guid.empty()) return;
  // Copied before the selection, because selecting fills the property panel from these settings.
  CopyKeys(section, mSettings->FindOrAddSection(guid));
  TRootTemplate* style = SelectedTemplate();
  if (style && SameTextNormalized(style->GetGuid(), guid)) {
    // Selecting the current style again need not report a change, so the fill and the build are
    // started by hand.
    OnStyleSelected(true);
    return;
  }
  // The first storage that can select the guid wins: built-in, then user, then the registered ones
  // in their order.
  if (SelectStyle(guid, mBuiltIn.Get()) || SelectStyle(guid, mUser.Get())) return;
  for (auto& entry : mRegistered)
    if (SelectStyle(guid, entry.second.Get())) return;
}

bool TFrameStyleHelper::StoreSettings(TIniSection* section) {
  TRootTemplate* style = SelectedTemplate();
  if (!section || !style) return false;
  // The name is that of the variant in use. A style without changed settings gives a named but
  // empty section, and a false result leaves the section untouched.
  section->SetName(style->GetGuid());
  CopyKeys(SettingsOf(style->GetGuid(), false), section);
  return true;
}

// Gives all places, text-only ones included, or 0 when the style uses no images.
int32_t TFrameStyleHelper::UsedImageCount() {
  auto* slm = dynamic_cast<TSlmTemplate*>(SelectedTemplate());
  return slm && slm->GetImageCount() > 0 ? static_cast<int32_t>(mPictures.size()) : 0;
}

// --- the preview ---------------------------------------------------------------------------------

void TFrameStyleHelper::ListenToTimer(bool listen) {
  // Makes repeated calls harmless: the handler is added once and removed once, however often the
  // callers ask.
  if (listen == mListeningToTimer) return;
  mListeningToTimer = listen;
  TRootControl* root = mHost ? GetRootControl(mHost) : nullptr;
  if (listen) AddRefreshHandler(root, this);
  else RemoveRefreshHandler(root, this);
}

void TFrameStyleHelper::RebuildIfPending() {
  if (RebuildDue()) Rebuild();
}

// Plans the show on the main thread, hands it to the worker and returns; BuildFinished takes the
// result.
void TFrameStyleHelper::Rebuild() {
  if (RebuildDue()) {
    // Cleared before anything can fail, otherwise a style that cannot be built would be tried
    // again at each refresh.
    mPending &= static_cast<uint8_t>(~kRebuildDue);
    if (!RefillDue()) ListenToTimer(false);
  }
  auto* style = dynamic_cast<TXMLSLMTemplate*>(SelectedTemplate());
  if (!style || !PropertyPanel) {
    TellPreviewUsable(false);
    return;
  }
  // Made with the first build and then reused, so its job numbers can be compared from one build
  // to the next.
  if (!mBuilder) {
    mBuilder = New<TThreadWizardBuilder>();
    mBuilder->SetResultHandler([this](TThreadWizardBuilder* sender, TIniFile* document) { BuildFinished(sender, document); });
  }
  // The worker builds over a template of its own: the storage's copy stays the main thread's. Its
  // project is loaded on the worker, through the storage the loader keeps alive.
  TSLMStyleStorage* storage = GetSelectedStorage();
  TProjectLoader loader = [kept = TRef<TSLMStyleStorage>::Share(storage)](const std::u16string& path) {
    return kept ? kept->LoadStyleProject(path) : nullptr;
  };
  auto own = TRef<TXMLSLMTemplate>::Adopt(LoadStyleTemplate(style->GetPath(), loader));
  if (!own) {
    TellPreviewUsable(false);
    return;
  }
  auto builder = MakeRef<TWizardBuilder>(own.Get());
  builder->AddPictures(mPictures, static_cast<int32_t>(mPictures.size()));
  // The builder takes the inverse: a factor of 2 gives a scale of 0.5. The factor must not be
  // zero.
  builder->SetScaleTime(1 / PropertyPanel->GetTimeFactor());
  if (mShowSizeKnown) builder->SetScreenSize(mShowWidth, mShowHeight);
  builder->PrepareSlides(mFollowingTransition);
  for (int32_t i = 0; i < own->PropCount(); ++i) {
    TBaseProp* prop = own->GetProp(i);
    // Only properties of the subtype "function" for which the panel has a value are passed on; the
    // rest keep what the template gives them.
    std::u16string value;
    if (prop && PropertyPanel->GetValue(prop->GetGuid(), value) && prop->GetSubtype() == u"function")
      SetPropertyValues(builder->GetPropertyObject(prop->GetGuid()), {value});
  }
  // The number of slots is known only after PrepareSlides.
  PropertyPanel->SetImageCounts(PictureCount(), builder->GetSlotCount());
  TellPreviewUsable(false);
  ++mBuildRequests;
  // Detach gives the reference away, so the builder must not be touched after this. The new id
  // makes the results of earlier jobs count as outdated.
  mJobId = mBuilder->Submit(builder.Detach());
}

void TFrameStyleHelper::BuildFinished(TThreadWizardBuilder* sender, TIniFile* document) {
  // Takes ownership before the checks, so that an outdated document is released on the early
  // returns too.
  auto result = TRef<TIniFile>::Adopt(document);
  // Only the latest request counts.
  if (!sender || sender != mBuilder || sender->GetJobId() != mJobId) return;
  // A failed build makes the preview unusable but leaves the last good document in mPreview.
  if (!result) {
    TellPreviewUsable(false);
    return;
  }
  // The helper has to hold the document, since the viewer is given a plain pointer.
  mPreview = result;
  // A released preview (the dialog is gone from the screen) is not made again for it.
  if (PreviewPanel && PreviewPanel->Viewer) {
    const int32_t start = mRestart ? 0 : PreviewPanel->Position;
    PreviewPanel->Viewer->OpenShow(SharedFileAccessor(), mPreview.Get(), false, true, start);
    PreviewPanel->Viewer->SetPaused(false);
  }
  // Reset only after a successful build, so a wish to start over outlives failed and outdated
  // ones.
  mRestart = false;
  TellPreviewUsable(true);
}

// Waits only for what has been submitted. A build still in its delay needs RebuildIfPending first.
void TFrameStyleHelper::WaitForPreview() {
  if (mBuilder) mBuilder->WaitAndDeliver();
}

// BuildFinished opens a document only if the viewer exists, so this has to come before the build
// that is to be shown.
void TFrameStyleHelper::EnsurePreview() {
  if (!PreviewPanel) return;
  if (!PreviewPanel->Viewer) PreviewPanel->GetViewer();
  PreviewPanel->Relayout();
}

void TFrameStyleHelper::ReleasePreview() {
  if (PreviewPanel) PreviewPanel->FreeViewer();
}

void TFrameStyleHelper::Relabel() {
  if (PropertyPanel) PropertyPanel->Relabel();
}

// --- menus' operations ---------------------------------------------------------------------------

bool TFrameStyleHelper::Ask(const std::u16string& textKey, const std::u16string& textDefault,
                            const std::u16string& captionKey, const std::u16string& captionDefault) {
  // Without a handler there is no question, and the deletion goes ahead.
  if (!OnMessageBox) return true;
  const int32_t answer = OnMessageBox(StyleGeneralText(textKey, textDefault), StyleGeneralText(captionKey, captionDefault), 2,
                                      {StyleGeneralText(u"Btn_Delete", u"?Delete"),
                                       StyleGeneralText(u"BtnCancel_nohotkey", u"?Cancel")});
  // Button 0 is Delete; every other answer means no.
  return answer == 0;
}

void TFrameStyleHelper::DeleteCategory() {
  TSLMStyleStorage* storage = GetSelectedStorage();
  if (!StorageWritable(storage)) return;
  const std::u16string category = CategoryPanel->GetCategory();
  if (!Ask(u"MSG_CategoryDelete", u"?Are you sure you want to delete this category?", u"DLG_CategoryDelete",
           u"?Delete category"))
    return;
  // Runs backwards because deleting shortens the index: going forwards, the entry after a deleted
  // one would move into its place and be skipped.
  for (int32_t i = storage->GetIndexCount() - 1; i >= 0; --i) {
    TStyleInfo info;
    storage->GetStyleInfo(i, info);
    if (!info.Guid.empty() && SameTextNormalized(info.Subtype, category)) storage->DeleteStyle(info.Guid, kStyleKeyGuid, true);
  }
  ReloadAll();
}

void TFrameStyleHelper::DeleteSelectedStyle() {
  TSLMStyleStorage* storage = GetSelectedStorage();
  const std::u16string guid = GetSelectedGuid();
  TStyleInfo info;
  if (!storage || storage == mBuiltIn.Get() || !StorageWritable(storage) || !storage->FindStyle(guid, info, kStyleKeyGuid))
    return;
  if (!Ask(u"MSG_StyleDelete", u"?Are you sure you want to delete this style?", u"DLG_StyleDelete", u"?Delete style"))
    return;
  // The category and the position are noted before ReloadAll rebuilds both lists, to find a
  // neighbour to select afterwards.
  const std::u16string category = CategoryPanel->GetCategory();
  TFrameList* list = StylePanel->ListBox->List;
  const int32_t oldIndex = list->FocusedIndex();
  // The key is name and subtype instead of the guid, so it covers the variants for other aspects,
  // which share both.
  storage->DeleteStyle(StyleKeyFromInfo(info, kStyleKeyName | kStyleKeySubtype), kStyleKeyName | kStyleKeySubtype, true);
  ReloadAll();
  // Deleting the last style of a category makes the category itself disappear, and the panel then
  // stands on another one.
  const bool vanished = CategoryPanel->GetSelectedStorage() != storage ||
                        !SameTextNormalized(CategoryPanel->GetCategory(), category);
  const int32_t count = list->Count();
  TFrameListItem* next = nullptr;
  // The first and last entries of the list are never chosen here. If the style at 4 of six entries
  // is deleted, five remain, lastReal is 3 and 3 is selected; if the one at 2 goes, its successor
  // at 2 is selected. With two entries or fewer nothing is left to select.
  if (count > 2) {
    const int32_t lastReal = count - 2;
    if (vanished) next = list->GetItem(1);
    else if (oldIndex >= lastReal) next = list->GetItem(lastReal);
    else next = list->GetItem(std::max(1, oldIndex));
  }
  StylePanel->SelectItem(dynamic_cast<TFrameStyleListItem*>(next));
}

void TFrameStyleHelper::ExportCategory() {
  TSLMStyleStorage* storage = GetSelectedStorage();
  // Unlike deleting, exporting is allowed from registered storages that are read-only; only the
  // built-in one is refused.
  if (!storage || storage == mBuiltIn.Get() || !OnExportFileName) return;
  const std::u16string category = CategoryPanel->GetCategory();
  const std::u16string path = OnExportFileName(category);
  if (!path.empty()) storage->ExportPackage(category, kStyleKeySubtype, path);
}

void TFrameStyleHelper::ExportStyle() {
  TSLMStyleStorage* storage = GetSelectedStorage();
  TStyleInfo info;
  if (!OnExportFileName || !storage || storage == mBuiltIn.Get() ||
      !storage->FindStyle(GetSelectedGuid(), info, kStyleKeyGuid))
    return;
  std::u16string suggested = info.Name;
  // Only the suggested file name is changed. The export below uses the real name from info.
  ReplaceInvalidFileNameChars(suggested, u'_');
  const std::u16string path = OnExportFileName(suggested);
  if (!path.empty())
    storage->ExportPackage(StyleKeyFromInfo(info, kStyleKeyName | kStyleKeySubtype), kStyleKeyName | kStyleKeySubtype, path);
}

void TFrameStyleHelper::ImportStylePackage(const std::u16string& fileName) {
  std::u16string key;
  mUser->ImportPackage(fileName, key);
  // The reload has to come before the selection, because the package may have brought a category
  // that the panel does not show yet. It also clears the user's settings.
  ReloadAll();
  if (!key.empty()) SelectStyle(key, mUser.Get());
}

// --- layout and events ---------------------------------------------------------------------------

int32_t TFrameStyleHelper::GetPreviewWidth() const { return VertSplitter ? VertSplitter->BoundsRect().Left : 0; }

// The position is the left edge of the vertical bar, as GetPreviewWidth returns it. Layout then
// brings it within the margins.
void TFrameStyleHelper::SetPreviewWidth(int32_t x) {
  if (!VertSplitter) return;
  VertSplitter->SetPosition(x, 0);
  Layout();
}

int32_t TFrameStyleHelper::GetPreviewHeight() const { return HorzSplitter ? HorzSplitter->BoundsRect().Top : 0; }

void TFrameStyleHelper::SetPreviewHeight(int32_t y) {
  if (!HorzSplitter) return;
  TPoint at;
  // Only the vertical position changes, so the current X is read and passed back.
  HorzSplitter->GetPosition(at);
  HorzSplitter->SetPosition(at.X, y);
  Layout();
}

void TFrameStyleHelper::Layout() {
  // Moving the panels raises the resize and move events that HandleEvent answers with Layout; the
  // flag stops that recursion. Once any panel is gone there is no layout at all.
  if (mLayingOut || !mHost || !CategoryPanel || !StylePanel || !PreviewPanel || !PropertyPanel || !VertSplitter ||
      !HorzSplitter || !BackgroundPanel)
    return;
  mLayingOut = true;
  const int32_t width = mHost->Width(), height = mHost->Height(), bar = mHost->Scale(kBarThickness);
  BackgroundPanel->SetBounds(TRect{0, 0, width, height});
  const int32_t category = std::clamp(CategoryPanel->GetPreferredWidth() + mHost->Scale(kCategoryExtra),
                                      mHost->Scale(kCategoryMinWidth), mHost->Scale(kCategoryMaxWidth));
  CategoryPanel->SetBounds(TRect{0, 0, category, height});
  TSplitHelper* vert = VertSplitter->Helper();
  TSplitHelper* horz = HorzSplitter->Helper();
  vert->SetMargins(mHost->Scale(kStyleRoom) + category, mHost->Scale(kStyleRoom));
  horz->SetMargins(mHost->Scale(kPreviewRoom), mHost->Scale(kPreviewRoom));
  // The leading room wins when the host is too small for both.
  int32_t x = VertSplitter->BoundsRect().Left;
  // With a scale of 1, a category width of 120 and a host 1000 wide, x stays between 280 and 835.
  // In a host 400 wide the upper limit would be 235, so 280 wins.
  x = std::max(std::min(x, width - vert->MaxMargin - bar), vert->MinMargin);
  int32_t y = HorzSplitter->BoundsRect().Top;
  y = std::max(std::min(y, height - horz->MaxMargin - bar), horz->MinMargin);
  VertSplitter->SetBounds(TRect{x, 0, x + bar, height});
  StylePanel->SetBounds(TRect{category, 0, x, height});
  const int32_t right = x + bar;
  // Where the bar ends beyond the host's edge, the maximum keeps the rectangle at zero width
  // instead of a negative one.
  HorzSplitter->SetBounds(TRect{right, y, std::max(right, width), y + bar});
  PreviewPanel->SetBounds(TRect{right, 0, std::max(right, width), y});
  PropertyPanel->SetBounds(TRect{right, y + bar, std::max(right, width), std::max(y + bar, height)});
  mLayingOut = false;
}

void TFrameStyleHelper::OnContextRequest(TFrameControl* sender) {
  TSLMStyleStorage* storage = GetSelectedStorage();
  if (!StorageWritable(storage)) return;
  if (sender == StylePanel && StylePanel) {
    // A request with no existing style selected brings up no menu.
    if (storage->StyleExists(GetSelectedGuid(), kStyleKeyGuid) && OnStyleMenu) OnStyleMenu(this);
  } else if (sender == CategoryPanel && CategoryPanel) {
    if (OnCategoryMenu) OnCategoryMenu(this);
  }
}

void TFrameStyleHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlDestroying) {
    if (sender == mHost) {
      // The host frees every panel with it.
      mHost->Events()->DetachHandler(this);
      // Before mHost is cleared, as the root control is looked up through it. With mHost null,
      // Dispose later leaves the panels alone.
      ListenToTimer(false);
      mHost = nullptr;
    }
    if (sender == BackgroundPanel) BackgroundPanel = nullptr;
    if (sender == CategoryPanel) CategoryPanel = nullptr;
    if (sender == StylePanel) StylePanel = nullptr;
    if (sender == PreviewPanel) PreviewPanel = nullptr;
    if (sender == PropertyPanel) PropertyPanel = nullptr;
    if (sender == VertSplitter) VertSplitter = nullptr;
    if (sender == HorzSplitter) HorzSplitter = nullptr;
  } else if (code == kRefreshEvent) {
    const uint32_t now = GetTickMs();
    // The wait must be over by more than the delay, which also satisfies the test in
    // OnCategorySelected, so the deferred call below fills and does not defer again.
    if (RebuildDue() && now - mSettingsChangedAt > kRebuildDelayMs) Rebuild();
    if (RefillDue() && now - mCategoryChangedAt > kRefillDelayMs) OnCategorySelected();
  } else if ((code == kStyleDurationChanged || code == kStyleOptionChanged) && sender == PropertyPanel) {
    SettingsChanged(code);
  } else if (code == kCtlUnhandledKey && sender == mHost && param) {
    auto* key = static_cast<TKeyboardData*>(param);
    // Keeps the low four bits, so that other state bits do not spoil the exact comparison with
    // Ctrl and Ctrl+Shift.
    const uint8_t mods = key->Modifiers & 0x0F;
    if (!key->Handled && key->Kind == kKeyRecordChar && key->Key == kTabCharacter &&
        (mods == ssCtrl || mods == (ssCtrl | ssShift)) && CategoryPanel) {
      // Ctrl+Tab passes true and Ctrl+Shift+Tab false. Marking the key as handled keeps other
      // handlers that check the flag from acting on it too.
      CategoryPanel->SelectNext(mods == ssCtrl);
      key->Handled = true;
    }
  } else if (code == kCtlAfterResize || code == kCtlAfterMove) {
    // Reached when the host or the category panel changes size and when a splitter is moved.
    Layout();
  }
  TEventHandler::HandleEvent(sender, code, param);
}

}  // namespace slm
