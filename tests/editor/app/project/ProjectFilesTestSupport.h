// What the tests of the project file commands share: the open and save dialogs answered from a
// list of names, each run recorded with what it was shown (TScriptedFileDialogs).
#pragma once
#include "toolkit/dialogs/FileDialogTestSupport.h"
