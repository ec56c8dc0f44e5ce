// The files a project refers to: pictures, videos and sounds of the slide objects, backgrounds, the
// program icon and logo of a published show, navigation-bar and button-theme files, and the
// custom transitions' files. Saving reports the missing ones, publishing packs the found ones.
// Also the two sections publishing adds to a show document: "FileMap" (converted pictures) and
// "PathModifiers" (the path macros in force).
//
// A reported name may carry a suffix after "|" (".gif|framesatlas"); only the part before the
// first "|" names a file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TCacheConvertor;
class TIniFile;
class TIniList;
class TSlmProject;

class TGetProjFiles : public TRefObject {
 public:
  // The document is not held; it must outlive the collection.
  explicit TGetProjFiles(TIniFile* document) : mDocument(document) {}

  // Fills the lists. With extras also the custom transitions', the navigation bar's and the button
  // themes' files. The map document's "Files" section (may be null) renames file references of
  // the document as they are met.
  void Collect(bool withExtras, TIniFile* document, TIniFile* mapDocument);
  // Drops the pointers to the documents of the last collection; the lists stay.
  void ForgetDocument() {
    mDocument = nullptr;
    mFileMap = nullptr;
  }

  std::vector<std::u16string> AllFiles;      // in the order found, duplicates kept
  std::vector<std::u16string> UniqueFiles;   // exact duplicates dropped, first occurrence kept
  std::vector<std::u16string> MissingFiles;
  bool FrameAtlas = false;

 protected:
  ~TGetProjFiles() override = default;

 private:
  void Add(const std::u16string& name);
  // A key's value, renamed through the file map first.
  std::u16string MappedValue(TIniList* section, const std::u16string& key);
  void CollectSlide(TIniList* slide, TIniList* main, TIniList* clips);
  void CollectButtonThemes(TIniFile* document);

  TIniFile* mDocument;
  TIniList* mFileMap = nullptr;
};

// The project's document as saved, collected with the flags; the caller holds the result. The
// cache converter is not used.
TGetProjFiles* CollectProjectFiles(TSlmProject* project, TCacheConvertor* converter, bool withExtras,
                                   bool frameAtlas);
// For an existing navigation-bar file: the value of every key whose name contains "flnm_", cut
// after its first "=", from every section.
void ListNavBarFiles(const std::u16string& navBarFile, std::vector<std::u16string>& list);
// The names of the sub-folders of the program's buttons folder.
std::vector<std::u16string> ListButtonThemes();
// Section "FileMap" of the show document: ';"file"' = '"converted"' for each file the picture
// cache converts (the converter gives the converted name), with progress to the program's
// call-back. Nothing for an empty list or no document.
void WriteFileMap(const std::vector<std::u16string>& files, TIniFile* showDocument, TCacheConvertor* converter);
// Section "PathModifiers": Env<i>, Path<i>, Def<i> of each path-macro candidate in force, then
// Count.
void WritePathModifiers(TIniFile* showDocument);

}  // namespace slm
