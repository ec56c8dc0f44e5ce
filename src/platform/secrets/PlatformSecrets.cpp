/*
 * Keeps a user's secret in the desktop's Secret Service, or in a private file when no such service
 * answers. Storing, looking up and clearing ask HasSessionBus before they send a libsecret request
 * through RunCall, which makes the asynchronous request a blocking one: the request's callback
 * fills a TCall and so ends the loop. Storing tells a missing service from one that refuses, and
 * only the missing one leads to the file. A lookup goes on to the file after any failure of the
 * service.
 */
#include "platform/secrets/PlatformSecrets.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace slm::platform {

namespace {

// Milliseconds until a pending request is cancelled; the calling thread is blocked for that long
// at worst.
constexpr guint kWaitMs = 10000;
// Bounds what is stored as well as the size of a file that is read back.
constexpr size_t kMaxSecret = 64 * 1024;

const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    // Zeroed first, because libsecret reads the attributes up to the first entry without a name.
    SecretSchema s{};
    s.name = "org.slidemill.Secret";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

constexpr char kApplication[] = "slidemill";

// One call to the service on a main context of its own, cancelled after the wait.
struct TCall {
  GMainContext* Context = nullptr;
  GCancellable* Cancel = nullptr;
  bool Done = false;
  bool Ok = false;
  bool NoService = false;  // nobody on the bus answers for the service (or no bus at all)
  std::string Text;
  // Tells a stored empty secret from no secret at all; Text is empty in both cases.
  bool HasText = false;
};

gboolean OnTimeout(gpointer data) {
  // Cancelling does not end the wait by itself: the request's callback still runs, with a
  // cancelled error, and sets Done.
  g_cancellable_cancel(static_cast<TCall*>(data)->Cancel);
  return G_SOURCE_REMOVE;
}

// The call lives on the caller's stack and the callback writes to it, so this returns only after
// Done. The context must be the thread's default before start runs, since GIO delivers a callback
// to the context that was the default when the request began.
template <class Start>
void RunCall(TCall& call, Start start) {
  call.Context = g_main_context_new();
  call.Cancel = g_cancellable_new();
  g_main_context_push_thread_default(call.Context);
  GSource* timeout = g_timeout_source_new(kWaitMs);
  g_source_set_callback(timeout, &OnTimeout, &call, nullptr);
  g_source_attach(timeout, call.Context);
  start();
  while (!call.Done) g_main_context_iteration(call.Context, TRUE);
  // After a time-out the source has already removed itself; the reference held here keeps it valid
  // for both calls.
  g_source_destroy(timeout);
  g_source_unref(timeout);
  // The service object is the process's: it keeps no link to this context after the call.
  secret_service_disconnect();
  // Runs what is still queued on the context, without blocking, before the context is given up.
  while (g_main_context_iteration(call.Context, FALSE)) {
  }
  g_main_context_pop_thread_default(call.Context);
  g_main_context_unref(call.Context);
  g_object_unref(call.Cancel);
}

// A service that is not there, as opposed to one that refused or did not answer in time (a
// collection the user left locked): only then does the file take the secret.
bool MeansNoService(const GError* error) {
  if (error == nullptr) return false;
  // D-Bus errors outside this list, a missing reply among them, count as a refusal and keep the
  // secret out of the file.
  if (error->domain == G_DBUS_ERROR)
    return error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
           error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED ||
           error->code == G_DBUS_ERROR_SPAWN_FAILED || error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED ||
           error->code == G_DBUS_ERROR_SPAWN_CHILD_SIGNALED || error->code == G_DBUS_ERROR_FILE_NOT_FOUND ||
           error->code == G_DBUS_ERROR_NO_SERVER;
  // The bus itself cannot be reached.
  return error->domain == G_IO_ERROR && error->code != G_IO_ERROR_CANCELLED && error->code != G_IO_ERROR_TIMED_OUT;
}

void OnStored(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<TCall*>(data);
  GError* error = nullptr;
  call->Ok = secret_password_store_finish(result, &error) != FALSE;
  call->NoService = MeansNoService(error);
  if (error) g_error_free(error);
  call->Done = true;
}

void OnLookedUp(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<TCall*>(data);
  GError* error = nullptr;
  gchar* text = secret_password_lookup_finish(result, &error);
  // Null without an error means that the service answered but has no such secret.
  if (text) {
    call->Text = text;
    call->HasText = true;
    secret_password_free(text);
  }
  call->Ok = error == nullptr;
  if (error) g_error_free(error);
  call->Done = true;
}

void OnCleared(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<TCall*>(data);
  GError* error = nullptr;
  secret_password_clear_finish(result, &error);
  call->Ok = error == nullptr;
  if (error) g_error_free(error);
  call->Done = true;
}

// 1 stored, 0 refused, -1 no service.
int ServiceStore(const std::string& name, const std::string& secret) {
  TCall call;
  const std::string label = "Slidemill: " + name;
  RunCall(call, [&] {
    secret_password_store(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), call.Cancel, &OnStored,
                          &call, "application", kApplication, "name", name.c_str(), nullptr);
  });
  // A time-out leaves both flags false and so gives 0, a refusal.
  return call.Ok ? 1 : call.NoService ? -1 : 0;
}

bool ServiceLookup(const std::string& name, std::string& secret) {
  TCall call;
  RunCall(call, [&] {
    secret_password_lookup(Schema(), call.Cancel, &OnLookedUp, &call, "application", kApplication, "name", name.c_str(),
                           nullptr);
  });
  if (!call.HasText) return false;
  secret = call.Text;
  return true;
}

void ServiceClear(const std::string& name) {
  TCall call;
  RunCall(call, [&] {
    secret_password_clear(Schema(), call.Cancel, &OnCleared, &call, "application", kApplication, "name", name.c_str(),
                          nullptr);
  });
}

// A write may take only part of the bytes or be interrupted by a signal; the loop goes on from
// what was written until nothing is left.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The file is made for the user alone before a byte goes in, and replaces the old one only whole.
bool FileStore(const std::string& file, const std::string& secret) {
  if (file.empty()) return false;
  const std::string temp = file + ".new";
  ::unlink(temp.c_str());
  // O_EXCL fails on an existing name, so a temporary file left by an interrupted run has to be
  // unlinked before this.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The umask can take bits from the mode given to open; fchmod sets it exactly. The bytes are
  // synced before the rename, so that the final name does not come to stand for unwritten data.
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, secret) && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even when writing failed; its own
  // failure counts as well.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Leaves secret untouched unless the whole file was read. An empty file that passes the checks
// gives an empty secret and true.
bool FileLookup(const std::string& file, std::string& secret) {
  if (file.empty()) return false;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info {};
  // A file others may read or that is not the user's is no keeper of the user's secret.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0 ||
      info.st_size > static_cast<off_t>(kMaxSecret)) {
    ::close(fd);
    return false;
  }
  std::string text(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // The file became shorter after its size was taken: a part of a secret is not handed out.
  if (done != text.size()) return false;
  secret = std::move(text);
  return true;
}

}  // namespace

// An address that is set but empty counts as unset; then the socket in the runtime directory
// decides.
bool HasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat info {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

TSecretPlace StoreUserSecret(const std::string& name, const std::string& secret, const std::string& fallbackFile) {
  // libsecret takes the secret as a C string, which would end at a zero byte: "ab", zero, "cd"
  // would come back as "ab".
  if (name.empty() || secret.size() > kMaxSecret || secret.find('\0') != std::string::npos) return TSecretPlace::None;
  const int stored = HasSessionBus() ? ServiceStore(name, secret) : -1;
  if (stored > 0) {
    // A copy from a time without the service would otherwise stay on disk, out of date.
    if (!fallbackFile.empty()) ::unlink(fallbackFile.c_str());
    return TSecretPlace::SecretService;
  }
  // A service that is there but refused keeps the secret out of the file as well.
  if (stored == 0) return TSecretPlace::None;
  return FileStore(fallbackFile, secret) ? TSecretPlace::File : TSecretPlace::None;
}

// The service's secret wins over the file's when both exist.
bool LookupUserSecret(const std::string& name, const std::string& fallbackFile, std::string& secret) {
  if (name.empty()) return false;
  if (HasSessionBus() && ServiceLookup(name, secret)) return true;
  return FileLookup(fallbackFile, secret);
}

// An empty name skips the service but still removes the file.
void ClearUserSecret(const std::string& name, const std::string& fallbackFile) {
  if (!name.empty() && HasSessionBus()) ServiceClear(name);
  if (!fallbackFile.empty()) ::unlink(fallbackFile.c_str());
}

}  // namespace slm::platform
