#include "document/convert/OpenSlmProject.h"

#include <cerrno>

#include "document/convert/SlmProjectConverter1.h"
#include "document/convert/kvSlmConverter.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "render/effects/SlmEffManager.h"

namespace slm {

TDocumentEffectsProc UpdateEffectsFromLibraryHook = UpdateProjectEffectsFromLibrary;
TDocumentEffectsProc MergeProjectCustomEffectsHook = MergeProjectCustomEffects;

namespace {

// The shipped library, only ever read; null when it is missing or cannot be read.
TRef<TIniFile> LoadEffectStore() {
  const std::u16string path = GetEffectStorePath();
  auto store = MakeRef<TIniFile>();
  if (!FileExistsW(path) || !store->LoadFromFile(path)) return nullptr;
  return store;
}

}  // namespace

void MergeProjectCustomEffects(TIniFile* document) {
  if (document == nullptr) return;
  auto project = MakeRef<TSLMEffectManager>(document, 0, 0);
  const std::u16string userPath = GetUserEffectsPath();
  auto user = MakeRef<TIniFile>();
  // A user library that cannot be read takes no part: saving it back would lose its effects.
  if (!FileExistsW(userPath) || user->LoadFromFile(userPath)) {
    // The user's custom effects keep their variants in files of their own: a user manager reads
    // and writes them there.
    TRef<TSLMEffectManager> manager = MakeUserEffectManager(user.Get());
    if ((MergeEffectRevisions(project.Get(), manager.Get()) & kMergedIntoB) != 0) {
      for (int32_t i = 0; i < manager->CountEffects(false); ++i) manager->GetEffect(i)->Save();
      user->SaveToFile(userPath);
    }
  }
  if (TRef<TIniFile> store = LoadEffectStore()) {
    TRef<TSLMEffectManager> manager = MakeUserEffectManager(store.Get(), ExtractFilePathW(GetEffectStorePath(), true));
    manager->ReadOnly = true;
    MergeEffectRevisions(project.Get(), manager.Get());
  }
}

void UpdateProjectEffectsFromLibrary(TIniFile* document) {
  // A document without effects has nothing to bring up to date; the manager would add the node.
  TIniSection* main = document != nullptr ? document->FindSection(u"Main") : nullptr;
  if (main == nullptr || main->FindObjectOfClass(u"TheEffect", u"AnEffect") == nullptr) return;
  TRef<TIniFile> store = LoadEffectStore();
  if (!store) return;
  auto project = MakeRef<TSLMEffectManager>(document, 1920, 1080);
  auto library = MakeRef<TSLMEffectManager>(store.Get(), 0, 0);
  library->ReadOnly = true;
  UpdateEffectsFromLibrary(project.Get(), library.Get());
}

namespace {

// The call in progress, for the services callback.
std::u16string gButtonsFolder;
bool gCustomEffectFile = false;
// The tag the opener passes as user data.
struct TOpenSlmProjectFile {};
TOpenSlmProjectFile gOpenSlmProjectFile;

void OpenerServices(void*, int32_t kind, std::u16string& text) {
  if (kind == 0) text = gButtonsFolder;
  if (kind == 1) text = gCustomEffectFile ? u"1" : u"0";
}

}  // namespace

TIniFile* OpenProjectFile(const std::u16string& fileName, const std::u16string& buttonsFolder,
                          const std::u16string& versionText, bool mergeCustomEffects, bool& converted, bool& newer,
                          bool customEffectFile, std::vector<std::u16string>* warnings) {
  converted = false;
  newer = false;
  gButtonsFolder = buttonsFolder;
  gCustomEffectFile = customEffectFile;
  SLM_ASSERT(DirectoryExistsW(buttonsFolder), WideToUTF8(buttonsFolder) + " folder does not exists.");
  std::u16string requested = versionText;
  if (const size_t dot = requested.find(u'.'); dot != std::u16string::npos) requested.erase(dot, 1);
  const int32_t version = StrToIntW(requested);
  RegisterSlmConverter1();
  // A device or a pipe may never end (or never answer), and no project comes near the size bound:
  // the version lookup would scan them for good. Refused as the player refuses them.
  if (FileExistsW(fileName) && !IsTextDocumentFileW(fileName))
    throw EFileOpenError(fileName, IsPlainFileW(fileName) ? EFBIG : EINVAL);
  TRef<TFileStream> file = TRef<TFileStream>::Adopt(OpenFileForRead(fileName));
  if (!file) throw EFileOpenError(fileName);
  TRef<TIniFile> document;
  {
    TRef<TSlmConverter> converter =
        TRef<TSlmConverter>::Adopt(RunConverterChain(file.Get(), version, fileName, OpenerServices, &gOpenSlmProjectFile));
    if (converter) {
      document = TRef<TIniFile>::Adopt(LoadConvertedDocument(converter.Get()));
      newer = dynamic_cast<TNewerVersionConverter*>(converter.Get()) != nullptr;
      converted = converter->SourceVersion() < converter->TargetVersion();
      if (auto* upgrader = dynamic_cast<TSlmConverter1*>(converter.Get()); upgrader != nullptr && warnings != nullptr)
        warnings->insert(warnings->end(), upgrader->Warnings().begin(), upgrader->Warnings().end());
    }
  }
  file.Reset();
  if (!document) return nullptr;
  // Projects older than the key hold none; brought up to date, they are of the current generation.
  if (converted) document->WriteString(u"Main", u"globalversion", u"1");
  FillMusicGuids(document.Get());
  if (mergeCustomEffects && MergeProjectCustomEffectsHook != nullptr) MergeProjectCustomEffectsHook(document.Get());
  if (UpdateEffectsFromLibraryHook != nullptr) UpdateEffectsFromLibraryHook(document.Get());
  return document.Detach();
}

}  // namespace slm
