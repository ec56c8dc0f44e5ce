// Local stream sockets between processes of one user: a listener that serves one peer connection
// at a time and answers requests of fixed size, and the peer's side. They stand in for window
// messages sent from another program.
//
// An address is a socket file's path, or "@" + a name in the abstract namespace (for a folder whose
// path is too long for a socket file). Both sides check who is at the other end (SO_PEERCRED): a
// connection from another user is closed unread, and a peer refuses a listener of another user.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace slm::platform {

// The longest socket-file path an address can hold.
size_t MaxSocketPathLength();

enum class TPeerReceive {
  Request,  // a whole request arrived
  HungUp,   // the connected peer went away (a new one may connect)
  Woken,    // Wake was called
  Failed,   // the listener cannot serve any more
};

class TPeerListener {
 public:
  TPeerListener() = default;
  ~TPeerListener() { Close(); }
  TPeerListener(const TPeerListener&) = delete;
  TPeerListener& operator=(const TPeerListener&) = delete;

  // Listens at the address (a socket file is made with mode 0600; an existing one is not
  // replaced); false when it cannot.
  bool Listen(const std::string& address);
  // Waits for the next request of size bytes from the connected peer, accepting a peer of this
  // user first when none is connected. A peer that sends a broken request is disconnected.
  TPeerReceive Receive(void* request, size_t size);
  // The answer to the last request; false when the peer has gone.
  bool Reply(const void* answer, size_t size);
  // Any thread: the Receive under way, or the next one, returns Woken.
  void Wake();
  // Closes the connection and the listener, and removes the socket file.
  void Close();

  const std::string& Address() const { return mAddress; }
  // The process at the other end of the last connection accepted (0 before any).
  pid_t PeerProcess() const { return mPeerPid; }

 private:
  void Disconnect();

  int mListen = -1;
  int mConnection = -1;
  int mWake = -1;  // an eventfd
  std::string mAddress;
  bool mOwnsFile = false;
  pid_t mPeerPid = 0;
};

// The peer's side: a connection to the address whose listener belongs to this user (and, when
// listenerPid is above 0, is that process); -1 otherwise.
int ConnectToListener(const std::string& address, pid_t listenerPid = 0);
// Sends or receives exactly size bytes, again after a signal; false when the other end went away.
bool SendAll(int socket, const void* data, size_t size);
bool ReceiveAll(int socket, void* data, size_t size);

}  // namespace slm::platform
