// A project as one extended-INI file (".slm", UTF-8 with a byte-order mark): the document to save
// (with the slide times in section "Times", without temporary keys), written through a temporary
// file beside the target that replaces it only when complete, and a project filled from a loaded
// document.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace slm {

class TIniFile;
class TIniList;
class TSlmProject;

// Fills target with the document to save. mode "Save" builds a project file; any other mode a
// show document with the publishing keys (publish kind 4: for the separate Mac player). False when
// copying failed. A clear-text show password is stored hashed.
bool BuildProjectIni(TIniFile* target, const std::u16string& fileName, const std::u16string& mode,
                     TSlmProject* project, int32_t publishKind);
// True when the file was replaced; the old file stays as it was otherwise. A read-only target is
// replaced too.
bool SaveIniViaTempFile(TIniFile* document, const std::u16string& fileName);
bool SaveProjectFile(const std::u16string& fileName, const std::u16string& mode, const std::u16string& overlapResourcePath,
                     TSlmProject* project, int32_t publishKind);
// Fills an empty project. False (no slides made, the reason through ErrorReportHook) for a
// document of another global version or one whose slide count its content cannot hold.
bool LoadProjectFromIni(TIniFile* document, TSlmProject* project);
void WriteProjectTimes(TIniList* section, TSlmProject* project);
void ReadProjectTimes(TIniList* section, TSlmProject* project, bool apply);
// Absolute paths ("X:\...") naming no file are replaced by the project folder + their file name
// when that file exists.
void RelinkMovedFiles(TIniFile* document, const std::u16string& fileName);
// Removes "undoid" and every item whose name begins with "$", at any depth.
void StripTempKeys(TIniList* list);

// (message, caption): how loading reports a document it cannot take; empty unless a host sets it.
extern std::function<void(const std::u16string& message, const std::u16string& caption)> ErrorReportHook;

}  // namespace slm
