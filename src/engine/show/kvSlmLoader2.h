// The show locator through which a player opens a show (its file accessor and document), the stack
// of located shows, and the show's colour management: when a located show becomes current, its
// "ColorManagement" of Main decides whether pictures are colour-managed and into which display
// profile the imaging layer converts.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TColorProfile;
class TFileAccessor;
class TIniFile;

class TSlmShowLocator : public TRefObject {
 public:
  // Owns the document; the accessor when ownsAccessor.
  TSlmShowLocator(TFileAccessor* accessor, bool ownsAccessor, TIniFile* document);
  void Dispose() override;

  TFileAccessor* Accessor = nullptr;
  bool OwnsAccessor = false;
  TIniFile* Document = nullptr;

 protected:
  ~TSlmShowLocator() override = default;
};

// The unit's state; the host sets the switches and the callback.
struct TShowColorState {
  bool ColorManaged = false;
  bool ColorManagementSwitchedOff = false;
  TColorProfile* ForcedProfile = nullptr;  // one reference, freed by FinalizeShowLocators
  std::function<bool(TSlmShowLocator* locator)> ColorManagementAvailable;
  std::u16string DefaultProfileName;  // used for the value "?"
  TSlmShowLocator* CurrentLocator = nullptr;
};
TShowColorState& ShowColorState();

// Applies the locator's "ColorManagement" (see the unit's header comment).
void ApplyColorManagement(TSlmShowLocator* locator);
// The locator goes on the stack (the stack takes the reference).
void PushLocator(TSlmShowLocator* locator);
// Frees the current locator, makes the last one of the stack current and applies its colour
// management; true when there was one.
bool PopLocator();
// A profile named by a show: only the name's last component is used, looked up in the show's
// folder, then in the user's and the system's profile folders; nothing outside them is read. Nil
// when no such file opens or it holds no profile.
TColorProfile* LoadProfileFile(TSlmShowLocator* locator, const std::u16string& fileName);
// Pops until no locator is current, then frees the stack, the forced profile and the default name.
void FinalizeShowLocators();

}  // namespace slm
