// Giving a copied player program the author's icon. Icons live in Windows executables' resources;
// our published programs are Linux executables, which have none, so the copy keeps its own look.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

// A named step of a build with a weight and sub-steps (owned).
class TStepItem : public TRefObject {
 public:
  TStepItem(const std::u16string& name, float weight) : Name(name), Weight(weight) {}
  void Dispose() override;
  // Frees the sub-steps and sets both counters to 0.
  void Clear();

  std::u16string Name;
  float Weight;
  std::vector<TRef<TStepItem>> Steps;
  int32_t Count = 0;
  int32_t Done = 0;

 protected:
  ~TStepItem() override = default;
};

// Copies the source program to a new target (which must not exist), then ReplaceExeIcon. False when
// the target exists or cannot be made, or the source cannot be read; a part-written target is removed.
bool CopyExeWithIcon(const std::u16string& source, const std::u16string& target, const std::u16string& iconFile);
// True when the program's icon was replaced. Only Windows executables carry icon resources: any other
// program (our Linux players) is left unchanged and gives False.
bool ReplaceExeIcon(const std::u16string& program, const std::u16string& iconFile);

}  // namespace slm
