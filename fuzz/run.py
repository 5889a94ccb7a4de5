#!/usr/bin/env python3
"""Runs every fuzz target of a libFuzzer build for a number of seconds, at most --jobs at a time
(default: one per core), and prints a table of executions, coverage and findings.

    python3 fuzz/run.py --build build-fuzz --seconds 60 --jobs 8

The targets and their seed folders come from <build>/fuzz/targets.txt (written by CMake). Each
target fuzzes a working corpus of its own (<build>/fuzz-corpus/<target>, seeded from the seeds,
which are never written to); what it finds goes to <build>/fuzz-findings/<target>/. The exit
status is 1 when any target found something or did not run, else 0.
"""
import argparse
import os
import re
import subprocess
import sys
import time


def read_targets(build):
    path = os.path.join(build, 'fuzz', 'targets.txt')
    targets = []
    with open(path) as f:
        for line in f:
            line = line.rstrip('\n')
            if not line:
                continue
            name, _, seeds = line.partition('\t')
            targets.append((name, seeds))
    return targets


def last_int(pattern, text):
    found = re.findall(pattern, text)
    return int(found[-1]) if found else None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--build', default='build-fuzz')
    ap.add_argument('--seconds', type=int, default=60)
    ap.add_argument('--only', default='', help='run only targets whose name contains this text')
    ap.add_argument('--jobs', type=int, default=0, help='targets running at once (0: one per core)')
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    targets = [t for t in read_targets(build) if args.only in t[0]]
    if not targets:
        print('fuzz: no targets in %s/fuzz/targets.txt' % build)
        return 1
    supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'lsan.supp')
    env = dict(os.environ)
    env.setdefault('LSAN_OPTIONS', 'suppressions=%s:print_suppressions=0' % os.path.abspath(supp))
    env.setdefault('SDL_VIDEODRIVER', 'offscreen')
    # Python objects from malloc, where LeakSanitizer can see them (the interpreter's own arenas
    # hide them, and what only they point to looks leaked).
    env.setdefault('PYTHONMALLOC', 'malloc')

    jobs = args.jobs if args.jobs > 0 else (os.cpu_count() or 1)
    runs = []      # (name, proc or None, log, findings, files before)
    waiting = list(targets)
    running = []   # (index in runs, deadline)
    rounds = -(-len(targets) // jobs)
    print('fuzz: %d targets for %d s each, %d at a time (about %d s)' %
          (len(targets), args.seconds, jobs, rounds * args.seconds))
    sys.stdout.flush()
    while waiting or running:
        while waiting and len(running) < jobs:
            name, seeds = waiting.pop(0)
            exe = os.path.join(build, 'fuzz', name)
            corpus = os.path.join(build, 'fuzz-corpus', name)
            findings = os.path.join(build, 'fuzz-findings', name)
            os.makedirs(corpus, exist_ok=True)
            os.makedirs(findings, exist_ok=True)
            before = set(os.listdir(findings))
            if not os.path.exists(exe):
                runs.append((name, None, None, findings, before))
                continue
            log = open(os.path.join(findings, 'fuzz.log'), 'w')
            cmd = [exe, '-max_total_time=%d' % args.seconds, '-print_final_stats=1',
                   '-artifact_prefix=%s/' % findings, corpus]
            if seeds and os.path.isdir(seeds):
                cmd.append(seeds)
            proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT, env=env)
            runs.append((name, proc, log, findings, before))
            # libFuzzer stops itself after max_total_time; a target that hangs past that is killed.
            running.append((len(runs) - 1, time.time() + args.seconds + 120))
        time.sleep(0.5)
        still = []
        for i, deadline in running:
            proc, log = runs[i][1], runs[i][2]
            if proc.poll() is None and time.time() > deadline:
                proc.kill()
                proc.wait()
            if proc.poll() is None:
                still.append((i, deadline))
            else:
                log.close()
        running = still

    bad = 0
    print('%-32s %12s %10s %10s %9s  %s' % ('target', 'executions', 'exec/s', 'coverage', 'findings', 'status'))
    for name, proc, log, findings, before in runs:
        if proc is None:
            print('%-32s %12s %10s %10s %9s  %s' % (name, '-', '-', '-', '-', 'not built'))
            bad += 1
            continue
        text = open(os.path.join(findings, 'fuzz.log'), errors='replace').read()
        execs = last_int(r'stat::number_of_executed_units:\s*(\d+)', text)
        if execs is None:
            execs = last_int(r'#(\d+)\s', text)
        rate = last_int(r'exec/s:\s*(\d+)', text)
        cov = last_int(r'cov:\s*(\d+)', text)
        new = sorted(set(os.listdir(findings)) - before - {'fuzz.log'})
        status = 'ok' if proc.returncode == 0 and not new else 'exit %d' % proc.returncode
        if new or proc.returncode != 0:
            bad += 1
        print('%-32s %12s %10s %10s %9d  %s' % (name, execs if execs is not None else '?',
                                                 rate if rate is not None else '?',
                                                 cov if cov is not None else '?', len(new), status))
        for f in new:
            print('    %s' % os.path.join(findings, f))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
