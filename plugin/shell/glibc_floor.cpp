// The module must load with every C library since 2.17, the oldest that the simulator's own
// libraries ask for. The C++ runtime and libcrypto, linked in statically, were built against
// this machine's C library and call a few functions by versions that only newer ones have. The
// link wraps those calls (-Wl,--wrap=NAME) and this file binds each to the oldest version that
// provides it. Only the shipped module links it; the sanitizer build keeps the usual bindings.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

// skyweave_old_NAME calls NAME by an old version: the name is only the handle that the version
// binding attaches to.
#define SKYWEAVE_OLD_VERSION(result, name, version, parameters) \
  extern "C" result skyweave_old_##name parameters;             \
  __asm__(".symver skyweave_old_" #name ", " #name "@" version)

// A wrapped call of NAME, made by its old version.
#define SKYWEAVE_BIND_OLD(result, name, version, parameters, arguments) \
  SKYWEAVE_OLD_VERSION(result, name, version, parameters);              \
  extern "C" result __wrap_##name parameters { return skyweave_old_##name arguments; }

// In libpthread and libdl before 2.34; the simulator, which loads plug-ins from its threads,
// has both loaded.
SKYWEAVE_BIND_OLD(int, pthread_once, "GLIBC_2.2.5", (pthread_once_t * once, void (*init)()),
                  (once, init))
SKYWEAVE_BIND_OLD(int, pthread_key_create, "GLIBC_2.2.5",
                  (pthread_key_t * key, void (*destructor)(void*)), (key, destructor))
SKYWEAVE_BIND_OLD(int, __pthread_key_create, "GLIBC_2.2.5",
                  (pthread_key_t * key, void (*destructor)(void*)), (key, destructor))
SKYWEAVE_BIND_OLD(int, pthread_key_delete, "GLIBC_2.2.5", (pthread_key_t key), (key))
SKYWEAVE_BIND_OLD(void*, pthread_getspecific, "GLIBC_2.2.5", (pthread_key_t key), (key))
SKYWEAVE_BIND_OLD(int, pthread_setspecific, "GLIBC_2.2.5", (pthread_key_t key, const void* value),
                  (key, value))
SKYWEAVE_BIND_OLD(int, pthread_rwlock_init, "GLIBC_2.2.5",
                  (pthread_rwlock_t * lock, const pthread_rwlockattr_t* attributes),
                  (lock, attributes))
SKYWEAVE_BIND_OLD(int, pthread_rwlock_destroy, "GLIBC_2.2.5", (pthread_rwlock_t * lock), (lock))
SKYWEAVE_BIND_OLD(int, pthread_rwlock_rdlock, "GLIBC_2.2.5", (pthread_rwlock_t * lock), (lock))
SKYWEAVE_BIND_OLD(int, pthread_rwlock_wrlock, "GLIBC_2.2.5", (pthread_rwlock_t * lock), (lock))
SKYWEAVE_BIND_OLD(int, pthread_rwlock_unlock, "GLIBC_2.2.5", (pthread_rwlock_t * lock), (lock))
SKYWEAVE_BIND_OLD(void*, dlopen, "GLIBC_2.2.5", (const char* file, int mode), (file, mode))
SKYWEAVE_BIND_OLD(void*, dlsym, "GLIBC_2.2.5", (void* handle, const char* name), (handle, name))
SKYWEAVE_BIND_OLD(int, dlclose, "GLIBC_2.2.5", (void* handle), (handle))
SKYWEAVE_BIND_OLD(char*, dlerror, "GLIBC_2.2.5", (), ())
SKYWEAVE_BIND_OLD(int, dladdr, "GLIBC_2.2.5", (const void* address, Dl_info* info), (address, info))

// libm's exp (2.29) and hypot (2.35) took new versions for their error reporting alone; the
// motion model's numbers are the same from the old ones.
SKYWEAVE_BIND_OLD(double, exp, "GLIBC_2.2.5", (double x), (x))
SKYWEAVE_BIND_OLD(double, hypot, "GLIBC_2.2.5", (double x, double y), (x, y))

// Before 2.33 the stat family were inline calls of these versioned entry points.
namespace {
constexpr int kStatVersion = 1;  // _STAT_VER on x86-64
}  // namespace
SKYWEAVE_OLD_VERSION(int, __xstat, "GLIBC_2.2.5",
                     (int version, const char* path, struct stat* buffer));
SKYWEAVE_OLD_VERSION(int, __lxstat, "GLIBC_2.2.5",
                     (int version, const char* path, struct stat* buffer));
SKYWEAVE_OLD_VERSION(int, __fxstat, "GLIBC_2.2.5",
                     (int version, int descriptor, struct stat* buffer));
SKYWEAVE_OLD_VERSION(int, __fxstat64, "GLIBC_2.2.5",
                     (int version, int descriptor, struct stat64* buffer));
extern "C" int __wrap_stat(const char* path, struct stat* buffer) {
  return skyweave_old___xstat(kStatVersion, path, buffer);
}
extern "C" int __wrap_lstat(const char* path, struct stat* buffer) {
  return skyweave_old___lxstat(kStatVersion, path, buffer);
}
extern "C" int __wrap_fstat(int descriptor, struct stat* buffer) {
  return skyweave_old___fxstat(kStatVersion, descriptor, buffer);
}
extern "C" int __wrap_fstat64(int descriptor, struct stat64* buffer) {
  return skyweave_old___fxstat64(kStatVersion, descriptor, buffer);
}

// libcrypto looks for getentropy (2.25) and, where it is missing, asks the kernel itself.
extern "C" int __wrap_getentropy(void*, std::size_t) {
  errno = ENOSYS;
  return -1;
}

// The C++ runtime's std::random_device, which its locale start-up links in, names arc4random
// (2.36). The plug-in constructs none, but the name must resolve: the kernel's random source
// serves it, as it serves arc4random.
extern "C" unsigned int __wrap_arc4random() {
  unsigned int value = 0;
  while (syscall(SYS_getrandom, &value, sizeof value, 0) < 0 && errno == EINTR) {
  }
  return value;
}

// Read by the C++ runtime (2.32) to skip atomic operations in a single-threaded process. The
// simulator runs many threads: zero keeps them.
extern "C" {
char __libc_single_threaded = 0;
}
