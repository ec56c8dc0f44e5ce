/*
 * Checks that the interaction-mode query changes the caller's value only for an answer of 0 or 1
 * and otherwise leaves the preset, while still returning success. The library tests inspect and
 * load the built shared object by its exported names. The fixture's tests call the function
 * directly, with an activation provider that hands out FakeService, whose counters show whether
 * each interface was released.
 */
#include "intermode/Intermode.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/winrt/WinRtLayer.h"

namespace slm {
namespace {

using namespace platform::winrt;

TEST(IntermodeLibrary, ExportsBothDecoratedNamesByteForByte) {
  std::string cmd = std::string("nm -D --defined-only ") + INTERMODE_LIBRARY;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  // In nm output T marks a global code symbol. The leading space and the newline make the whole
  // name match, not just a part of it.
  EXPECT_NE(out.find(std::string(" T ") + kGetUserInteractionModeExport + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(" T ") + kTestFuncExport + "\n"), std::string::npos) << out;
}

TEST(IntermodeLibrary, LoadedByNameAnswersAsSpecified) {
  void* lib = dlopen(INTERMODE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto testFunc = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(lib, kTestFuncExport));
  auto getMode = reinterpret_cast<int32_t (*)(HWND, int32_t*)>(dlsym(lib, kGetUserInteractionModeExport));
  ASSERT_NE(testFunc, nullptr);
  ASSERT_NE(getMode, nullptr);
  EXPECT_EQ(testFunc(0), 42);
  EXPECT_EQ(testFunc(-42), 0);
  // No view-settings service on this platform: the caller's preset stays.
  int32_t mode = 5;
  EXPECT_EQ(getMode(nullptr, &mode), 0);
  EXPECT_EQ(mode, 5);
  dlclose(lib);
}

// A view-settings service of our own, to check the query's steps where one exists.
struct FakeService final : IUIViewSettingsInterop, IUIViewSettings {
  int32_t answer = 0;
  HRESULT modeResult = S_OK;
  HRESULT windowResult = S_OK;
  // Counts references on both interfaces together. Reaching 0 deletes nothing, because the object
  // is a member of the fixture.
  int refs = 0;
  int releases = 0;
  HWND askedWindow = nullptr;

  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override {
    ++releases;
    return --refs;
  }
  HRESULT GetIids(uint32_t*, TGUID**) override { return E_FAIL; }
  HRESULT GetRuntimeClassName(HSTRING*) override { return E_FAIL; }
  HRESULT GetTrustLevel(int32_t*) override { return E_FAIL; }
  HRESULT GetForWindow(HWND window, const TGUID& iid, void** out) override {
    askedWindow = window;
    if (windowResult < 0 || !(iid == IID_IUIViewSettings)) return windowResult < 0 ? windowResult : E_NOINTERFACE;
    // The reference handed to the caller, who must release it.
    ++refs;
    *out = static_cast<IUIViewSettings*>(this);
    return S_OK;
  }
  // Writes the answer even when modeResult is a failure, so a query that ignored the result code
  // would be caught.
  HRESULT get_UserInteractionMode(int32_t* value) override {
    *value = answer;
    return modeResult;
  }
};

class IntermodeQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    SetActivationProvider([this](const std::u16string& cls, const TGUID& iid, void** out) -> HRESULT {
      if (cls != u"Windows.UI.ViewManagement.UIViewSettings" || !(iid == IID_IUIViewSettingsInterop))
        return REGDB_E_CLASSNOTREG;
      ++service.refs;
      *out = static_cast<IUIViewSettingsInterop*>(&service);
      return S_OK;
    });
  }
  // The provider captures the fixture, so it must be removed before the fixture is destroyed.
  void TearDown() override { SetActivationProvider(nullptr); }
  FakeService service;
};

TEST_F(IntermodeQuery, AnswersTouchAndMouseAndReleasesEverything) {
  HWND window = reinterpret_cast<HWND>(0x1234);
  int32_t mode = 7;
  service.answer = 1;
  EXPECT_EQ(GetUserInteractionMode(window, mode), S_OK);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(service.askedWindow, window);
  service.answer = 0;
  EXPECT_EQ(GetUserInteractionMode(window, mode), S_OK);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(service.refs, 0);
  // Two queries, each releasing the interop and the settings interface.
  EXPECT_EQ(service.releases, 4);
}

TEST_F(IntermodeQuery, OtherAnswersAndFailuresKeepThePreset) {
  struct Case {
    int32_t answer;
    HRESULT modeResult;
    HRESULT windowResult;
  } cases[] = {{2, S_OK, S_OK}, {-1, S_OK, S_OK}, {1, E_FAIL, S_OK}, {1, S_OK, E_FAIL}};
  for (const Case& c : cases) {
    service.answer = c.answer;
    service.modeResult = c.modeResult;
    service.windowResult = c.windowResult;
    int32_t mode = 5;
    EXPECT_EQ(GetUserInteractionMode(nullptr, mode), S_OK);
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(service.refs, 0);
  }
}

TEST(IntermodeCore, WithoutServiceThePresetStays) {
  int32_t mode = 5;
  EXPECT_EQ(GetUserInteractionMode(nullptr, mode), S_OK);
  EXPECT_EQ(mode, 5);
  EXPECT_EQ(TestFunc(0), 42);
  EXPECT_EQ(TestFunc(-42), 0);
}

}  // namespace
}  // namespace slm
