#pragma once
// What starting and owning processes needs from the system beyond what every POSIX system
// offers alike. Each platform gives these in a file of its own (process_control_linux.cpp);
// all of them may be called between fork and exec, and in the guardian: none allocates.
#include <signal.h>
#include <sys/types.h>

#include <cstddef>

namespace orvane::os {

/// Replaces this process with the program `argv[0]`, looked up on the search path that
/// `envp` gives when it names no folder. Returns only on failure, with errno set.
void exec_searching_path(char* const argv[], char* const envp[]);

/// The system call `signal_on_parent_end` makes, as its failures name it.
extern const char* const kParentEndSignalCall;

/// Has `signal_number` sent to this process when the thread that forked it ends. False with
/// errno set when the system refuses.
bool signal_on_parent_end(int signal_number);

/// Makes this process the one to adopt every descendant whose parent ends.
void adopt_orphans();

/// The name this process shows in process lists.
void set_process_name(const char* name);

/// Closes every descriptor from `lowest` up.
void close_descriptors_from(int lowest);

/// Fills `into` with this process's children, adopted ones included, and gives how many
/// (at most `capacity`). A child being created or reaped just then may be missed.
size_t list_children(pid_t* into, size_t capacity);

/// A descriptor that becomes readable when one of `signals`, which must be blocked, is
/// pending; -1 with errno set when the system cannot give one.
int open_signal_events(const sigset_t& signals);

/// Takes every pending event of `open_signal_events`, without blocking.
void drain_signal_events(int events_fd);

/// The signal's short name without "SIG" ("KILL"), or null when it has none.
const char* signal_abbreviation(int signal_number);

}  // namespace orvane::os
