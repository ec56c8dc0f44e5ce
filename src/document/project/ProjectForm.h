// A form bound to a project: the main window and the editor's project-bound dialogs reach the
// project's options through GetProject. Main thread only.
#pragma once
#include "toolkit/forms/vclForms.h"

namespace slm {

class TSlmProject;

class TProjectForm : public TVclForm {
 public:
  // The project is borrowed: the form's owner keeps it alive while the form lives.
  explicit TProjectForm(TSlmProject* project = nullptr) : mProject(project) {}
  // The project the form works on; nil when it has none.
  virtual TSlmProject* GetProject() { return mProject; }

 protected:
  ~TProjectForm() override = default;
  void SetProject(TSlmProject* project) { mProject = project; }

 private:
  TSlmProject* mProject;
};

}  // namespace slm
