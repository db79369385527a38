#!/usr/bin/env python3
"""Counts the ARM instructions a program executed under qemu-arm, from the
log that `qemu-arm -d in_asm,exec,nochain,strace -D LOG` writes, and says
where they went. bench/arm-count.sh runs it; bench/README.md explains it.

How the log is read:
- "IN:" blocks list the instructions of each translation block as qemu
  translates it; the "Trace" line that follows is that block's first run and
  names the host address of its translated code, which stays its key for
  every later run (a block translated again gets a new "IN:" block).
- With chaining off, every run of a block writes one "Trace" line, so the
  block's instructions times its runs is what was executed.
- The system-call lines (strace) give where each shared library was mapped:
  the executable mapping of a file opened with openat. The dynamic loader is
  mapped by qemu itself; its place follows from the first block run, which is
  its entry point.

Where the instructions went: code of the (non-PIE) program is named by its
own symbol table; code of a shared library is put down to the library, the
exported function the program called into it, and the program's function
that made the call, so that "libm.so.6 sqrt <- fill_disc" is one line.

Window mode (--window FUNC) counts only from a run of FUNC until execution is
back in the program function that called it, and does so for every call:
one total and one breakdown per call, in order.

--until FUNC counts from the start until the first call of FUNC is back in
its caller, and stops there: the end of start-up of a static program, into
which nothing can be preloaded to end the process at its first frame.
"""
import argparse
import bisect
import collections
import json
import os
import re
import subprocess

FUNC_TYPES = set("tTwWi")


class Symbols:
    """Sorted function symbols of one ELF file, looked up by address."""

    def __init__(self, nm, path, dynamic, base=0):
        args = [nm, "-n", "--defined-only", "-C"]
        if dynamic:
            args.append("-D")
        out = subprocess.run(args + [path], capture_output=True, text=True).stdout
        pat = re.compile(r"^([0-9a-fA-F]+) ([A-Za-z]) (.*)$")
        self.addrs, self.names = [], []
        for line in out.splitlines():
            m = pat.match(line)
            if not m or m.group(2) not in FUNC_TYPES or m.group(3).startswith("$"):
                continue
            name = m.group(3).split("@")[0]
            paren = name.find("(")
            if paren > 0:
                name = name[:paren]
            addr = int(m.group(1), 16) + base
            if self.addrs and self.addrs[-1] == addr:
                # Aliases of one function: the plainest name tells it best.
                if (len(name) - len(name.lstrip("_")), len(name)) < \
                        (len(self.names[-1]) - len(self.names[-1].lstrip("_")), len(self.names[-1])):
                    self.names[-1] = name
                continue
            self.addrs.append(addr)
            self.names.append(name)

    def is_start(self, addr):
        i = bisect.bisect_left(self.addrs, addr)
        return i < len(self.addrs) and self.addrs[i] == addr

    def lookup(self, addr):
        i = bisect.bisect_right(self.addrs, addr) - 1
        return self.names[i] if i >= 0 else "?"


def elf_entry(readelf, path):
    out = subprocess.run([readelf, "-h", path], capture_output=True, text=True).stdout
    m = re.search(r"Entry point address:\s+0x([0-9a-fA-F]+)", out)
    return int(m.group(1), 16)


def elf_load_span(readelf, path):
    """Lowest address and size in memory of the LOAD segments of an ELF file."""
    out = subprocess.run([readelf, "-lW", path], capture_output=True, text=True).stdout
    lo, hi = None, 0
    for line in out.splitlines():
        f = line.split()
        if f and f[0] == "LOAD":
            vaddr, memsz = int(f[2], 16), int(f[5], 16)
            lo = vaddr if lo is None else min(lo, vaddr)
            hi = max(hi, vaddr + memsz)
    return lo or 0, hi - (lo or 0)


def section_span(readelf, path, name):
    out = subprocess.run([readelf, "-SW", path], capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.search(r"\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m and m.group(1) == name:
            a = int(m.group(2), 16)
            return a, a + int(m.group(3), 16)
    return 0, 0


def host_path(sysroot, path):
    """The file qemu -L SYSROOT opened for a guest path."""
    if os.path.isabs(path) and os.path.exists(sysroot + path):
        return sysroot + path
    return path


class Regions:
    """Where each guest address belongs: the program or a shared library."""

    def __init__(self, args):
        self.args = args
        self.main_lo, main_size = elf_load_span(args.readelf, args.program)
        self.main_hi = self.main_lo + main_size
        self.plt = section_span(args.readelf, args.program, ".plt")
        self.main_syms = Symbols(args.nm, args.program, False)
        self.libs = []  # (lo, hi, name, Symbols or None), sorted by lo
        self.lib_los = []
        self.fd_path = {}

    def add_lib(self, lo, size, path):
        real = host_path(self.args.sysroot, path)
        try:
            syms = Symbols(self.args.nm, real, True, lo)
        except OSError:
            syms = None
        i = bisect.bisect_right(self.lib_los, lo)
        self.lib_los.insert(i, lo)
        self.libs.insert(i, (lo, lo + size, os.path.basename(path), syms))

    def add_loader(self, first_pc):
        path = None
        out = subprocess.run([self.args.readelf, "-lW", self.args.program], capture_output=True, text=True).stdout
        m = re.search(r"interpreter: ([^\]]+)\]", out)
        if m:
            path = m.group(1).strip()
        if not path:
            return
        real = host_path(self.args.sysroot, path)
        base = first_pc - elf_entry(self.args.readelf, real)
        _, size = elf_load_span(self.args.readelf, real)
        self.add_lib(base, size, path)

    def strace(self, line):
        """Notes the libraries a system-call line maps."""
        m = re.search(r'openat\([^,]*,"([^"]+)",.*\) = (\d+)$', line)
        if m:
            self.fd_path[int(m.group(2))] = m.group(1)
            return
        m = re.search(r"mmap2\([^,]*,(\d+),([^,]*),[^,]*,(\d+),[^)]*\) = (0x[0-9a-f]+)$", line)
        if m and "PROT_EXEC" in m.group(2):
            path = self.fd_path.get(int(m.group(3)))
            if path:
                self.add_lib(int(m.group(4), 16), int(m.group(1)), path)

    def exact(self, pc):
        """True when pc is the first instruction of a library's exported function."""
        i = bisect.bisect_right(self.lib_los, pc) - 1
        return i >= 0 and self.libs[i][3] is not None and self.libs[i][3].is_start(pc)

    def where(self, pc):
        """(library name or None, symbol) of an address."""
        if self.main_lo <= pc < self.main_hi:
            if self.plt[0] <= pc < self.plt[1]:
                return "[plt]", ""
            return None, self.main_syms.lookup(pc)
        i = bisect.bisect_right(self.lib_los, pc) - 1
        if i >= 0:
            lo, hi, name, syms = self.libs[i]
            if pc < hi:
                return name, syms.lookup(pc) if syms else "?"
        return "[unknown]", hex(pc)


def count(args, stream):
    regions = Regions(args)
    blocks = {}  # host address of translated code -> (instructions, library, symbol, exact)
    pending = None  # instructions of the block just translated
    in_block = False
    windows = []  # (total, breakdown) of each counted stretch
    totals = collections.Counter()
    total = 0
    counting = args.window is None
    outer = None  # the function that called the window's function
    caller = "(start)"  # program function that last ran
    entry = None  # (library, function, caller) of the call into a library
    fresh = False  # the last block was a PLT stub
    resume = {}  # library -> the call into it that the program made last
    last_main = None

    for line in stream:
        if line.startswith("Trace "):
            in_block = False
            ptr = line[9 : line.index(" ", 9)]
            if pending is not None:
                lb = line.index("[")
                pc = int(line[lb + 10 : lb + 18], 16)
                if not blocks:
                    regions.add_loader(pc)
                lib, sym = regions.where(pc)
                blocks[ptr] = (pending, lib, sym, lib is not None and regions.exact(pc))
                pending = None
            n, lib, sym, exact = blocks[ptr]
            if lib is None:
                if args.until and outer is None and sym == args.until:
                    outer = last_main
                elif args.until and outer is not None and sym == outer:
                    break
                if not counting and sym == args.window:
                    counting = True
                    outer = last_main
                elif counting and sym == outer and args.window is not None:
                    windows.append((total, totals))
                    totals = collections.Counter()
                    total = 0
                    counting = False
                last_main = caller = key = sym
                entry = None
                fresh = False
            elif lib == "[plt]":
                entry = None
                fresh = True
                key = ("[plt]", "", caller)
            else:
                if entry is None:
                    # From the program into a library: a call when it lands
                    # on an exported function or comes through the PLT, else
                    # the library resuming after a call back into the program.
                    if fresh or exact:
                        entry = (lib, sym if exact else "(inside %s)" % sym, caller)
                        resume[lib] = entry
                    else:
                        entry = resume.get(lib, (lib, "(inside %s)" % sym, caller))
                    fresh = False
                elif exact and lib != entry[0] and entry[0].startswith("ld-"):
                    # The loader's lazy binding jumps on to the function it bound.
                    entry = (lib, sym, caller)
                    resume[lib] = entry
                key = entry
            if counting:
                totals[key] += n
                total += n
        elif line.startswith("IN:"):
            in_block = True
            pending = 0
        elif in_block and line.startswith("0x"):
            pending += 1
        elif line[:1].isdigit():
            regions.strace(line.rstrip("\n"))
        else:
            in_block = False
    if args.window is None:
        windows.append((total, totals))
    named_windows = []
    for total, totals in windows:
        named = collections.Counter()
        for key, n in totals.items():
            named[key if isinstance(key, str) else "%s %s <- %s" % key] += n
        named_windows.append((total, named))
    return named_windows


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("log", help="qemu log (a file or a FIFO)")
    p.add_argument("--program", required=True, help="the ARM program that ran (non-PIE, with symbols)")
    p.add_argument("--sysroot", required=True, help="the folder given to qemu -L")
    p.add_argument("--nm", default="arm-linux-gnueabi-nm")
    p.add_argument("--readelf", default="arm-linux-gnueabi-readelf")
    p.add_argument("--window", help="count only the run of this program function")
    p.add_argument("--until", help="stop counting when the first call of this program function is back in "
                   "its caller, and stop reading (qemu then ends on the closed pipe)")
    p.add_argument("--json", help="write the total and the breakdown to this file")
    args = p.parse_args()
    with open(args.log, "r", errors="replace") as stream:
        windows = count(args, stream)
    if args.json:
        with open(args.json, "w") as f:
            json.dump([{"total": t, "where": dict(w)} for t, w in windows], f)
    for t, _ in windows:
        print(t)


if __name__ == "__main__":
    main()
