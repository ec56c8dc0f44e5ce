// The show locator through which a player opens a show (its file accessor, document, version and,
// on demand, its show source), the file source of a show opened in file mode, the stack of located
// shows, and the show's colour management: when a located show becomes current, its
// "ColorManagement" of Main decides whether pictures are colour-managed and into which display
// profile the imaging layer converts.
//
// A published show may record names that publishing replaced (section "FileMap") and the turns its
// pictures were given (section "RotationState"); both are applied by TMappedFileSource and its
// descendants, so a pack source (which lives with the pack reader, above this library) shares them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/colour/kvColorProfile.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

class TColorProfile;
class TFileAccessor;
class TIniFile;
class TIniItem;
class TSlmSource;

// Real files, with the show's file map and picture turns applied.
class TMappedFileSource : public TRealFileSource {
 public:
  // Files opened in this mode turn by their folder information or EXIF, like every other file.
  TMappedFileSource();
  // A mapped name opens its first replacement; otherwise as TRealFileSource (the part before a
  // "|", macros expanded). Nil for anything missing or refused.
  TStream* OpenStream(const std::u16string& name) override;
  bool FileExists(const std::u16string& name) override;

  // The replacement names of a name (keys upper-cased); empty while the show has no file map.
  std::unordered_map<std::u16string, std::vector<std::u16string>> FileMap;
  // EXIF orientation (3, 6 or 8) by upper-cased picture name.
  std::unordered_map<std::u16string, uint8_t> Rotations;

  // The first replacement of a mapped name; false when the name is not mapped.
  bool MappedName(const std::u16string& name, std::u16string& target) const;
  // Reads both sections of the document; a non-empty rotation table becomes the source's picture
  // turn (in place of folder information and EXIF: the published pictures carry neither).
  void ReadShowTables(TIniFile* document);
  // The picture-loader hook: the turn recorded for the picture, with width and height exchanged
  // for a quarter turn; nil for none. data is the source.
  static TLevelProcessor RotationFor(void* data, TImageParams& params);

 protected:
  ~TMappedFileSource() override = default;
};

// A "FileMap" line: an optional leading ";", name "=" replacement, the "=" being the first outside
// double quotation marks; both sides trimmed and unquoted, neither empty.
bool ParseFileMapLine(const std::u16string& line, std::u16string& name, std::u16string& target);
// A "RotationState" line: ';"name"=' and one of 1, 3, 6, 8.
bool ParseRotationLine(const std::u16string& line, std::u16string& name, uint8_t& orientation);
// A line of a section as written: the value of a value-only item, else name "=" value.
std::u16string IniItemText(TIniItem* item);

class TSlmShowLocator : public TRefObject {
 public:
  // Owns the document; the accessor when ownsAccessor.
  TSlmShowLocator(TFileAccessor* accessor, bool ownsAccessor, TIniFile* document);
  // Asserts an accessor; reads the document named documentName through it (nil when it is missing
  // or does not load), its "SlmVersion", and the file map and turns when the source is a
  // TMappedFileSource.
  TSlmShowLocator(TFileAccessor* accessor, const std::u16string& documentName, bool ownsAccessor);
  void Dispose() override;
  // The show source over accessor and document, made on first call (it owns neither).
  TSlmSource* GetSource();

  TFileAccessor* Accessor = nullptr;
  bool OwnsAccessor = false;
  TIniFile* Document = nullptr;
  std::u16string DocumentName;
  std::u16string Version;
  bool IsPacked = false;

 protected:
  ~TSlmShowLocator() override = default;

 private:
  TSlmSource* mSource = nullptr;
};

// The document read from the accessor's item of that name; nil when it is missing or not a document.
TIniFile* LoadDocumentFromAccessor(TFileAccessor* accessor, const std::u16string& name);

// The unit's state; the host sets the switches and the callback.
struct TShowColorState {
  bool ColorManaged = false;
  bool ColorManagementSwitchedOff = false;
  TColorProfile* ForcedProfile = nullptr;  // one reference, freed by FinalizeShowLocators
  std::function<bool(TSlmShowLocator* locator)> ColorManagementAvailable;
  std::u16string DefaultProfileName;  // used for the value "?"
  TSlmShowLocator* CurrentLocator = nullptr;
  // The factory a show without colour management took away, given back to the next show that has it.
  TColorTransformFactory SuspendedFactory = nullptr;
  // A request to open ExeNameSource (the program a project was published as) opens ExeNameTarget.
  std::u16string ExeNameSource;
  std::u16string ExeNameTarget;
};
TShowColorState& ShowColorState();

// A show in file mode: nil when the project cannot be read. The base folder is the folder of the
// program it was published as ("opt_exefn"); its "PathModifiers" replace the path macros.
TSlmShowLocator* OpenProjectShow(const std::u16string& fileName);
// Whether the name is the published program of the project opened in file mode; target is then
// the project.
bool ExeNameReplacement(const std::u16string& fileName, std::u16string& target);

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
// Pops until no locator is current, then frees the stack, the forced profile, the default name and
// the exe-name replacement.
void FinalizeShowLocators();

}  // namespace slm
