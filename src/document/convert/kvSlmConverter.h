// Converters of project files: the base class, the converter of files newer than this program,
// the factory hook and the chain that brings a file up to the requested format version.
//
// Versions here are internal versions (the editor generation of a format, 448 .. 900; 901 for a
// file newer than this program), not the stored "MinorVersion".
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TIniFile;
class TStream;

// The converters' questions to the opener: kind 0 the buttons folder, kind 1 "1" for a stand-alone
// custom transition effect; other kinds leave the text unchanged.
using TConvertServicesProc = void (*)(void* userData, int32_t kind, std::u16string& text);
// Opens a file for reading, or null.
using TOpenFileService = std::function<TStream*(const std::u16string& fileName)>;

// One conversion of one source stream.
class TSlmConverter : public TRefObject {
 public:
  // Takes a reference to the source stream so that it stays readable while the converter lives.
  TSlmConverter(TStream* source, const std::u16string& fileName, int32_t sourceVersion, int32_t targetVersion);
  void Dispose() override;
  // Writes the converted project text; false when there is nothing to write.
  virtual bool Convert(TStream* output) = 0;

  TStream* Source() const { return mSource; }
  const std::u16string& FileName() const { return mFileName; }
  int32_t SourceVersion() const { return mSourceVersion; }
  int32_t TargetVersion() const { return mTargetVersion; }
  TOpenFileService OpenFile;

 protected:
  ~TSlmConverter() override = default;

 private:
  TStream* mSource = nullptr;
  std::u16string mFileName;
  int32_t mSourceVersion;
  int32_t mTargetVersion;
};

// A file of a format newer than this program: nothing to convert.
class TNewerVersionConverter : public TSlmConverter {
 public:
  TNewerVersionConverter(TStream* source, const std::u16string& fileName, int32_t version)
      : TSlmConverter(source, fileName, version, version) {}
  bool Convert(TStream*) override { return false; }

 protected:
  ~TNewerVersionConverter() override = default;
};

// The internal version that follows a newer file's.
inline constexpr int32_t kNewerInternalVersion = 901;
inline constexpr int32_t kCurrentInternalVersion = 900;
inline constexpr int32_t kCurrentMinorVersion = 33;

// The internal version of a stored "MinorVersion": 448 .. 900, 901 above 33, 0 for none.
int32_t InternalVersionOf(int32_t minorVersion);
// A stored version text as a decimal integer: leading blanks skipped, a sign allowed, any other
// stray character makes it invalid (false).
bool ParseStoredVersion(const std::u16string& text, int32_t& value);

// The factory hook: a converter for the stream (the caller holds the reference), or null.
using TSlmConverterFactory = TSlmConverter* (*)(TStream* source, const std::u16string& fileName,
                                                TConvertServicesProc services, void* userData);
TSlmConverterFactory GetConverterFactory();
// Installs a factory and returns the previous one (which a factory calls for versions it does
// not know).
TSlmConverterFactory SetConverterFactory(TSlmConverterFactory factory);

// The open-file service the chain gives every converter it keeps.
struct TConvertServices {
  // Opens an existing file for reading (others may read it too); null on any error.
  static TStream* OpenFile(const std::u16string& fileName);
};

// The converter that produces the document, or null (the caller holds the reference).
TSlmConverter* RunConverterChain(TStream* source, int32_t requestedVersion, const std::u16string& fileName,
                                 TConvertServicesProc services, void* userData);
// The document built from the converter's output (the caller holds the reference), or null when
// the text cannot be read as a document.
TIniFile* LoadConvertedDocument(TSlmConverter* converter);

}  // namespace slm
