// The slide order of a show: which document section holds slide index i. Every reader of the same
// project file (show source, slide producer, music schedule) shares one order list through a
// process-wide registry keyed by the project path, so they always agree.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TIniFile;
class TIniSection;

class TSlideRandomList : public TRefObject {
 public:
  // "opt_slidescount" of Times entries, each mapping to itself; a document without Main is an
  // assertion.
  explicit TSlideRandomList(TIniFile* document);

  // Slide number (0-based) of a slide index; grows the list under the registry lock when needed.
  int32_t SlideNumber(int32_t slideIndex);
  int32_t Count();

 protected:
  ~TSlideRandomList() override = default;

 private:
  std::vector<int32_t> mOrder;
};

// The list for the document's "ProjectFilePath" of Main; nil when that value is empty. The
// registry keeps the list; the result is borrowed.
TSlideRandomList* GetOrderList(TIniFile* document);

// The section of a slide index ("Slide" + number), or nil when the document has none. A nil
// document is an assertion.
TIniSection* GetSlideSection(TIniFile* document, int32_t slideIndex);

}  // namespace slm
