/*
 * Carries requests and answers of fixed size over Unix stream sockets between processes of one
 * user. On the listening side Listen binds the address, then Receive and Reply alternate on a
 * single connection, which is kept until the peer hangs up or a send fails; the next Receive then
 * accepts another. An eventfd polled beside the sockets lets Wake interrupt a waiting Receive from
 * another thread. The peer's side connects with ConnectToListener and moves its bytes with SendAll
 * and ReceiveAll, which hide partial transfers.
 */
#include "platform/ipc/PeerSockets.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace slm::platform {

namespace {

// The address as the system takes it; false when it does not fit.
bool MakeAddress(const std::string& address, sockaddr_un& out, socklen_t& length) {
  std::memset(&out, 0, sizeof out);
  out.sun_family = AF_UNIX;
  const bool abstract = !address.empty() && address[0] == '@';
  const size_t bytes = address.size();
  // A path must leave room for its terminating zero, hence >= and not >; "@" alone carries no
  // name.
  if (address.empty() || bytes >= sizeof out.sun_path || (abstract && bytes < 2)) return false;
  if (address.find('\0') != std::string::npos) return false;
  std::memcpy(out.sun_path, address.data(), bytes);
  // An abstract name begins with a zero byte and is as long as it is: no terminator counts.
  if (abstract) out.sun_path[0] = '\0';
  // With sun_path at offset 2, "/tmp/a" gives 2 + 6 + 1 = 9 and "@ab" gives 2 + 3 = 5. One byte
  // too many would make a different abstract name.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + bytes + (abstract ? 0 : 1));
  return true;
}

// The kernel supplies these credentials, so the other end cannot choose them. pid may be null, and
// is filled in even when the user differs.
bool SameUser(int socket, pid_t* pid) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return false;
  if (pid) *pid = cred.pid;
  return cred.uid == getuid();
}

// 0 readable, 1 woken, -1 failed.
int AwaitReadable(int fd, int wake) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // Tested first, so a wake wins over data that is waiting too.
    if (fds[1].revents & POLLIN) return 1;
    // Hang-ups and errors count as readable as well: the accept or recv that follows reports them.
    if (fds[0].revents != 0) return 0;
  }
}

}  // namespace

size_t MaxSocketPathLength() { return sizeof(sockaddr_un{}.sun_path) - 1; }

bool TPeerListener::Listen(const std::string& address) {
  Close();
  sockaddr_un name{};
  socklen_t length = 0;
  if (!MakeAddress(address, name, length)) return false;
  mListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  mWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // mOwnsFile is still false here, so when bind finds the path taken, Close leaves that file
  // alone.
  if (mListen < 0 || mWake < 0 || bind(mListen, reinterpret_cast<sockaddr*>(&name), length) != 0) {
    Close();
    return false;
  }
  mAddress = address;
  mOwnsFile = address[0] != '@';
  // The mode is narrowed before listen, as no peer can connect until then.
  if ((mOwnsFile && chmod(address.c_str(), 0600) != 0) || listen(mListen, 4) != 0) {
    Close();
    return false;
  }
  return true;
}

TPeerReceive TPeerListener::Receive(void* request, size_t size) {
  if (mListen < 0) return TPeerReceive::Failed;
  for (;;) {
    if (mConnection < 0) {
      const int ready = AwaitReadable(mListen, mWake);
      if (ready < 0) return TPeerReceive::Failed;
      if (ready > 0) {
        // Reading sets the counter back to zero, so several wakes before this point give one
        // Woken.
        uint64_t count = 0;
        (void)!read(mWake, &count, sizeof count);
        return TPeerReceive::Woken;
      }
      const int connection = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        // These concern one connection attempt or a signal, not the listener, so it waits again.
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
        return TPeerReceive::Failed;
      }
      pid_t pid = 0;
      if (!SameUser(connection, &pid)) {
        close(connection);
        continue;
      }
      mConnection = connection;
      mPeerPid = pid;
    }
    auto* bytes = static_cast<uint8_t*>(request);
    size_t got = 0;
    while (got < size) {
      const int ready = AwaitReadable(mConnection, mWake);
      if (ready < 0) return TPeerReceive::Failed;
      if (ready > 0) {
        uint64_t count = 0;
        (void)!read(mWake, &count, sizeof count);
        return TPeerReceive::Woken;
      }
      const ssize_t n = recv(mConnection, bytes + got, size - got, 0);
      if (n < 0 && errno == EINTR) continue;
      // The loop never asks for zero bytes, so 0 means the peer closed its end, even if part of a
      // request had arrived.
      if (n <= 0) {
        Disconnect();
        return TPeerReceive::HungUp;
      }
      got += static_cast<size_t>(n);
    }
    return TPeerReceive::Request;
  }
}

bool TPeerListener::Reply(const void* answer, size_t size) {
  if (mConnection < 0) return false;
  if (SendAll(mConnection, answer, size)) return true;
  Disconnect();
  return false;
}

// The eventfd stays readable until Receive reads it, so a wake sent while nobody waits is not
// lost.
void TPeerListener::Wake() {
  if (mWake < 0) return;
  const uint64_t one = 1;
  (void)!write(mWake, &one, sizeof one);
}

void TPeerListener::Disconnect() {
  if (mConnection >= 0) close(mConnection);
  mConnection = -1;
}

// Also clears up after a Listen that failed halfway, so each part is tested before it is released.
void TPeerListener::Close() {
  Disconnect();
  if (mListen >= 0) close(mListen);
  if (mWake >= 0) close(mWake);
  mListen = mWake = -1;
  if (mOwnsFile) unlink(mAddress.c_str());
  mOwnsFile = false;
  mAddress.clear();
}

int ConnectToListener(const std::string& address, pid_t listenerPid) {
  sockaddr_un name{};
  socklen_t length = 0;
  if (!MakeAddress(address, name, length)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&name), length);
  } while (rc != 0 && errno == EINTR);
  pid_t pid = 0;
  // The check comes before the caller gets the descriptor, so nothing is sent to a wrong listener.
  // With listenerPid 0 the user alone decides.
  if (rc != 0 || !SameUser(fd, &pid) || (listenerPid > 0 && pid != listenerPid)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int socket, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // A peer gone must not end this process with SIGPIPE.
    const ssize_t n = send(socket, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A stream may take less than offered: of 10 bytes, 6 may go now and the remaining 4 on the
    // next round.
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveAll(int socket, void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = recv(socket, bytes, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // An end of stream before size bytes fails too; what had arrived by then stays in data.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace slm::platform
