/*
 * Brings a project stream up to a requested format version and loads the result as a document.
 * RunConverterChain asks the installed factory for one converter after another, feeding the output
 * of each pass to the next through memory, and returns the last fitting converter without having
 * loaded anything. LoadConvertedDocument then runs that converter and parses its text. The factory
 * is a process-wide pointer; until SetConverterFactory installs one the chain answers null.
 */
#include "document/convert/kvSlmConverter.h"

#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {
TSlmConverterFactory gConverterFactory = nullptr;
}

TSlmConverter::TSlmConverter(TStream* source, const std::u16string& fileName, int32_t sourceVersion,
                             int32_t targetVersion)
    : mSource(source), mFileName(fileName), mSourceVersion(sourceVersion), mTargetVersion(targetVersion) {
  slm::AddRef(mSource);
}

void TSlmConverter::Dispose() {
  FreeAndNil(mSource);
  TRefObject::Dispose();
}

int32_t InternalVersionOf(int32_t minorVersion) {
  // Entry 0 belongs to 10 and the last of the 13 to 22: a stored 12 gives 559. From 23 on versions
  // count up from 890, so 33 gives 900.
  static const int32_t kTable[] = {500, 558, 559, 560, 570, 600, 650, 700, 750, 752, 799, 800, 889};
  if (minorVersion <= 0) return 0;
  if (minorVersion <= 9) return 448;
  if (minorVersion <= 22) return kTable[minorVersion - 10];
  if (minorVersion <= kCurrentMinorVersion) return 890 + (minorVersion - 23);
  return kNewerInternalVersion;
}

bool ParseStoredVersion(const std::u16string& text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i >= text.size()) return false;
  int64_t result = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    result = result * 10 + (text[i] - u'0');
    // Checked at each digit, before the 64-bit sum could overflow. 2147483648 gets through here
    // because it is valid with a minus sign; without one the test below refuses it.
    if (result > 2147483648LL) return false;
  }
  if (negative) result = -result;
  if (result > 2147483647LL) return false;
  value = static_cast<int32_t>(result);
  return true;
}

TSlmConverterFactory GetConverterFactory() { return gConverterFactory; }

TSlmConverterFactory SetConverterFactory(TSlmConverterFactory factory) {
  return std::exchange(gConverterFactory, factory);
}

TStream* TConvertServices::OpenFile(const std::u16string& fileName) {
  try {
    return OpenFileForRead(fileName);
  } catch (const std::exception&) {
    return nullptr;
  }
}

TSlmConverter* RunConverterChain(TStream* source, int32_t requestedVersion, const std::u16string& fileName,
                                 TConvertServicesProc services, void* userData) {
  TRef<TStream> input = TRef<TStream>::Share(source);
  TRef<TSlmConverter> kept;
  if (gConverterFactory == nullptr || source == nullptr) return nullptr;
  for (;;) {
    TRef<TSlmConverter> answer = TRef<TSlmConverter>::Adopt(gConverterFactory(input.Get(), fileName, services, userData));
    if (answer && dynamic_cast<TNewerVersionConverter*>(answer.Get()) != nullptr) return answer.Detach();
    // Stops when the factory has no answer, overshoots the request or repeats the last target,
    // which would loop without progress. On the first pass kept is still null, and so is the
    // result.
    if (!answer || answer->TargetVersion() > requestedVersion ||
        (kept && kept->TargetVersion() == answer->TargetVersion()))
      return kept.Detach();
    answer->OpenFile = TConvertServices::OpenFile;
    if (answer->TargetVersion() == requestedVersion) return answer.Detach();
    // Each pass writes into a stream of its own: the kept converter still reads the one before.
    TRef<TMemoryStream> scratch = MakeRef<TMemoryStream>();
    answer->Convert(scratch.Get());
    scratch->SetPosition(0);
    kept = answer;
    input = scratch;
  }
}

TIniFile* LoadConvertedDocument(TSlmConverter* converter) {
  if (converter == nullptr) return nullptr;
  TRef<TIniFile> document = MakeRef<TIniFile>();
  bool loaded;
  // Equal versions, as in a TNewerVersionConverter, mean that the source text is loaded
  // unconverted.
  if (converter->SourceVersion() == converter->TargetVersion()) {
    converter->Source()->SetPosition(0);
    loaded = document->LoadFromStream(converter->Source());
  } else {
    TRef<TMemoryStream> output = MakeRef<TMemoryStream>();
    if (!converter->Convert(output.Get())) return nullptr;
    output->SetPosition(0);
    loaded = document->LoadFromStream(output.Get());
  }
  return loaded ? document.Detach() : nullptr;
}

}  // namespace slm
