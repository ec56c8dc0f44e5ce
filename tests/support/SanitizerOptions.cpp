// What the sanitizers leave aside in every test program: faults inside outside libraries only.
// SDL's X11 driver brings in the desktop bus library, which keeps a buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// The software rasteriser and its compiler synchronise their own threads, and so do GLib's worker
// and bus threads under the Secret Service's client; the sanitizer would see only part of that.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:swrast_dri.so\ncalled_from_lib:libLLVM-15.so.1\ncalled_from_lib:libglapi.so.0\n"
         "called_from_lib:libglib-2.0.so.0\ncalled_from_lib:libgio-2.0.so.0\ncalled_from_lib:libgobject-2.0.so.0\n"
         "called_from_lib:libsecret-1.so.0\ncalled_from_lib:libgcrypt.so.20\n"
         "race:libglib-2.0.so.0\nrace:libgio-2.0.so.0\nrace:libgobject-2.0.so.0\nrace:libsecret-1.so.0\nrace:libgcrypt.so.20\n"
         "mutex:libglib-2.0.so.0\nmutex:libgobject-2.0.so.0\nmutex:libgio-2.0.so.0\n"
         "race:swrast_dri.so\ndeadlock:swrast_dri.so\n"
         "deadlock:__register_frame_info_bases\ndeadlock:__deregister_frame_info_bases\n"
         "mutex:__register_frame_info_bases\nmutex:__deregister_frame_info_bases\n";
}
