// Project templates: a template is a project saved with every file it uses into a folder of its
// own, "<name>.zt" under the templates folder ("templates" of the per-user data folder). Listing,
// naming, saving and locating them. Main thread only.
//
// Template names become folder names: names holding "/", "\", "..", or control characters are
// refused, and ":" becomes a blank.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace slm {

class TCacheConvertor;
class TSlmProject;

// The templates folder of the program settings, else the per-user data folder's "templates";
// without trailing "/".
std::u16string GetTemplatesFolder();
// The text as a template name: every ":" a blank, blanks trimmed at both ends.
std::u16string TemplateNameFromText(const std::u16string& text);
// False for an empty name and for names holding "/", "\", "..", or a control character.
bool IsValidTemplateName(const std::u16string& name);
// With a name: the template's project file (folder + "/" + name + ".zt/" + name + ".slm"); without
// one the program's default template. Empty when the file does not exist or the name is refused.
std::u16string GetTemplateProjectPath(const std::u16string& name);
// The list (required: an assertion) is emptied and gets the name of every directory of the folder
// whose extension is ".zt", without it. The folder is made when missing; listing errors end the
// listing with what was found.
void ListTemplates(std::vector<std::u16string>* list, const std::u16string& folder);

// What saving a template asks of the user.
struct TTemplateSaveHost {
  // The files that are missing (saving stops after).
  std::function<void(const std::vector<std::u16string>& missing)> ShowMissingFiles;
  // True, after telling the user, when two files would get one name in the template's folder.
  std::function<bool(const std::vector<std::u16string>& files)> ReportDuplicateNames;
  // The name proposed in name; false when the user cancels.
  std::function<bool(std::u16string& name)> AskName;
  // A template of that name exists: true replaces it, false asks for another name.
  std::function<bool(const std::u16string& name)> ConfirmReplace;
  // A name that cannot be a folder's was given (the user is asked again).
  std::function<void(const std::u16string& name)> RefuseName;
};
// The editor's dialogs: the missing-files dialog, the duplicate-name message, the input box and
// the question box with the language's texts.
TTemplateSaveHost DefaultTemplateSaveHost();

// Saves the project as a template and copies its files, its pictures' stored rotations and its
// resource folder; the template's project file, or empty when nothing was saved (files missing,
// names colliding, the user cancelled, or the project could not be written).
std::u16string SaveAsTemplate(const TTemplateSaveHost& host, TSlmProject* project, TCacheConvertor* converter);

}  // namespace slm
