// File dialogs for tests. While a TSaveDialogDouble lives, every save dialog made through the
// toolkit's hook records how its caller set it up and answers a fixed choice; TScriptedFileDialogs
// answers the open and save dialogs from a list of names.
#pragma once
#include <deque>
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

// What a file dialog was shown with.
struct TDialogSeen {
  std::string Kind;  // "open" or "save"
  std::u16string InitialDir, FileName, Filter, DefaultExt;
  uint32_t Flags = 0;
};

// While it lives, the open and save dialogs take the next name of Files (an empty name, or none
// left, cancels) and add what they showed to Dialogs.
class TScriptedFileDialogs {
 public:
  TScriptedFileDialogs() : mOpen(OpenFileDialogHook), mSave(SaveFileDialogHook) {
    Current() = this;
    OpenFileDialogHook = [](TFormServices* s, TObject* o) -> TFrameFormOpenDialog* { return New<TOpen>(s, o); };
    SaveFileDialogHook = [](TFormServices* s, TObject* o) -> TFrameFormSaveDialog* { return New<TSave>(s, o); };
  }
  ~TScriptedFileDialogs() {
    OpenFileDialogHook = mOpen;
    SaveFileDialogHook = mSave;
    Current() = nullptr;
  }
  TScriptedFileDialogs(const TScriptedFileDialogs&) = delete;
  TScriptedFileDialogs& operator=(const TScriptedFileDialogs&) = delete;

  std::deque<std::u16string> Files;
  std::vector<TDialogSeen> Dialogs;

 private:
  static TScriptedFileDialogs*& Current() {
    static TScriptedFileDialogs* current = nullptr;
    return current;
  }
  // The next name; false to cancel.
  static bool Next(std::u16string& name) {
    std::deque<std::u16string>& files = Current()->Files;
    if (files.empty()) return false;
    name = files.front();
    files.pop_front();
    return !name.empty();
  }
  class TOpen : public TFrameFormOpenDialog {
   public:
    using TFrameFormOpenDialog::TFrameFormOpenDialog;

   protected:
    ~TOpen() override = default;
    bool Run(TObject*) override {
      Current()->Dialogs.push_back({"open", InitialDir, FileName, Filter, u"", Flags});
      std::u16string name;
      if (!Next(name)) return false;
      Files = {name};
      return true;
    }
  };
  class TSave : public TFrameFormSaveDialog {
   public:
    using TFrameFormSaveDialog::TFrameFormSaveDialog;

   protected:
    ~TSave() override = default;
    bool Run(TObject*) override {
      Current()->Dialogs.push_back({"save", InitialDir, FileName, Filter, DefaultExt, Flags});
      return Next(FileName);
    }
  };

  TOpenFileDialogCreator mOpen;
  TSaveFileDialogCreator mSave;
};

}  // namespace slm::test
