// The reader of WAV files: the format chunk and where the data chunk lies.
//
// Chunks are skipped with their pad byte (a chunk of odd size is followed by one byte). A format
// whose values do not fit together (no channels, no rate, a block alignment that does not match
// the sample size) is not recognised; a data chunk that claims more than the file holds is cut to
// what the file holds. The byte rate of ADPCM data is taken from its blocks, not from the header.
#pragma once

#include "foundation/core/SysObj2.h"

namespace slm {

class TStream;
struct TMediaInfo;

class TRiffInfo : public TObject {
 public:
  // The stream starts with "RIFF". PCM (1), ADPCM (2) and float (3) data fill the record with its
  // kind; MPEG Layer 3 data (85) is read as MPEG. False for anything else.
  bool ReadInfo(TStream* stream, TMediaInfo& info);
};

}  // namespace slm
