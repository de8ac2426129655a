"""The processes of a start, read from /proc: its tree, its CPU time, whether the local host
runs, and stopping them all; and the logs they write."""
import os
import signal
import subprocess

def descendants(pid):
    found, queue = [], [pid]
    while queue:
        parent = queue.pop()
        try:
            tasks = os.listdir(f"/proc/{parent}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{parent}/task/{task}/children") as f:
                    children = [int(c) for c in f.read().split()]
            except OSError:
                continue
            found += children
            queue += children
    return found


def is_node(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe")) == "node"
    except OSError:
        return False


def process_ids():
    return {int(entry) for entry in os.listdir("/proc") if entry.isdigit()}


def host_running(data_dir, older):
    """Whether a node process runs from `data_dir`: the host is started by the app's guardian,
    which is not the app's child, so it is found by its command line rather than its parent.
    Processes in `older` ran before the start and are skipped: reading every process's command
    line took about 1.5 ms of CPU per poll, more than half a core beside the start being timed."""
    marker = os.fsencode(data_dir)
    for entry in process_ids() - older:
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if marker in f.read() and is_node(int(entry)):
                    return True
        except OSError:
            continue
    return False


def cpu_ticks(pid, ended_children=False):
    """User and system CPU time of `pid` in clock ticks; with `ended_children`, also that of
    its children that have ended and been waited for."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return sum(int(v) for v in fields[11:15 if ended_children else 13])


def start_cpu_ms(older):
    """CPU time used so far by every process that did not run before the start: the program,
    its web and network processes, the local host and whatever they ran and waited for (the
    unpacking of a cold start)."""
    ticks = 0
    for pid in process_ids() - older:
        try:
            ticks += cpu_ticks(pid, ended_children=True)
        except OSError:
            continue
    return ticks * 1000 / os.sysconf("SC_CLK_TCK")


def log_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def log_since(path, after):
    """What the log holds past its first `after` bytes."""
    try:
        with open(path, "rb") as f:
            f.seek(after)
            return f.read()
    except OSError:
        return b""


def own_processes(process):
    """The program, its web processes and any fork of it that left it (the app's guardian
    runs the app's own executable without an exec), with everything they started."""
    executable = os.readlink(f"/proc/{process.pid}/exe")
    forks = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.readlink(f"/proc/{entry}/exe") == executable:
                forks.append(int(entry))
        except OSError:
            continue
    return set(forks + [child for fork in forks for child in descendants(fork)])


def running(pid):
    """Whether `pid` still runs: a zombie has ended and only waits for its parent."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
