// Preloaded into bench_install_update for its reference runs only: every flush succeeds at
// once without reaching the disk, so the same installation can be timed without them.
#include <unistd.h>

extern "C" {
int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
int syncfs(int) { return 0; }
void sync() {}
}
