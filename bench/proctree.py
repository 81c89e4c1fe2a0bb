"""The scheduler's counts of process trees, read from /proc at one moment, for the
cost benches (bench/system-cost, bench/window-cost)."""
import os


class Snapshot:
    """Which process is whose child, as /proc says now."""

    def __init__(self):
        self.children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, IndexError, ValueError):
                    continue
                self.children.setdefault(ppid, []).append(int(entry))

    def tree(self, pid):
        """The process and all its descendants, the process first."""
        out = [pid]
        for child in self.children.get(pid, []):
            out += self.tree(child)
        return out


def tasks(pid):
    """(thread id, CPU ns, wake-ups) for each live thread of a process."""
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                ns, _, n = f.read().split()
            yield int(task), int(ns), int(n)
    except (OSError, ValueError):
        return


def reaped_ns(pid):
    """The CPU of the children a process has reaped (from its stat, in clock ticks)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[13]) + int(fields[14])) * 1_000_000_000 // os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return 0
