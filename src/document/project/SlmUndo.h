// The undo store a project holds: the marks the project, its slides and its transitions set when
// they change, and the call-back after each recorded state. TDumbUndo, the store of a new
// project, records nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TAbstractSlmUndo : public TRefObject {
 public:
  // (store, modified): called after every state change; the project installs its own.
  std::function<void(TAbstractSlmUndo* store, bool modified)> OnChange;

  // Section "Main" changed.
  virtual void MarkMainChanged() {}
  // A section of the document changed.
  virtual void SectionChanged(const std::u16string& section) { (void)section; }
  // The slide at an index changed.
  virtual void SlideChanged(int32_t index) { (void)index; }

 protected:
  ~TAbstractSlmUndo() override = default;
};

class TDumbUndo : public TAbstractSlmUndo {
 protected:
  ~TDumbUndo() override = default;
};

}  // namespace slm
