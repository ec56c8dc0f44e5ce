// Small settings for library code that does not know the program: TIniBridge reads and writes
// (section, key) texts through call-backs the program wires to its settings document. The
// TIniBridgeColor adds the section "ColorCache" that mirrors the colour dialog's recent colours.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

class TIniBridge {
 public:
  using TReadProc = void (*)(void* data, const std::string& section, const std::string& key, std::string& text,
                             const std::string& def);
  using TWriteProc = void (*)(void* data, const std::string& section, const std::string& key, const std::string& text);
  using TAccessProc = void (*)(void* data);
  using TFileNameProc = void (*)(void* data, int32_t kind, std::u16string& fileName);

  virtual ~TIniBridge() = default;
  virtual void BeginAccess();
  virtual void EndAccess();
  // The read call-back with the decimal default; the default when the answer is no number.
  virtual int32_t ReadInteger(const std::string& key, int32_t def);
  virtual void WriteInteger(const std::string& key, int32_t value);
  void WriteBool(const std::string& key, bool flag);
  void GetFileName(int32_t kind, std::u16string& fileName);

  // Set by the caller before each use.
  std::string Section;
  TReadProc Read = nullptr;
  void* ReadData = nullptr;
  TWriteProc Write = nullptr;
  void* WriteData = nullptr;
  TAccessProc Begin = nullptr;
  void* BeginData = nullptr;
  TAccessProc End = nullptr;
  void* EndData = nullptr;
  TFileNameProc FileName = nullptr;
  void* FileNameData = nullptr;
};

class TIniBridgeColor : public TIniBridge {
 public:
  // "ColorCache" (any case): "Count" the length, "Color" + N entry N below it, else the default.
  int32_t ReadInteger(const std::string& key, int32_t def) override;
  // "ColorCache" exactly: "Count" sets the length, "Color" + N below it sets entry N.
  void WriteInteger(const std::string& key, int32_t value) override;

  std::vector<int32_t> Colors;
};

// The process's bridge, made by the program-settings object; null before.
extern TIniBridgeColor* IniBridge;

}  // namespace slm
