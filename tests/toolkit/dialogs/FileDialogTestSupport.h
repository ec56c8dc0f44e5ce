// A host's save dialog for tests: while a TSaveDialogDouble lives, every save dialog made through
// the toolkit's hook records how its caller set it up and answers a fixed choice.
#pragma once
#include <string>
#include <vector>

#include "foundation/text/kvUTF8.h"
#include "toolkit/dialogs/kvFileDialogs.h"

namespace slm::test {

class TSaveDialogDouble {
 public:
  struct TSeen {
    std::string FileName, DefaultExt, Filter;
    bool AsksBeforeReplacing = false;
  };
  TSaveDialogDouble() {
    SaveFileDialogHook = [this](TFormServices* services, TObject* owner) {
      return MakeRef<TRecorded>(services, owner, this).Detach();
    };
  }
  ~TSaveDialogDouble() { SaveFileDialogHook = nullptr; }
  TSaveDialogDouble(const TSaveDialogDouble&) = delete;
  TSaveDialogDouble& operator=(const TSaveDialogDouble&) = delete;

  std::u16string Answer;  // empty: the dialog is cancelled
  std::vector<TSeen> Seen;

 private:
  class TRecorded : public TFrameFormSaveDialog {
   public:
    TRecorded(TFormServices* services, TObject* owner, TSaveDialogDouble* double_)
        : TFrameFormSaveDialog(services, owner), mDouble(double_) {}

   protected:
    ~TRecorded() override = default;
    bool Run(TObject*) override {
      mDouble->Seen.push_back(TSeen{WideToUTF8(FileName), WideToUTF8(DefaultExt), WideToUTF8(Filter),
                                    (Flags & kSaveOverwritePrompt) != 0});
      if (mDouble->Answer.empty()) return false;
      FileName = mDouble->Answer;
      return true;
    }

   private:
    TSaveDialogDouble* mDouble;
  };
};

}  // namespace slm::test
