"""A private Xvfb for the benchmarks and tools that run the clock on one of
their own: it tells its display through -displayfd, so that several can run
at once, and one that ignores its SIGTERM is killed."""

import os
import select
import subprocess
import time


class Xvfb:
    """Raises `error` when the server does not start within `timeout` s;
    `preexec_fn` runs in the server's process before it starts."""

    def __init__(self, error=RuntimeError, preexec_fn=None, timeout=10):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=preexec_fn)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        try:
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(read_end, 64) if ready else b""
                if not chunk:
                    self.close()
                    raise error("Xvfb did not start")
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

    def close(self):
        Stop(self.proc)


def Stop(proc, timeout=10):
    """Ends a process started here: SIGTERM, then SIGKILL after `timeout` s."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
