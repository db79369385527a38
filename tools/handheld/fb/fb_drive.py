#!/usr/bin/env python3
"""Boots the handheld's game on a framebuffer in qemu-system-arm and plays it
through qemu's monitor, for tools/handheld/fb-test.sh:

1. boots the kernel with the initramfs; its init starts the game from the
   SD-card folder with SDL's fbcon driver and says so on the serial port;
   with --probes it has first run the kernel probes: the read of the
   kernel helper page must have killed its probe with SIGSEGV, and the
   probe whose calls are all old-convention (swi 0x900000+n) must have
   written its line and exited with 42;
2. captures the screen (monitor `screendump`) once level 0 is in play with
   the ball at rest, and has vortexroll_fb_match find the desktop's frame
   of that moment: a capture is taken again, up to a time limit, while none
   matches exactly (the game runs on the wall clock, so an early capture may
   show the console, the drop-in, or a frame half updated);
3. holds Right on qemu's keyboard (`sendkey`), captures again: the ball has
   rolled, so no frame of the ball at rest on its start matches any more;
4. presses Escape: the game ends, the init powers the machine off, and qemu
   exits by itself.

Prints one line per step and exits 0 when every check held, 1 otherwise.
The captures are kept in WORKDIR as start.ppm, moved.ppm and PNG copies
(start-N.png: every capture of step 2), with the desktop's matching frame
as start-desktop.ppm, and the serial log as serial.log.
"""
import argparse
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

PIXELS = 320 * 240


def log(message):
    print("fb-test: " + message, flush=True)


class Monitor:
    """qemu's human monitor on a Unix socket: one command at a time, each
    answered when the next prompt comes."""

    def __init__(self, path, timeout):
        deadline = time.time() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.2)
        self.sock.settimeout(60)
        self.read_prompt()

    def read_prompt(self):
        data = b""
        while not data.endswith(b"(qemu) "):
            chunk = self.sock.recv(4096)
            if not chunk:
                raise EOFError("the monitor closed")
            data += chunk
        return data.decode(errors="replace")

    def command(self, text):
        self.sock.sendall(text.encode() + b"\n")
        answer = self.read_prompt()
        # The monitor echoes the command; anything else it says is an error.
        lines = [l for l in answer.replace("\r", "").split("\n")[1:-1] if l.strip() and "(qemu)" not in l]
        if lines:
            raise RuntimeError("monitor: %s: %s" % (text, " ".join(lines)))


def wait_for_line(path, pattern, timeout, process):
    """Waits until the serial log has a line matching pattern; returns it, or
    None when the time is up or qemu ended."""
    deadline = time.time() + timeout
    regex = re.compile(pattern)
    while time.time() < deadline:
        try:
            with open(path, errors="replace") as f:
                for line in f:
                    if regex.search(line):
                        return line.strip()
        except FileNotFoundError:
            pass
        if process.poll() is not None:
            return None
        time.sleep(0.2)
    return None


def save_png(ppm_path, png_path):
    """A PNG copy of a 320x240 binary PPM, for people to look at."""
    data = open(ppm_path, "rb").read()
    rgb = data[len(data) - PIXELS * 3:]
    rows = b"".join(b"\0" + rgb[y * 960:(y + 1) * 960] for y in range(240))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(png_path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 320, 240, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def capture(monitor, path):
    """Captures the screen into path (a PPM of 320x240)."""
    if os.path.exists(path):
        os.remove(path)
    monitor.command("screendump " + path)
    deadline = time.time() + 30
    while not (os.path.exists(path) and os.path.getsize(path) >= PIXELS * 3):
        if time.time() > deadline:
            raise RuntimeError("screendump wrote no picture")
        time.sleep(0.1)
    save_png(path, path[:-4] + ".png")


def match(args, path, best=None):
    """Differing pixels of the best desktop frame, and the matcher's line."""
    command = [args.matcher, args.data, path, str(args.bits)] + ([best] if best else [])
    out = subprocess.run(command, capture_output=True, text=True, env=dict(os.environ, SDL_VIDEODRIVER="dummy"))
    m = re.search(r"(\d+) of \d+ pixels differ", out.stdout)
    if out.returncode != 0 or not m:
        raise RuntimeError("vortexroll_fb_match failed: " + out.stdout + out.stderr)
    return int(m.group(1)), out.stdout.strip()


def check_probes(serial):
    """The kernel probes' verdicts from the serial log: a list of failures."""
    text = open(serial, errors="replace").read()
    failures = []
    kuser = re.search(r"fb-init: probe kuser (exited with|killed by signal) (\d+)", text)
    if kuser and kuser.group(1) == "killed by signal" and kuser.group(2) == "11":
        log("the kernel has no helper page: reading 0xffff0ffc killed the probe with SIGSEGV")
    else:
        failures.append("the helper page's probe was not killed by SIGSEGV: %s"
                        % (kuser.group(0) if kuser else "no verdict"))
    oabi = re.search(r"fb-init: probe oabi (exited with|killed by signal) (\d+)", text)
    written = "probe-oabi: this line was written by swi 0x900004" in text
    if oabi and oabi.group(0).endswith("exited with 42") and written:
        log("the kernel runs old-convention calls: the probe wrote by swi 0x900004 and exited with 42 "
            "by swi 0x900001")
    else:
        failures.append("the old-convention probe did not write its line and exit with 42: %s%s"
                        % (oabi.group(0) if oabi else "no verdict", "" if written else ", no line"))
    return failures


def run(args):
    work = args.workdir
    serial = os.path.join(work, "serial.log")
    # A socket's path has room for about 100 bytes: a short folder of its own.
    sock_dir = tempfile.mkdtemp(prefix="fbmon.")
    sock = os.path.join(sock_dir, "monitor.sock")
    for name in os.listdir(work):
        if name in ("serial.log", "qemu.log") or re.match(r"(start|moved).*\.(ppm|png)$", name):
            os.remove(os.path.join(work, name))
    qemu = [args.qemu, "-M", "vexpress-a9", "-m", "128", "-kernel", args.kernel, "-dtb", args.dtb,
            "-initrd", args.initrd, "-append", "console=ttyAMA0 quiet panic=-1 " + args.init_words,
            "-display", "none", "-serial", "file:" + serial, "-monitor", "unix:%s,server=on,wait=off" % sock,
            "-audiodev", "none,id=snd", "-no-reboot"]
    t0 = time.time()
    qemu_log = open(os.path.join(work, "qemu.log"), "w")
    process = subprocess.Popen(qemu, stdout=qemu_log, stderr=subprocess.STDOUT)
    failures = []
    try:
        monitor = Monitor(sock, 30)
        if not wait_for_line(serial, r"fb-init: game started", args.boot_timeout, process):
            log("FAILED: the game was not started within %d s; serial log:" % args.boot_timeout)
            print(open(serial, errors="replace").read())
            return 1
        t_game = time.time()
        log("booted to the game in %.1f s" % (t_game - t0))
        if args.probes:
            failures += check_probes(serial)

        # 2. The start of level 0, in play and at rest.
        time.sleep(args.settle)
        start = os.path.join(work, "start.ppm")
        differ = None
        attempt = 0
        while differ != 0 and time.time() - t_game < args.play_timeout:
            attempt += 1
            capture(monitor, start)
            save_png(start, os.path.join(work, "start-%d.png" % attempt))
            differ, line = match(args, start, os.path.join(work, "start-desktop.ppm"))
            log("capture %d, %.1f s after the game started: %s" % (attempt, time.time() - t_game, line))
            if differ != 0:
                time.sleep(1)
        if differ != 0:
            failures.append("no capture within %d s of the game's start showed a desktop frame exactly"
                            % args.play_timeout)
        else:
            log("the framebuffer shows the desktop's frame exactly (after the cut to 16 bits), but for "
                "the ball's dots")

        # 3. Right rolls the ball off its start.
        monitor.command("sendkey right %d" % args.hold_ms)
        time.sleep(args.hold_ms / 1000.0 + 1.0)
        moved = os.path.join(work, "moved.ppm")
        capture(monitor, moved)
        moved_differ, line = match(args, moved)
        log("after Right held %d ms: %s" % (args.hold_ms, line))
        if moved_differ < args.moved_pixels:
            failures.append("Right did not move the ball (the best frame at rest differs in %d pixels, fewer "
                            "than %d)" % (moved_differ, args.moved_pixels))
        else:
            log("Right moved the ball: no frame of the ball at rest on its start is within %d pixels"
                % args.moved_pixels)

        # 4. Escape ends the game, and the system powers off.
        t_escape = time.time()
        monitor.command("sendkey esc")
        try:
            process.wait(args.exit_timeout)
        except subprocess.TimeoutExpired:
            failures.append("qemu was still running %d s after Escape" % args.exit_timeout)
        exited = wait_for_line(serial, r"fb-init: game (exited|killed)", 1, process)
        powered = wait_for_line(serial, r"reboot: Power down", 1, process)
        log("after Escape: %s; %s; qemu %s in %.1f s" % (
            exited or "the game did not end", "powered off" if powered else "no power-off",
            "exited" if process.poll() is not None else "still running", time.time() - t_escape))
        if not exited or not exited.endswith("exited with 0"):
            failures.append("the game did not end with status 0 on Escape")
        if not powered:
            failures.append("the system did not power off")
    except (OSError, EOFError, RuntimeError) as error:
        failures.append("%s (qemu %s)" % (error, "running" if process.poll() is None else "ended"))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        qemu_log.close()
        if os.path.exists(sock):
            os.remove(sock)
        os.rmdir(sock_dir)
    log("whole run in qemu: %.1f s" % (time.time() - t0))
    for failure in failures:
        log("FAILED: " + failure)
    if failures:
        print("serial log (%s):" % serial)
        print(open(serial, errors="replace").read()[-3000:])
    return 1 if failures else 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--qemu", default="qemu-system-arm")
    p.add_argument("--kernel", required=True)
    p.add_argument("--dtb", required=True)
    p.add_argument("--initrd", required=True)
    p.add_argument("--matcher", required=True, help="vortexroll_fb_match of a desktop build")
    p.add_argument("--data", required=True, help="the desktop's data folder")
    p.add_argument("--workdir", required=True)
    p.add_argument("--init-words", default="", help="words for the init on the kernel's command line")
    p.add_argument("--probes", action="store_true", help="check the kernel probes' verdicts")
    p.add_argument("--bits", type=int, default=16, help="the framebuffer's bits a pixel")
    p.add_argument("--boot-timeout", type=int, default=300)
    p.add_argument("--settle", type=float, default=4.0, help="seconds from the game's start to the first capture")
    p.add_argument("--play-timeout", type=int, default=240,
                   help="seconds from the game's start within which a capture must match")
    p.add_argument("--hold-ms", type=int, default=600)
    p.add_argument("--moved-pixels", type=int, default=1000)
    p.add_argument("--exit-timeout", type=int, default=60)
    args = p.parse_args()
    sys.exit(run(args))


if __name__ == "__main__":
    main()
