// Stand-in for the per-user protection of secrets: a secret of the user (a password the user asks
// the program to remember) is kept by the desktop's Secret Service (libsecret, the default
// collection) when one answers on the session bus, else in a file that only the user may read
// (mode 0600, written whole beside its place and renamed). Secrets are found again by their name
// under the attributes "application" = "slidemill" and "name" = the name, so the desktop's own
// tools see them (secret-tool lookup application slidemill name NAME).
//
// Without a session bus nothing is started to get one. Each call waits for the service at most a
// few seconds (it may wait for the user to unlock the collection). Nothing here logs a secret.
#pragma once
#include <string>

namespace slm::platform {

// Where a secret went.
enum class TSecretPlace { None, SecretService, File };

// Stores the secret under the name: in the Secret Service when it takes it (the file, when it
// exists, is then removed), else, when no service is there, in the file. None when neither took
// it: also when a service is there but refused (a collection left locked), so that the secret
// never lands in the file behind the service's back.
TSecretPlace StoreUserSecret(const std::string& name, const std::string& secret, const std::string& fallbackFile);
// The secret of the name, from the Secret Service, else from the file; false when neither has it.
bool LookupUserSecret(const std::string& name, const std::string& fallbackFile, std::string& secret);
// Removes the secret from both places.
void ClearUserSecret(const std::string& name, const std::string& fallbackFile);

// A session bus is there to ask (an address in DBUS_SESSION_BUS_ADDRESS, or the bus socket in
// XDG_RUNTIME_DIR).
bool HasSessionBus();

}  // namespace slm::platform
