"""One start of a program, watched from its spawn until every wanted moment is seen."""
import os
import subprocess
import tempfile
import time

from .processes import log_since, log_size, own_processes, process_ids, running, stop, host_running, start_cpu_ms
from .screen import dark_count, shows_gradient_end

CENTRE_BAND = 80
# The block at the window's bottom-right corner searched for the gradient's end colour; wide
# enough to reach past a client-side frame into the page.
CORNER = 24
LIMIT_S = 60

class Start:
    """One start of a program, watched until every wanted moment is seen."""

    def __init__(self, screen, command, env, log=None, row=None):
        self.screen, self.log, self.row = screen, log, row
        self.moments = {}
        self.log_start = log_size(log) if log else 0
        self.older = process_ids()
        self.started = time.perf_counter()
        # What the program says goes to a file, shown only when its start fails.
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=self.errors)
        self.window = None

    def end(self):
        """Stops the program and waits until every process of its start has gone: web
        processes outlive their window for a while, and the starts that came right after one
        ran 10-20 % slower than the others, whichever program they timed."""
        try:
            tree = own_processes(self.process)
        except OSError:
            tree = set()
        stop(self.process)
        deadline = time.perf_counter() + 10
        while any(running(pid) for pid in tree) and time.perf_counter() < deadline:
            time.sleep(0.005)

    def elapsed_ms(self):
        return (time.perf_counter() - self.started) * 1000

    def watch(self, want):
        deadline = time.perf_counter() + LIMIT_S
        while not all(w in self.moments for w in want):
            if time.perf_counter() > deadline or self.process.poll() is not None:
                self.errors.seek(0)
                said = self.errors.read().decode(errors="replace")[-2000:]
                ended = self.process.poll()
                raise RuntimeError(f"{self.process.args[0]}: saw only {sorted(self.moments)} of {want}; "
                                   f"{'it ended with ' + str(ended) if ended is not None else 'it still runs'}; "
                                   f"it said:\n{said}")
            now = self.elapsed_ms()
            # Every moment is looked for in every start, whatever it is timed for: the watcher
            # shares the two cores with the start, and a start watched for more is slowed more.
            # Watched for its launch screen alone, ours lost 3-5 % in warm starts to the ideal
            # wrapper, which has none.
            if self.log and "exec" not in self.moments and host_running(os.path.dirname(self.log), self.older):
                self.moments["exec"] = now
            if self.log and "request" not in self.moments:
                said = log_since(self.log, self.log_start)
                # The host logs each request as it takes it: the first health check it answers
                # is the one that passed, so the hand-off starts there.
                if "healthy" not in self.moments and b"GET /api/health" in said:
                    self.moments["healthy"] = now
                if b"GET /desktop/onboarding" in said:
                    self.moments["request"] = now
            if self.window is None:
                self.window = self.screen.window_of(self.process.pid)
            if self.window is not None:
                x, y, w, h = self.window
                corner = self.screen.pixels(x + w - CORNER - 4, y + h - CORNER - 4, CORNER, CORNER)
                if "launch" not in self.moments and shows_gradient_end(corner):
                    self.moments["launch"] = now
                # The page cannot paint before the host served it; and a row far darker than
                # the heading's is a window not painted at all.
                if self.row and "interface" not in self.moments and "request" in self.moments:
                    row, needed, most = self.row
                    if needed <= dark_count(self.screen.pixels(x, y + row, w, 1)) <= most:
                        self.moments["interface"] = now
                        # Not a moment but the work the start took to get here, which tells a
                        # start that does more work from one that does it in a worse order.
                        self.moments["cpu"] = start_cpu_ms(self.older)
            time.sleep(0.001)
        return {moment: self.moments[moment] for moment in want}

    def settled_rows(self):
        """Dark pixels per row of the window, for finding the heading's row."""
        x, y, w, h = self.window
        pixels = self.screen.pixels(x, y, w, h)
        return [dark_count(pixels[r * w * 4:(r + 1) * w * 4]) for r in range(h)]


def heading_row(start):
    """The onboarding page's darkest row away from where the launch screen's card sits."""
    time.sleep(2)
    counts = start.settled_rows()
    h = len(counts)
    candidates = [(c, r) for r, c in enumerate(counts) if abs(r - h // 2) > CENTRE_BAND]
    count, row = max(candidates)
    if count < 20:
        raise RuntimeError("the onboarding page shows no heading to watch")
    return row, max(1, int(count * 0.6)), int(count * 1.5)
