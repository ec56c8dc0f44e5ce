// The channel between instances, within one process (each manager has its own listener thread, as
// each instance would): one server, a follower that takes over when the server goes, messages to
// the attached window, lengths that are no message, and nothing left in the shared memory folder
// once the last manager is gone. Across processes the real downloader is the other instance
// (UserGuideDownloadModeTest).
#include "editor/app/guide/MultiAppManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/SharedObjects.h"
#include "platform/window/WindowLayer.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr p::UINT kTestMessage = 0x8123;

std::string FreshChannel() {
  static int counter = 0;
  return "ChannelTest" + std::to_string(::getpid()) + "x" + std::to_string(++counter);
}

bool NameExists(const std::string& name) {
  struct stat st {};
  return ::stat(("/dev/shm/slm." + std::to_string(::getuid()) + "." + name).c_str(), &st) == 0;
}

std::vector<std::string> NamesLeft(const std::string& channel) {
  std::vector<std::string> left;
  for (const char* suffix : {"_server_mutex", "_send_event", "_server_ready", "_mmap"})
    if (NameExists(channel + suffix)) left.push_back(channel + suffix);
  return left;
}

template <class F>
bool WithinHangLimit(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kHangMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A message-only window of the test's thread that keeps the messages the server posts to it.
class TReceiver {
 public:
  TReceiver() {
    p::WNDCLASS existing;
    if (!p::GetClassInfo(u"ChannelTestReceiver", existing)) {
      p::WNDCLASS wc;
      wc.ClassName = u"ChannelTestReceiver";
      wc.WndProc = p::MakeWndProc([](HWND w, p::UINT m, p::WPARAM a, p::LPARAM b) { return p::DefWindowProc(w, m, a, b); });
      p::RegisterClass(wc);
    }
    Window = p::CreateWindowEx(0, u"ChannelTestReceiver", u"", 0, 0, 0, 0, 0, p::HWND_MESSAGE, 0, nullptr);
    p::AddWindowHook(Window, [this](HWND, p::UINT message, p::WPARAM wParam, p::LPARAM lParam, p::LRESULT& result) {
      if (message != kTestMessage) return false;
      // The handler owns the block.
      auto* bytes = reinterpret_cast<uint8_t*>(wParam);
      Received.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(lParam));
      delete[] bytes;
      result = 0;
      return true;
    });
  }
  ~TReceiver() { p::DestroyWindow(Window); }

  // Handles the thread's messages until count messages arrived.
  bool WaitFor(size_t count) {
    return WithinHangLimit([&] {
      p::TMsg msg;
      while (p::PeekMessage(msg, nullptr, 0, 0, p::PM_REMOVE)) p::DispatchMessage(msg);
      return Received.size() >= count;
    });
  }

  HWND Window = nullptr;
  std::vector<std::string> Received;
};

TEST(MultiAppManager, TheFirstServesAndTheNextTakesOverWhenItGoes) {
  const std::string channel = FreshChannel();
  TMultiAppManager* first = New<TMultiAppManager>(channel);
  EXPECT_TRUE(first->IsServer());
  TMultiAppManager* second = New<TMultiAppManager>(channel);
  EXPECT_FALSE(second->IsServer()) << "the mutex is held by the first";
  TMultiAppManager* third = New<TMultiAppManager>(channel);
  EXPECT_FALSE(third->IsServer());

  first->Free();
  // One of the two followers takes the mutex the first let go; the other keeps following.
  ASSERT_TRUE(WithinHangLimit([&] { return second->IsServer() || third->IsServer(); }));
  EXPECT_NE(second->IsServer(), third->IsServer());
  TMultiAppManager* follower = second->IsServer() ? third : second;
  (second->IsServer() ? second : third)->Free();
  EXPECT_TRUE(WithinHangLimit([&] { return follower->IsServer(); }));
  follower->Free();
  EXPECT_EQ(NamesLeft(channel), std::vector<std::string>{}) << "the last manager removes the names";
}

// A follower that is stopped while it waits for the mutex ends, and the server serves on.
TEST(MultiAppManager, AStoppedFollowerEndsWithoutTheMutex) {
  const std::string channel = FreshChannel();
  TMultiAppManager* server = New<TMultiAppManager>(channel);
  ASSERT_TRUE(server->IsServer());
  TMultiAppManager* follower = New<TMultiAppManager>(channel);
  follower->Stop();
  EXPECT_TRUE(follower->WaitForTimeout(test::kHangMs)) << "the stopped follower's listener still runs";
  EXPECT_FALSE(follower->IsServer());
  follower->Free();

  TReceiver receiver;
  server->AttachWindow(receiver.Window, kTestMessage);
  TMultiAppManager* sender = New<TMultiAppManager>(channel);
  EXPECT_TRUE(sender->SendToServer("still serving", static_cast<int32_t>(test::kHangMs)));
  ASSERT_TRUE(receiver.WaitFor(1));
  EXPECT_EQ(receiver.Received, std::vector<std::string>{"still serving"});
  sender->Free();
  server->Free();
  EXPECT_EQ(NamesLeft(channel), std::vector<std::string>{});
}

// The server posts each message to the window attached to it, a copy of the bytes; messages sent
// before a window is attached wait for it. Lengths of 0 and below, and above what the block holds,
// are no message: the server waits for the next.
TEST(MultiAppManager, MessagesReachTheAttachedWindowAndBadLengthsAreSkipped) {
  const std::string channel = FreshChannel();
  TMultiAppManager* server = New<TMultiAppManager>(channel);
  ASSERT_TRUE(server->IsServer());
  TMultiAppManager* sender = New<TMultiAppManager>(channel);
  ASSERT_FALSE(sender->IsServer());
  const std::string longest(TMultiAppManager::kMaxMessage, 'x');
  EXPECT_FALSE(sender->SendToServer(longest + "y", 0)) << "more than the block holds is refused";

  const int32_t wait = static_cast<int32_t>(test::kHangMs);
  ASSERT_TRUE(sender->SendToServer(std::string("before\0attach", 13), wait));
  TReceiver receiver;
  server->AttachWindow(receiver.Window, kTestMessage);
  ASSERT_TRUE(receiver.WaitFor(1));
  EXPECT_EQ(receiver.Received[0], std::string("before\0attach", 13));

  // What a careless or hostile sender may leave in the block, written as a sender writes it.
  p::TSharedMemory block;
  ASSERT_TRUE(block.Open(channel + "_mmap", TMultiAppManager::kBlockSize));
  p::TProcessEvent ready, send;
  ASSERT_TRUE(ready.Open(channel + "_server_ready"));
  ASSERT_TRUE(send.Open(channel + "_send_event"));
  struct Case {
    const char* Name;
    int32_t Length;
  };
  const Case cases[] = {{"zero", 0}, {"negative", -5}, {"one above the block", 1021}, {"huge", 0x7FFFFFFF}};
  for (const Case& c : cases) {
    ASSERT_TRUE(ready.Wait(wait)) << c.Name;
    auto* bytes = static_cast<uint8_t*>(block.Memory());
    const auto v = static_cast<uint32_t>(c.Length);
    const uint8_t length[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                               static_cast<uint8_t>(v >> 24)};
    std::memcpy(bytes, length, 4);
    ASSERT_TRUE(send.Set()) << c.Name;
    ASSERT_TRUE(sender->SendToServer(std::string("after ") + c.Name, wait)) << c.Name << ": the server waits no more";
  }
  ASSERT_TRUE(sender->SendToServer(longest, wait));
  ASSERT_TRUE(receiver.WaitFor(6));
  std::vector<std::string> expected{std::string("before\0attach", 13)};
  for (const Case& c : cases) expected.push_back(std::string("after ") + c.Name);
  expected.push_back(longest);
  EXPECT_EQ(receiver.Received, expected);

  ready.Close();
  send.Close();
  block.Close();
  sender->Free();
  server->Free();
  EXPECT_EQ(NamesLeft(channel), std::vector<std::string>{});
}

}  // namespace
}  // namespace slm
