// Every project document the programs read (projects, styles, templates, previews, the encoder's
// copy) is opened here: the format version is sniffed, older files are upgraded by the converter
// chain, and the result is read into a document.
#pragma once
#include <string>
#include <vector>

namespace slm {

class TIniFile;

// The document of a project file (the caller holds the reference), or null when the file has no
// usable "MinorVersion" or its text cannot be read as a document.
// - buttonsFolder: the shipped button themes ("…/Buttons/"); a missing folder is an assertion failure.
// - versionText: the program's version ("9.0" + "1"): its first "." removed, the requested version.
// - converted: a converter upgraded the file; newer: the file is of a newer format (read as is).
// - customEffectFile: the document is a stand-alone custom transition.
// - warnings: what the upgrade skipped (malformed elements), when given.
// A file that cannot be opened raises the file's error; a device, a pipe or a file larger than
// kMaxTextFileSize EFileOpenError (before it is opened); an empty file EStreamReadError.
TIniFile* OpenProjectFile(const std::u16string& fileName, const std::u16string& buttonsFolder,
                          const std::u16string& versionText, bool mergeCustomEffects, bool& converted, bool& newer,
                          bool customEffectFile, std::vector<std::u16string>* warnings = nullptr);

// The effect-library services of the transition library, run on every opened document: bringing
// its standard effects up to the shipped library's revisions (UpdateProjectEffectsFromLibrary),
// and merging its custom effects with the user's and the shipped libraries
// (MergeProjectCustomEffects). An empty hook does nothing.
using TDocumentEffectsProc = void (*)(TIniFile* document);
extern TDocumentEffectsProc UpdateEffectsFromLibraryHook;
extern TDocumentEffectsProc MergeProjectCustomEffectsHook;

// The newer revision of each effect the document shares with the user's library goes to the
// other side (the user's library saved when it changed; one that cannot be read is left alone),
// then the same with the shipped library, which is never written. Both libraries are read through
// MakeUserEffectManager, so variants kept in the effects' own files take part (and merged ones are
// written there). A nil document does nothing.
void MergeProjectCustomEffects(TIniFile* document);
// Each standard (not custom) effect of the document whose shipped definition has a higher
// "revision" takes that definition, keeping the document's checked variants. Nothing without a
// readable shipped library; a nil document does nothing.
void UpdateProjectEffectsFromLibrary(TIniFile* document);

}  // namespace slm
