// The editor mode of the Create Style form: the "style.xml" of a user style as text in a memo,
// edited by hand and stored again as a style of the user's storage together with a copy of the
// project. The typed "guid" names the style's folder only as AddStyle allows it: a
// "{8-4-4-4-12}" GUID of no other style, inside the styles root; anything else gets a new one.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/kvEvents.h"
#include "foundation/core/SysObj2.h"

namespace slm {

class TFrameControl;
class TFrameMemo;
class TIniFile;
class TStyleStorageHelper;
class TXMLElement;

class TStyleEditorHelper : public TEventHandler {
 public:
  // The memo on the host, following the host's size.
  explicit TStyleEditorHelper(TFrameControl* host);
  // Ends the subscription, frees the memo, the template and the project copy.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // The defaults of attributes left empty.
  void SetInfo(const std::u16string& name, const std::u16string& category, const std::u16string& author);
  void SetStorageHelper(TStyleStorageHelper* helper) { StorageHelper = helper; }
  void SetVisible(bool visible);

  // Reads the "style.xml" (path macros expanded) and copies the project document; false for a nil
  // project or a file that gives no "template" element (Template is then nil).
  bool Load(const std::u16string& path, TIniFile* project);
  // The memo shows Template one tag per line, without trailing blanks and without empty lines.
  void Refresh();
  // Stores the memo's text as a style: key is its guid. False, key empty and the memo as it was,
  // when the text is no XML with a "template" element whose "body" holds a "slide", there is no
  // project or storage, or the storage refused the style. Other storages but the built-in one lose their entries of that key.
  bool Save(std::u16string& key);

  TFrameMemo* Memo = nullptr;
  TFrameControl* Host = nullptr;
  TStyleStorageHelper* StorageHelper = nullptr;
  std::u16string Name;
  std::u16string Category;
  std::u16string Author;
  TXMLElement* Template = nullptr;
  TIniFile* Project = nullptr;

 protected:
  ~TStyleEditorHelper() override = default;
};

// The "template" element of a text (one reference for the caller), detached from the document
// root it was read into; nil when the text is no XML the reader accepts or holds no "template".
TXMLElement* ParseTemplateText(const std::u16string& text);

}  // namespace slm
