// What the document tests share: every test program runs with its own configuration and data
// folders (XDG_CONFIG_HOME, XDG_DATA_HOME and HOME in a fresh folder), a program-settings object
// made over them, projects built from text, and the saved text of a project.
#pragma once
#include <string>
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "foundation/documents/kvIni.h"

namespace slm::test {

// The folder the test program's XDG folders lie in (made once per program).
const std::string& DocumentTestHome();
// A new program-settings object over the test folders made the process's one, with the given
// settings written into its document (section "Main", key=value lines).
TSlmProgram* ResetProgram(const std::string& mainSettings = "");
// A project loaded from a document's text (with LoadProjectFromIni); null when it refused it.
TSlmProject* LoadProjectText(const std::string& text);
// The saved text (without byte-order mark) of a project built for "Save" under a file name.
std::string SavedProjectText(TSlmProject* project, const std::u16string& fileName = u"/projects/Test.slm");
// A project with slides of these durations (new-project defaults, no effect library).
TSlmProject* ProjectWithSlides(const std::vector<int32_t>& durations);

// One expected key of a node and its text.
struct TKeyValue {
  const char16_t* Key;
  const char16_t* Value;
};
// Every key holds its text (a missing key reads as empty); a failure names the key.
void ExpectKeyValues(TIniList* node, const std::vector<TKeyValue>& expected);

}  // namespace slm::test
