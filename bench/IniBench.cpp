// Extended-INI read and write throughput on a generated 10 MB settings document: many sections,
// each with keys, comments, blank lines and nested objects, as projects and caches look.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"

namespace {

using namespace slm;

constexpr size_t kDocumentSize = 10 * 1024 * 1024;

// The generator has a fixed seed, so each run measures the same text. The size is tested only
// before a section starts and sections are never cut, so the result passes the requested size by
// less than one section.
std::string MakeDocument(size_t size) {
  std::mt19937 rng(42);
  // The text opens with a UTF-8 byte order mark, and its captions hold two- and three-byte
  // characters, so reading has to decode more than plain ASCII.
  std::string text = "\xEF\xBB\xBF; generated settings\r\nVersion=33\r\nMinorVersion=5\r\n";
  const char* classes[] = {"TPicture", "TText", "TFrame", "TMask", "TButton"};
  for (int section = 1; text.size() < size; ++section) {
    text += "[Slide" + std::to_string(section) + "]\r\n";
    text += "Duration=" + std::to_string(rng() % 10000) + "\r\n";
    text += "Transition=" + std::to_string(rng() % 300) + ",0.5,1\r\n";
    text += "Caption=Caf\xC3\xA9 au lait \xE2\x80\x94 slide " + std::to_string(section) + "\r\n";
    text += "; objects of the slide\r\n";
    // Gives 2 to 5 objects, so Object0 and Object1 exist in every slide; BM_IniLookup relies on
    // Object1.
    const int objects = 2 + static_cast<int>(rng() % 4);
    for (int o = 0; o < objects; ++o) {
      text += "object Object" + std::to_string(o) + ":" + classes[rng() % 5] + "\r\n";
      text += "  File=%PROJECT%\\pictures\\img_" + std::to_string(rng() % 100000) + ".jpg\r\n";
      text += "  Opacity=" + std::to_string(rng() % 100) + "\r\n";
      text += "  object Keys:TKeyFrames\r\n";
      const int keys = 2 + static_cast<int>(rng() % 6);
      text += "    Count=" + std::to_string(keys) + "\r\n";
      for (int k = 0; k < keys; ++k) {
        text += "    Key" + std::to_string(k) + "=" + std::to_string(rng() % 5000) + ",0.25," +
                std::to_string(rng() % 1920) + "," + std::to_string(rng() % 1080) + ",1,0\r\n";
      }
      text += "  end\r\n";
      text += "end\r\n";
    }
    text += "\r\n";
  }
  return text;
}

// Built on the first call and then kept, since the library may call a benchmark function several
// times to settle its iteration count. Callers fetch it before their timed loop, so generation is
// not measured.
const std::string& Document() {
  static const std::string text = MakeDocument(kDocumentSize);
  return text;
}

void BM_IniRead(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    // A new stream and a new document each pass make every load start from the beginning with
    // nothing kept; creating and destroying them is part of the measured time.
    auto stream = MakeRef<TStringStream>(text);
    auto ini = MakeRef<TIniFile>();
    benchmark::DoNotOptimize(ini->LoadFromStream(stream.Get()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IniRead)->Unit(benchmark::kMillisecond);

void BM_IniWrite(benchmark::State& state) {
  auto source = MakeRef<TStringStream>(Document());
  auto ini = MakeRef<TIniFile>();
  ini->LoadFromStream(source.Get());
  int64_t bytes = 0;
  for (auto _ : state) {
    auto stream = MakeRef<TMemoryStream>();
    benchmark::DoNotOptimize(ini->SaveToStream(stream.Get(), true));
    // Counts what was really written, as the saved text need not have the length of the source.
    bytes += stream->GetSize();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_IniWrite)->Unit(benchmark::kMillisecond);

void BM_IniLookup(benchmark::State& state) {
  auto source = MakeRef<TStringStream>(Document());
  auto ini = MakeRef<TIniFile>();
  ini->LoadFromStream(source.Get());
  // Section names in another case, as settings code asks for them.
  std::vector<std::u16string> names;
  // Takes every seventh index, and slide numbers start at 1, so the names run slide1, slide8,
  // slide15 and so on.
  for (int32_t i = 0; i < GetCount(ini->Sections()); i += 7) {
    const std::string n = "slide" + std::to_string(i + 1);
    // Widening byte by byte is right only because these names are plain ASCII.
    names.emplace_back(n.begin(), n.end());
  }
  size_t next = 0;
  for (auto _ : state) {
    // The index wraps round the list, so any number of iterations works; the list must not be
    // empty, or the remainder would divide by zero.
    const std::u16string& name = names[next++ % names.size()];
    benchmark::DoNotOptimize(ReadInteger(ini->ResolvePath(name + u":Object1:Keys:COUNT"), 0));
    benchmark::DoNotOptimize(ini->ReadInteger(name, u"duration", 0));
  }
  // Each pass makes two lookups, one by a nested path and one by section and key, hence the factor
  // of 2.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_IniLookup);

}  // namespace
