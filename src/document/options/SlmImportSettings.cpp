/*
 * Offers the settings of earlier program versions for import when the user's folder has none yet,
 * and copies the chosen folder. ImportEarlierSettings collects candidate folders, drops those of
 * newer versions, sorts the rest from oldest to newest and asks through ChooseSettingsFolderHook,
 * whose default shows the dialog defined below. The answer is an index into the sorted list, so
 * the order must not change between asking and copying. Exceptions end in a log entry, so a failed
 * import does not stop the caller.
 */
#include "document/options/SlmImportSettings.h"

#include <algorithm>

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kvFileCopyUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

// A replaceable function, so the choice can be made without the dialog. The services reference is
// held here until the modal run has ended.
TChooseSettingsFolder ChooseSettingsFolderHook = [](const std::vector<std::u16string>& folders, int32_t& chosen) {
  TRef<TFormServices> services;
  TSlmImportSettingsFrame* dialog = NewImportSettingsDialog(folders, services);
  return dialog != nullptr && RunImportSettingsDialog(nullptr, dialog, services.Get(), chosen);
};
std::function<std::u16string()> AllUsersVersionsFolder = [] {
  return IncludeTrailingBackslashW(GetAppDataFolder(0, false)) + u"Photavia/Versions";
};

namespace {

std::vector<std::u16string> CandidateFolders(const std::u16string& parent) {
  std::vector<std::u16string> folders;
  if (parent.empty() || !DirectoryExistsW(parent)) return folders;
  try {
    EnumFolder(nullptr, IncludeTrailingBackslashW(parent), u"*", [&](void*, int32_t, const TFileParams& params, bool&) {
      // Only folders holding "apr.ini" count as settings. If the listing breaks off, those found
      // before the failure are still returned.
      const std::u16string folder = IncludeTrailingBackslashW(parent) + params.Name;
      if (params.Folder && FileExistsW(folder + u"/apr.ini")) folders.push_back(folder);
      return true;
    });
  } catch (const std::exception&) {
    // A folder that cannot be listed offers nothing.
  }
  return folders;
}

std::u16string VersionKey(const std::u16string& folder) {
  std::u16string key = ExtractFileNameW(ExcludeTrailingBackslashW(folder));
  // The empty key sorts developer folders before all others. A release gets a very high beta
  // number, so "9.0" becomes "9.0 Beta 1000000" and sorts after "9.0 Beta 3".
  if (key.find(u"Developer") != std::u16string::npos) return u"";
  if (key.find(u"Beta") == std::u16string::npos) key += u" Beta 1000000";
  return key;
}

// Dotted versions part by part ("10.0" after "9.0"): the packed number of ParseVersionNumber
// would put a two-digit major version before a one-digit one.
int32_t CompareVersionParts(const std::u16string& a, const std::u16string& b) {
  auto parts = [](const std::u16string& text) {
    std::vector<int64_t> numbers;
    int64_t n = 0;
    // Only the text before the first space counts, so "9.0 Beta 3" compares equal to "9.0".
    // Trailing zero parts are dropped, which makes "9.0" equal to "9".
    for (char16_t c : text.substr(0, text.find(u' '))) {
      if (c == u'.') {
        numbers.push_back(n);
        n = 0;
      } else if (c >= u'0' && c <= u'9') {
        // The cap keeps a long run of digits from overflowing the 64-bit number.
        n = std::min<int64_t>(n * 10 + (c - u'0'), 1000000000);
      }
    }
    numbers.push_back(n);
    while (numbers.size() > 1 && numbers.back() == 0) numbers.pop_back();
    return numbers;
  };
  const std::vector<int64_t> pa = parts(a), pb = parts(b);
  // Vectors compare element by element: "10.0" gives {10} and "9.5" gives {9, 5}, so 10.0 is the
  // later one.
  return pa < pb ? -1 : pb < pa ? 1 : 0;
}

}  // namespace

bool ChooseSettingsFolder(const std::vector<std::u16string>& folders, int32_t& chosen) {
  // Set before anything can fail, so a caller never sees a stale index. An empty list asks
  // nothing.
  chosen = -1;
  if (folders.empty() || !ChooseSettingsFolderHook) return false;
  return ChooseSettingsFolderHook(folders, chosen);
}

bool IsNewerVersionFolder(const std::u16string& version, const std::u16string& versionFile) {
  try {
    TRef<TFileStream> file = TRef<TFileStream>::Adopt(OpenFileForRead(versionFile));
    if (!file) return false;
    // Only the first line within the first 1024 bytes is used. A missing or unreadable file, or
    // text that does not parse as a version, gives false, so the folder stays on offer.
    std::string bytes(1024, '\0');
    bytes.resize(static_cast<size_t>(std::max(file->ReadBuf(bytes.data(), 1024), 0)));
    const size_t end = bytes.find_first_of("\r\n");
    std::u16string line;
    for (char c : bytes.substr(0, end)) line.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
    if (ParseVersionNumber(version) == 0 || ParseVersionNumber(line) == 0) return false;
    return CompareVersionParts(version, line) < 0;
  } catch (const std::exception&) {
    return false;
  }
}

int32_t CompareNaturalText(const std::u16string& a, const std::u16string& b) {
  size_t i = 0, j = 0;
  auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // Leading zeros are skipped, but the last digit stays, so "000" compares as "0".
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == u'0') ++si;
      while (sj + 1 < ej && b[sj] == u'0') ++sj;
      // Without leading zeros the longer run is the larger number, and runs of equal length
      // compare as text. "v9" thus comes before "v10", and no number can overflow however long it
      // is.
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      const int c = a.compare(si, ei - si, b, sj, ej - sj);
      if (c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const char16_t ca = LowerCaseW(std::u16string(1, a[i]))[0], cb = LowerCaseW(std::u16string(1, b[j]))[0];
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

int32_t CompareVersionFolders(const std::u16string& a, const std::u16string& b) {
  const std::u16string ka = VersionKey(a), kb = VersionKey(b);
  const int32_t natural = CompareNaturalText(ka, kb);
  if (natural != 0) return natural;
  // "1.0" and "1.00" are equal in natural order; the plain comparison then gives them a fixed
  // order.
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

void SortVersionFolders(std::vector<std::u16string>& folders) {
  // Folders with equal keys keep their order, so the user's own come before those for all users,
  // which were added later.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::u16string& a, const std::u16string& b) { return CompareVersionFolders(a, b) < 0; });
}

bool ImportCopyFilter(const std::u16string& chosenFolder, const std::u16string& betaVersion,
                      const std::u16string& sourceFolder, const std::u16string& name) {
  const std::u16string chosen = LowerCaseW(ExcludeTrailingBackslashW(chosenFolder));
  const std::u16string full = LowerCaseW(IncludeTrailingBackslashW(sourceFolder) + name);
  // True means copy. The toolbar file is taken only if the beta version is given and occurs in the
  // path: with "Beta 3", it comes along from "9.0 Beta 3" but not from "8.0".
  if (full == chosen + u"/toolbar.ini")
    return !betaVersion.empty() && full.find(LowerCaseW(betaVersion)) != std::u16string::npos;
  // Full paths are compared, so these names are left out only directly in the chosen folder; the
  // same name deeper down is copied.
  return full != chosen + u"/convertedimages" && full != chosen + u"/clipprobecache" && full != chosen + u"/version";
}

bool CopySettingsFolder(const std::u16string& source, const std::u16string& target, const std::u16string& betaVersion) {
  TRef<TFileCopier> copier = MakeRef<TFileCopier>();
  copier->SetOverwrite(true);
  copier->SetKeepAttributes(true);
  copier->SetKeepTimes(true);
  copier->OnFilter = [&](TFileCopier*, const std::u16string& folder, TFileInfo* entry) {
    return ImportCopyFilter(source, betaVersion, folder, entry->Params.Name);
  };
  return copier->CopyFolder(IncludeTrailingBackslashW(source), IncludeTrailingBackslashW(target));
}

void ImportEarlierSettings(const std::u16string& userFolder, const std::u16string& version,
                           const std::u16string& betaVersion) {
  try {
    const std::u16string user = ExcludeTrailingBackslashW(userFolder);
    // Existing settings are never replaced. An import brings "apr.ini" with it, so once it has
    // succeeded, later calls stop here.
    if (FileExistsW(user + u"/apr.ini")) return;
    std::vector<std::u16string> candidates = CandidateFolders(ExtractFilePathW(user, false));
    candidates.erase(std::remove(candidates.begin(), candidates.end(), user), candidates.end());
    for (const std::u16string& folder : CandidateFolders(AllUsersVersionsFolder ? AllUsersVersionsFolder() : u""))
      candidates.push_back(folder);
    // Runs from the back, so that erasing an entry does not shift the ones still to be checked.
    for (size_t i = candidates.size(); i-- > 0;)
      if (IsNewerVersionFolder(version, candidates[i] + u"/Version")) candidates.erase(candidates.begin() + static_cast<long>(i));
    SortVersionFolders(candidates);
    int32_t chosen = -1;
    bool ok = false;
    try {
      ok = ChooseSettingsFolder(candidates, chosen);
    } catch (const std::exception&) {
      ok = false;  // a failing dialog counts as a cancel
    }
    // The hook can be replaced, so its index is checked before use.
    if (!ok || chosen < 0 || static_cast<size_t>(chosen) >= candidates.size()) return;
    CopySettingsFolder(candidates[static_cast<size_t>(chosen)], user, betaVersion);
  } catch (const std::exception& e) {
    LogWrite(std::string("Importing earlier settings failed: ") + e.what());
  }
}

void InstallSettingsImporter() { ImportEarlierSettingsHook = ImportEarlierSettings; }

// --- the dialog ----------------------------------------------------------------------------------

void TSlmImportSettingsFrame::Build(const std::vector<std::u16string>& folders) {
  mList = CreateFormComponent<TFrameOptionsList>(ClientPanel(), true, true);
  mList->NoScroll = true;
  mList->BackgroundColor = ClientPanel()->GetColor();
  mList->Content->SetColor(mList->BackgroundColor);
  for (int32_t x : {0, 113}) mList->GetLineFormat(1)->AddColumn(Scale(x));
  for (int32_t x : {0, 113, 200, 220, 285, 300, 365}) mList->GetLineFormat(2)->AddColumn(Scale(x));
  std::u16string items;
  // Only folder names are shown. Two folders of the same name look alike in the list, but the
  // index still tells them apart.
  for (size_t i = 0; i < folders.size(); ++i)
    items += (i > 0 ? u"|" : u"") + ExtractFileNameW(ExcludeTrailingBackslashW(folders[i]));
  TOptionsLine* line = mList->AddLine(1);
  // Wrapped over lines where the translation is long; a plain caption while the editor's text
  // cell is not installed.
  const std::u16string label = GetLangText(u"ImportSettings", u"Label1", u"Import from:");
  if (AllocMultilineProp != nullptr) line->AddProp(AllocMultilineProp, {}, {})->SetValueText(label);
  else line->AddProp(AllocLinkCaptionProp, label, {});
  mCombo = static_cast<TComboProp*>(line->AddProp(AllocComboProp, items, {}));
  // Preselects the last entry, which is the newest version when the list comes sorted from
  // ImportEarlierSettings.
  mCombo->SetValueText(IntToStrW(static_cast<int32_t>(folders.size()) - 1));
  line->AddProp(AllocSpacerProp, {}, {});
  mOk = AddOkButton(GetLangText(u"Common", u"BtnOk", u"OK"));
  mCancel = AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
  if (Services() != nullptr) Services()->SetCaption(GetLangText(u"ImportSettings", u"Caption", u"Import settings"));
}

// A value that is not a number gives -1, which ImportEarlierSettings treats like a cancel.
int32_t TSlmImportSettingsFrame::ChosenIndex() { return mCombo != nullptr ? StrToIntDefW(mCombo->GetValueText(), -1) : -1; }

int32_t TSlmImportSettingsFrame::PreferredHeight() {
  // Both parts are measured at the current width, so the frame must have its final width before
  // this is called.
  const int32_t list = mList != nullptr ? mList->UpdateLayout(0) + mList->MarginTop + mList->MarginBottom : 0;
  return list + ButtonsPanel()->GetPreferredHeight(Width());
}

TSlmImportSettingsFrame* NewImportSettingsDialog(const std::vector<std::u16string>& folders, TRef<TFormServices>& services) {
  TFormServices* made = nullptr;
  TObject* dialog = AllocHostForm(
      made,
      [&](TRootControl* root, TFormServices*) -> TObject* {
        auto* frame = CreateFormComponent<TSlmImportSettingsFrame>(root, true, true);
        frame->Build(folders);
        return frame;
      },
      kHostDialog);
  // Takes over the reference that AllocHostForm returned, so it is released even when the frame is
  // missing and null is returned.
  services = TRef<TFormServices>::Adopt(made);
  auto* frame = static_cast<TSlmImportSettingsFrame*>(dialog);
  if (frame == nullptr || !services) return nullptr;
  // The width first, so that the list lays out at it before the height is measured.
  const int32_t width = frame->Scale(350);
  frame->SetSize(width, 1);
  SetDialogClientSize(frame, services.Get(), width, frame->PreferredHeight());
  return frame;
}

bool RunImportSettingsDialog(TFormServices* owner, TSlmImportSettingsFrame* dialog, TFormServices* services,
                             int32_t& chosen) {
  chosen = -1;
  if (dialog == nullptr || services == nullptr) return false;
  TRect area;
  SafeGetBounds(owner, area);
  services->CenterOn(area);
  // Centering can push the form over the edge of the screen, so the position is corrected
  // afterwards.
  services->EnsureOnScreen(false);
  if (!services->ShowModal(owner)) return false;
  // Read only after a confirmed run; a cancel leaves -1.
  chosen = dialog->ChosenIndex();
  return true;
}

}  // namespace slm
