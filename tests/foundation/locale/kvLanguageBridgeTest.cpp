/*
 * Checks that the language bridge passes each lookup to a callback, together with the user object
 * and a section, and hands back the text it sets.
 */
#include "foundation/locale/kvLanguageBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace slm {
namespace {

class TBridgeRecorder : public TObject {
 public:
  std::vector<std::string> Calls;
};

void Lookup(TObject* userData, const std::string& section, const std::string& key, std::string& text) {
  static_cast<TBridgeRecorder*>(userData)->Calls.push_back(section + "/" + key);
  text = "[" + key + "]";
}

TEST(LanguageBridge, LookupsGoThroughTheCallbackWithTheirSection) {
  TBridgeRecorder recorder;
  auto bridge = MakeRef<TLanguageBridge>(&Lookup, &recorder);
  EXPECT_EQ(bridge->Section, "");
  std::string text;
  bridge->Section = "Options";
  bridge->GetText("Title", text);
  EXPECT_EQ(text, "[Title]");
  // Numeric ids reach the callback as decimal text, sign included.
  bridge->GetTextById(-12, text);
  EXPECT_EQ(text, "[-12]");
  // These two calls ignore the Section property: one takes its section as an argument, the other
  // uses "CommonDialogs".
  bridge->GetSectionTextById("Other", 7, text);
  bridge->GetDialogText("Cancel", text);
  EXPECT_EQ(recorder.Calls,
            (std::vector<std::string>{"Options/Title", "Options/-12", "Other/7", "CommonDialogs/Cancel"}));
  auto silent = MakeRef<TLanguageBridge>(nullptr, nullptr);
  // Without a callback the old text must be cleared, not left standing.
  text = "stale";
  silent->GetText("Title", text);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace slm
