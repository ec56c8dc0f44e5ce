// Form services that keep their state in fields, for tests of what controls ask of their form;
// and a desktop of given work areas for the placement code.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm::test {

class TFakeFormServices : public TFormServices {
 public:
  TFakeFormServices() = default;
  TObject* GetForm() override { return nullptr; }
  bool GetState(int32_t kind) override {
    SLM_ASSERT(kind >= 0 && kind <= 2, "Assertion failure");
    return States[kind];
  }
  void SetState(int32_t kind, bool flag) override {
    SLM_ASSERT(kind >= 0 && kind <= 2, "Assertion failure");
    States[kind] = flag;
    if (kind == kFormStateMaximized) ++MaximizeCalls;
  }
  void GetCaption(std::u16string& caption) override { caption = Caption; }
  void SetCaption(const std::u16string& caption) override { Caption = caption; }
  void GetBounds(TRect& rect) override { rect = Bounds; }
  void SetBounds(const TRect& rect) override {
    Bounds = rect;
    ++SetBoundsCalls;
  }
  void GetMinSize(TPoint& size) override { size = MinSize; }
  void SetMinSize(const TPoint& size) override { MinSize = size; }
  bool PopupMenu(TMenuDesc* menu, bool takeOver) override {
    Shown = menu->PopupPoint;
    if (takeOver) menu->Free();
    return true;
  }
  bool DoShowModal(TFormServices* owner) override {
    OwnerSeen = ModalOwner();
    (void)owner;
    return ModalAnswer;
  }
  void CloseForm(bool ok) override { Closed.push_back(ok); }

  bool States[3] = {false, false, false};
  std::u16string Caption;
  TRect Bounds;
  TPoint MinSize;
  TPoint Shown{-1, -1};
  bool ModalAnswer = true;
  TFormServices* OwnerSeen = nullptr;
  std::vector<bool> Closed;
  int32_t SetBoundsCalls = 0;
  int32_t MaximizeCalls = 0;

 protected:
  ~TFakeFormServices() override = default;
};

// Puts in a desktop of the given work areas (the primary first) for one scope.
class TFakeWorkAreas {
 public:
  explicit TFakeWorkAreas(std::vector<TRect> areas) {
    Areas() = std::move(areas);
    mPrevious = SetMonitorWorkAreas([] { return Areas(); });
  }
  ~TFakeWorkAreas() { SetMonitorWorkAreas(mPrevious); }
  TFakeWorkAreas(const TFakeWorkAreas&) = delete;
  TFakeWorkAreas& operator=(const TFakeWorkAreas&) = delete;
  static std::vector<TRect>& Areas() {
    static std::vector<TRect> areas;
    return areas;
  }

 private:
  TMonitorWorkAreas mPrevious;
};

}  // namespace slm::test
