#include "engine/show/kvSlmLoader2.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvLcms2.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {
namespace {

std::vector<TSlmShowLocator*>& Locators() {
  static std::vector<TSlmShowLocator*>* list = new std::vector<TSlmShowLocator*>;
  return *list;
}

// The whole stream as bytes; nil when it cannot be read.
TDynByteArray ReadAll(TStream* stream) {
  if (stream == nullptr) return nullptr;
  const int64_t size = stream->GetSize();
  // Profiles are small; anything this large is not one.
  if (size <= 0 || size > (64 << 20)) return nullptr;
  auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
  stream->SetPosition(0);
  if (stream->ReadBuf(bytes->data(), static_cast<int32_t>(size)) != size) return nullptr;
  return bytes;
}

TDynByteArray ReadFileBytes(TFileAccessor* accessor, const std::u16string& path) {
  TRef<TStream> stream = TRef<TStream>::Adopt(accessor != nullptr ? accessor->OpenStream(path) : OpenReadStream(path));
  return ReadAll(stream.Get());
}

}  // namespace

TSlmShowLocator::TSlmShowLocator(TFileAccessor* accessor, bool ownsAccessor, TIniFile* document)
    : Accessor(accessor), OwnsAccessor(ownsAccessor), Document(document) {}

void TSlmShowLocator::Dispose() {
  FreeAndNil(Document);
  if (OwnsAccessor) slm::Free(Accessor);
  Accessor = nullptr;
  TRefObject::Dispose();
}

TShowColorState& ShowColorState() {
  static TShowColorState* state = new TShowColorState;
  return *state;
}

TColorProfile* LoadProfileFile(TSlmShowLocator* locator, const std::u16string& fileName) {
  std::u16string name = fileName;
  std::replace(name.begin(), name.end(), u'\\', u'/');
  name = ExtractFileNameW(name);
  if (!IsPlainFileName(name)) return nullptr;
  std::vector<std::pair<TFileAccessor*, std::u16string>> candidates;
  if (locator != nullptr && locator->Accessor != nullptr) {
    const std::u16string base = locator->Accessor->BaseFolder();
    if (!base.empty()) candidates.emplace_back(locator->Accessor, JoinPathW(base, name));
  }
  std::u16string system;
  GetColorDirectory(system);
  for (const std::u16string& folder : {UserColorDirectory(), system})
    if (!folder.empty()) candidates.emplace_back(nullptr, JoinPathW(folder, name));
  for (const auto& [accessor, path] : candidates) {
    const TDynByteArray bytes = ReadFileBytes(accessor, path);
    if (bytes) return CreateColorProfile(bytes, path);
  }
  return nullptr;
}

void ApplyColorManagement(TSlmShowLocator* locator) {
  TShowColorState& state = ShowColorState();
  state.ColorManaged = false;
  TIniFile* document = locator != nullptr ? locator->Document : nullptr;
  std::u16string value = document != nullptr ? document->ReadString(u"Main", u"ColorManagement", u"") : u"";
  if (state.ColorManagementSwitchedOff || value.empty()) {
    ColorTransformFactory = nullptr;
    return;
  }
  EnsureColorProfiles();
  if (value == u"*" && state.ForcedProfile == nullptr) {
    SetDisplayColorProfile(VozadIREProfile, false);
    return;
  }
  if (!state.ColorManagementAvailable || !state.ColorManagementAvailable(locator)) return;
  if (state.ForcedProfile != nullptr) {
    SetDisplayColorProfile(state.ForcedProfile, false);
  } else {
    if (value == u"?") value = state.DefaultProfileName;
    TColorProfile* profile = nullptr;
    if (SameTextW(value, u"sRGB"))
      profile = SRGBProfile;
    else if (SameTextW(value, u"AdobeRGB"))
      profile = AdobeRGBProfile;
    else if (SameTextW(value, u"VozadIRE"))
      profile = VozadIREProfile;
    if (profile != nullptr) profile->AddRef();
    else profile = LoadProfileFile(locator, value);
    SetDisplayColorProfile(profile, true);
  }
  state.ColorManaged = true;
}

void PushLocator(TSlmShowLocator* locator) {
  if (locator != nullptr) Locators().push_back(locator);
}

bool PopLocator() {
  TShowColorState& state = ShowColorState();
  FreeAndNil(state.CurrentLocator);
  std::vector<TSlmShowLocator*>& list = Locators();
  if (list.empty()) return false;
  state.CurrentLocator = list.back();
  list.pop_back();
  ApplyColorManagement(state.CurrentLocator);
  return true;
}

void FinalizeShowLocators() {
  TShowColorState& state = ShowColorState();
  while (PopLocator()) {
  }
  for (TSlmShowLocator* locator : Locators()) slm::Free(locator);
  Locators().clear();
  FreeAndNil(state.ForcedProfile);
  state.DefaultProfileName.clear();
}

}  // namespace slm
