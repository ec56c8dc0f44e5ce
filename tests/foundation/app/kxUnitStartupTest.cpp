/*
 * Checks the registry of named program units: each start runs a function, notes the unit and logs
 * the hooks it fills, and ending runs the end functions last to first. The registry is
 * process-wide, so each test ends its units before it finishes. Log lines are collected through
 * the global log's output callback.
 */
#include "foundation/app/kxUnitStartup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/app/kxLog.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

// Captures the log's lines for the life of the scope.
struct TStartupLogLines {
  TStartupLogLines() : previous(GetLog()->OnOutput) {
    GetLog()->OnOutput = [this](const std::u16string& line) { Lines.push_back(WideToUTF8(line)); };
  }
  // The callback points into this object, so the earlier one must be back before Lines is
  // destroyed.
  ~TStartupLogLines() { GetLog()->OnOutput = previous; }
  TLogOutput previous;
  std::vector<std::string> Lines;
};

TEST(UnitStartup, UnitsStartOnceAndEndInReverseOrder) {
  TStartupLogLines log;
  std::vector<std::string> steps;
  auto unit = [&](const std::string& name, std::vector<std::string> hooks) {
    // The name is captured by value because the end function runs long after this call has
    // returned.
    return StartProgramUnit(name, hooks, [&steps, name] { steps.push_back("start " + name); },
                     [&steps, name] { steps.push_back("end " + name); });
  };
  EXPECT_TRUE(unit("first", {}));
  EXPECT_TRUE(unit("second", {"HookA", "HookB"}));
  EXPECT_FALSE(unit("first", {})) << "a second start of a running unit";
  // Empty start and end functions are allowed; the unit is still listed and logged.
  EXPECT_TRUE(StartProgramUnit("third", {"HookC"}, {}));
  EXPECT_EQ(StartedProgramUnits(), (std::vector<std::string>{"first", "second", "third"}));
  EndProgramUnits();
  EXPECT_TRUE(StartedProgramUnits().empty());
  EXPECT_EQ(steps, (std::vector<std::string>{"start first", "start second", "end second", "end first"}));
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"Start-up: first", "Start-up: second fills HookA, HookB",
                                                 "Start-up: third fills HookC", "End: third", "End: second",
                                                 "End: first"}));
  // Ended, a unit starts again.
  EXPECT_TRUE(unit("first", {}));
  EndProgramUnits();
  // Four steps from the first round plus one start and one end.
  EXPECT_EQ(steps.size(), 6u);
}

TEST(UnitStartup, AStartThatThrowsLeavesTheUnitNotStarted) {
  TStartupLogLines log;
  bool ended = false;
  // A unit is listed and logged only after its start function returns, so a throw leaves neither
  // trace nor end function behind, and the name stays free for another try.
  EXPECT_THROW(StartProgramUnit("broken", {"Hook"}, [] { throw std::runtime_error("no"); }, [&] { ended = true; }),
               std::runtime_error);
  EXPECT_TRUE(StartedProgramUnits().empty());
  EXPECT_TRUE(log.Lines.empty());
  EndProgramUnits();
  EXPECT_FALSE(ended);
  int starts = 0;
  EXPECT_TRUE(StartProgramUnit("broken", {}, [&] { ++starts; }));
  EXPECT_EQ(starts, 1) << "it may start once it works";
  EndProgramUnits();
}

}  // namespace
}  // namespace slm
