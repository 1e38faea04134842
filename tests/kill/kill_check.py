#!/usr/bin/python3
r"""Kills dokimport in a real terminal (tmux at 80x25) in the middle of an import, then runs the
import again to its end, and checks that the result is the result of one uninterrupted run.

After every kill the DOK table must read through python3-dbfread and perl XBase; after the re-run
its records (content, CALLSIGNS and memos, via doktool dump) must equal those of the
uninterrupted run, with no record lost and no DOK twice, and `doktool check dok` must say ok.

Two modes:
  --quick            a small workload made here (a few thousand input lines) and fixed kill
                     points: SIGHUP and SIGKILL in the merge, SIGTERM right after the choice,
                     SIGKILL at the end prompt, the window closed with the hang-up ignored (as
                     under nohup) in the merge and at the end prompt. Used by the test suite.
  --kills N          N kills at random moments with SIGKILL, SIGHUP or SIGTERM of a workload made
                     by the performance kit's gen_workload (--records, --lines, --gen-workload).

  tests/kill/kill_check.py --kills 100 --records 50000 --lines 10000 \
      --dokimport build/dokimport --doktool build/doktool

Exit status 0 when every trial converged, 1 otherwise. Run with the system python (dbfread).
"""
import argparse
import collections
import csv
import io
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
READ_DOK = os.path.join(SOURCE, "tests", "whole_run", "read_dok.py")
XBASE_READ = os.path.join(SOURCE, "tests", "oracle", "xbase_read.pl")
INPUT = "0input.csv"
PROMPT = "End ==> any key"
TIMEOUT = 120.0


class Failure(Exception):
    pass


# --- a small workload --------------------------------------------------------------------------

FIELDS = [("LKZ", "C", 1), ("DOK", "C", 8), ("ORTVERBAND", "C", 40), ("DOK_VON", "D", 8),
          ("DOK_BIS", "D", 8), ("CALLSIGNS", "C", 60), ("SO_DOK", "L", 1), ("DOK_DXCC", "C", 4),
          ("DOK_MEMO", "M", 10)]


def write_dok_table(directory, rows):
    """dok.dbf and dok.dbt (version 0x83) with rows of (lkz, dok, ort, calls, memo)."""
    header_length = 32 + 32 * len(FIELDS) + 2
    record_length = 1 + sum(w for _, _, w in FIELDS)
    dbf = bytearray(struct.pack("<BBBBIHH20x", 0x83, 124, 1, 1, len(rows), header_length,
                                record_length))
    for name, kind, width in FIELDS:
        dbf += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, 0)
    dbf += b"\r\x00"
    dbt = bytearray(512)
    for lkz, dok, ort, calls, memo in rows:
        block = len(dbt) // 512
        body = memo.encode("cp858") + b"\x1a\x1a"
        dbt += body + b"\x00" * (-len(body) % 512)
        rec = b" " + lkz.encode().ljust(1) + dok.encode().ljust(8) + ort.encode().ljust(40)
        rec += b"20200101" + b"20201231" + calls.encode().ljust(60) + b"F" + b"DL  "
        rec += str(block).encode().rjust(10)
        assert len(rec) == record_length
        dbf += rec
    dbf += b"\x1a"
    struct.pack_into("<I", dbt, 0, len(dbt) // 512)
    with open(os.path.join(directory, "dok.dbf"), "wb") as f:
        f.write(dbf)
    with open(os.path.join(directory, "dok.dbt"), "wb") as f:
        f.write(dbt)


def make_small_workload(directory, doktool, records, lines, seed):
    """A DOK table of `records` DOKs with its index, and `lines` announcements: about a quarter
    known DOKs with a new call sign, a quarter with a call sign already there, the rest new DOKs
    (some of them twice)."""
    rnd = random.Random(seed)
    os.makedirs(directory)
    rows = []
    for i in range(records):
        dok = "K%05d" % i
        call = "DL%dK%03d" % (i % 10, i % 1000)
        rows.append(("D", dok, "Ortsverband %d" % i, "%s:%s" % (dok, call), "OV %d\r%s" % (i, call)))
    write_dok_table(directory, rows)
    out = []
    new = []
    for n in range(lines):
        kind = rnd.random()
        if kind < 0.25:
            i = rnd.randrange(records)
            out.append("K%05d;Jubil\xe4um;DA%dNEW%d;01.03.2025;31.12.2025;X%02d" % (i, n % 10, n, n % 100))
        elif kind < 0.5:
            i = rnd.randrange(records)
            out.append("K%05d;Bekannt;DL%dK%03d;01.03.25;31.12.25;K%05d" % (i, i % 10, i % 1000, i))
        elif kind < 0.6 and new:
            dok = rnd.choice(new)
            out.append("%s;Wieder;DB%dREP%d;01.05.2025;31.05.2025;R%02d" % (dok, n % 10, n, n % 100))
        else:
            dok = "S%05d" % n
            new.append(dok)
            out.append("%s;Sonder \xfc %d;DR%dS%d;01.04.2025;30.04.2025;S%02d" % (dok, n, n % 10, n, n % 100))
    with open(os.path.join(directory, INPUT), "wb") as f:
        f.write(("\r\n".join(out) + "\r\n").encode("cp1252"))
    run([doktool, "reindex", "dok"], cwd=directory)


def make_kit_workload(gen, directory, records, lines, seed):
    run(["/usr/bin/python3", gen, directory, "--records", str(records), "--lines", str(lines),
         "--seed", str(seed), "--with-index"])
    # Only what a run starts from: the kit's expectations stay outside the copies.
    shutil.rmtree(os.path.join(directory, "expected"), ignore_errors=True)


# --- processes -----------------------------------------------------------------------------------

def run(argv, cwd=None, check=True):
    p = subprocess.run(argv, cwd=cwd, capture_output=True)
    if check and p.returncode != 0:
        raise Failure("%s: exit %d\n%s" % (" ".join(argv), p.returncode,
                                           p.stderr.decode(errors="replace")))
    return p


def wait_until(pred, what, timeout=TIMEOUT, step=0.005):
    end = time.monotonic() + timeout
    while True:
        value = pred()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


def process_gone(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


class Session:
    """dokimport in its own tmux server, started by a shell that writes its exit status to a
    file (tmux's own report of a dead pane's status proved unreliable for killed processes)."""
    counter = 0

    def __init__(self, work, directory, dokimport, ignore_hangup=False):
        Session.counter += 1
        self.socket = "dokkill-%d-%d" % (os.getpid(), Session.counter)
        self.stderr_path = os.path.join(work, "stderr-%d" % Session.counter)
        self.exit_path = os.path.join(work, "exit-%d" % Session.counter)
        conf = os.path.join(work, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g remain-on-exit on\n"
                    "set -g default-terminal tmux-256color\nset -s escape-time 0\n")
        trap = "trap '' HUP; " if ignore_hangup else ""
        command = "%senv LANG=C.UTF-8 %s 2>%s; echo $? >%s" % (
            trap, quote(dokimport), quote(self.stderr_path), quote(self.exit_path))
        run(self.tmux_args("-f", conf, "new-session", "-d", "-s", "main", "-x", "80", "-y", "25",
                           "-c", directory, "sh -c " + quote(command)))
        shell = int(self.display("#{pane_pid}"))
        self.pid = wait_until(lambda: child_of(shell), "dokimport to start")

    def tmux_args(self, *args):
        return ["tmux", "-L", self.socket] + list(args)

    def display(self, fmt):
        p = run(self.tmux_args("display-message", "-p", "-t", "main", fmt), check=False)
        return p.stdout.decode().strip()

    def screen(self):
        return run(self.tmux_args("capture-pane", "-p", "-t", "main"), check=False).stdout.decode()

    def keys(self, *keys):
        run(self.tmux_args("send-keys", "-t", "main", *keys))

    def wait_text(self, text):
        wait_until(lambda: text in self.screen(), repr(text), step=0.02)

    def exit_status(self):
        """The exit status as the shell saw it (128 + N when signal N killed the program)."""
        def written():
            try:
                with open(self.exit_path) as f:
                    text = f.read()
                return text if text.endswith("\n") else None
            except OSError:
                return None
        return int(wait_until(written, "the end of dokimport"))

    def stderr(self):
        try:
            with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def close_window(self):
        run(self.tmux_args("kill-server"), check=False)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close_window()


def child_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = f.read().split()
        return int(children[0]) if children else None
    except OSError:
        return None


def quote(word):
    return "'" + word.replace("'", "'\\''") + "'"


# --- checks --------------------------------------------------------------------------------------

def readers_ok(directory):
    """Both independent readers read the table; returns the problems."""
    problems = []
    table = os.path.join(directory, "dok.dbf")
    for argv in (["/usr/bin/python3", READ_DOK, table], ["perl", XBASE_READ, table]):
        p = run(argv, check=False)
        if p.returncode != 0:
            problems.append("%s cannot read the table: %s" % (
                os.path.basename(argv[1]), p.stderr.decode(errors="replace").strip()[-300:]))
    return problems


def dump(doktool, directory):
    return run([doktool, "dump", "dok"], cwd=directory).stdout.decode("utf-8")


def live_records(dump_text):
    """The live records of a dump, without the record number, as tuples."""
    rows = list(csv.reader(io.StringIO(dump_text)))
    header, body = rows[0], rows[1:]
    deleted = header.index("DELETED")
    return [tuple(r[1:]) for r in body if r[deleted] != "T"]


def duplicate_doks(records):
    keys = collections.Counter((r[1], r[2]) for r in records)  # LKZ, DOK
    return sum(n - 1 for n in keys.values() if n > 1)


def compare(reference, result):
    """(lost, extra, duplicate DOKs beyond the reference) of a result against the reference."""
    ref, got = live_records(reference), live_records(result)
    lost = sum((collections.Counter(ref) - collections.Counter(got)).values())
    extra = sum((collections.Counter(got) - collections.Counter(ref)).values())
    return lost, extra, duplicate_doks(got) - duplicate_doks(ref)


# --- runs ----------------------------------------------------------------------------------------

def full_run(work, directory, dokimport):
    with Session(work, directory, dokimport) as s:
        s.wait_text(INPUT)
        s.keys("Enter")
        s.wait_text(PROMPT)
        s.keys("x")
        status = s.exit_status()
        if status != 0:
            raise Failure("run in %s ended with exit status %d: %s" % (directory, status,
                                                                     s.stderr()))


def log_size(directory):
    try:
        return os.path.getsize(os.path.join(directory, "vestrin.log"))
    except OSError:
        return 0


def trial(args, work, base, reference, ref_log, name, sig, point, ignore_hangup=False):
    """One killed run and its re-run; returns a result dict. point: ("log", fraction),
    ("delay", seconds after the choice), ("prompt",)."""
    directory = os.path.join(work, name)
    shutil.rmtree(directory, ignore_errors=True)
    shutil.copytree(base, directory)
    result = {"name": name, "problems": []}
    with Session(work, directory, args.dokimport, ignore_hangup) as s:
        s.wait_text(INPUT)
        s.keys("Enter")
        if point[0] == "log":
            wait_until(lambda: log_size(directory) >= point[1] * ref_log or
                       PROMPT in s.screen(), "the merge to get going", step=0.002)
        elif point[0] == "delay":
            time.sleep(point[1])  # a random moment, not a condition
        else:
            s.wait_text(PROMPT)
        result["at_log"] = log_size(directory)
        if sig == "close":
            s.close_window()  # the window goes away: a hang-up, or end of input under nohup
            wait_until(lambda: process_gone(s.pid), "dokimport to end without its terminal",
                       timeout=TIMEOUT)
        else:
            try:
                os.kill(s.pid, sig)
            except ProcessLookupError:
                pass
            status = s.exit_status()
            # A signal we handle gives 128 + N and a message; killed outright, the shell sees
            # 128 + N without one. A run that had ended by itself gives 0.
            if sig != signal.SIGKILL and status != 0:
                if status != 128 + sig:
                    result["problems"].append("exit status %d after %s" % (status, sig.name))
                elif "interrupted" not in s.stderr():
                    result["problems"].append("killed outright by %s" % sig.name)
    result["problems"] += readers_ok(directory)
    if point[0] == "prompt" or sig == "close" and ignore_hangup:
        # Everything was on disk before the prompt (or the run went on to it without a terminal).
        lost, extra, dups = compare(reference, dump(args.doktool, directory))
        if lost or extra or dups:
            result["problems"].append("after the kill, before a re-run: %d lost, %d extra, %d "
                                      "duplicate DOKs" % (lost, extra, dups))
    full_run(work, directory, args.dokimport)
    after = dump(args.doktool, directory)
    lost, extra, dups = compare(reference, after)
    result.update(lost=lost, extra=extra, dups=dups, converged=after == reference)
    if not result["converged"]:
        result["problems"].append("re-run differs: %d lost, %d extra, %d duplicate DOKs" % (
            lost, extra, dups))
    check = run([args.doktool, "check", "dok"], cwd=directory, check=False)
    if check.returncode != 0:
        result["problems"].append("doktool check: " + check.stdout.decode()[:300])
    if not result["problems"] and not args.keep:
        shutil.rmtree(directory, ignore_errors=True)
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--dokimport", required=True)
    ap.add_argument("--doktool", required=True)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--kills", type=int, default=10)
    ap.add_argument("--records", type=int, default=50000)
    ap.add_argument("--lines", type=int, default=10000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--gen-workload", default="/work/shared/perfkit/gen_workload",
                    help="the performance kit's workload generator")
    ap.add_argument("--work", help="scratch folder (default: a fresh temporary one)")
    ap.add_argument("--keep", action="store_true", help="keep the folders of failed trials")
    args = ap.parse_args()
    args.dokimport = os.path.abspath(args.dokimport)
    args.doktool = os.path.abspath(args.doktool)

    work = args.work or tempfile.mkdtemp(prefix="dokkill-")
    os.makedirs(work, exist_ok=True)
    base = os.path.join(work, "base")
    shutil.rmtree(base, ignore_errors=True)
    if args.quick:
        make_small_workload(base, args.doktool, 1500, 3000, args.seed)
    else:
        make_kit_workload(args.gen_workload, base, args.records, args.lines, args.seed)

    ref_dir = os.path.join(work, "reference")
    shutil.rmtree(ref_dir, ignore_errors=True)
    shutil.copytree(base, ref_dir)
    started = time.monotonic()
    full_run(work, ref_dir, args.dokimport)
    ref_seconds = time.monotonic() - started
    reference = dump(args.doktool, ref_dir)
    ref_log = log_size(ref_dir)
    print("reference: %d live records, %d log bytes, %.2f s" % (
        len(live_records(reference)), ref_log, ref_seconds), flush=True)

    if args.quick:
        plan = [("hup-merge", signal.SIGHUP, ("log", 0.3), False),
                ("kill-merge", signal.SIGKILL, ("log", 0.6), False),
                ("term-start", signal.SIGTERM, ("delay", 0.0), False),
                ("kill-prompt", signal.SIGKILL, ("prompt",), False),
                ("close-merge-nohup", "close", ("log", 0.4), True),
                ("close-prompt-nohup", "close", ("prompt",), True)]
    else:
        rnd = random.Random(args.seed)
        plan = [("kill%03d" % i, rnd.choice([signal.SIGKILL, signal.SIGHUP, signal.SIGTERM]),
                 ("delay", rnd.uniform(0, ref_seconds)), False) for i in range(args.kills)]

    results = []
    for name, sig, point, nohup in plan:
        r = trial(args, work, base, reference, ref_log, name, sig, point, nohup)
        results.append(r)
        signame = sig if isinstance(sig, str) else signal.Signals(sig).name
        print("%-20s %-8s log at %9d: %s" % (name, signame, r["at_log"],
                                              "converged" if not r["problems"] else
                                              "; ".join(r["problems"])), flush=True)

    converged = sum(1 for r in results if r["converged"])
    clean = sum(1 for r in results if not r["problems"])
    print("%d trials: %d converged, %d without any problem, %d records lost, %d extra, "
          "%d duplicate DOKs" % (len(results), converged, clean, sum(r["lost"] for r in results),
                                 sum(r["extra"] for r in results),
                                 sum(r["dups"] for r in results)))
    if clean == len(results) and not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if clean == len(results) else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("error: %s" % e, file=sys.stderr)
        sys.exit(1)
