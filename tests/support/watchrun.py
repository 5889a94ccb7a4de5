# What the script-watch tests share: the program under test started in a scratch folder with its
# output lines handed to the test by a reader thread, its exit status checked, and on leaving the
# with-block the process killed if it still runs and the folder removed; then the report.
#
# A test in tests/<area>/ finds this folder with:
#   sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
#   from watchrun import Watched, report
#
#   run = Watched('watch_test_')
#   with run:
#       run.start([GAMERUN, ...], lines.append)
#       ...
#       run.expect_exit(30, 'gamerun', failures)
#   report('watch', failures, lines)
import shutil
import subprocess
import sys
import tempfile
import threading


class Watched:
    def __init__(self, prefix):
        self.scratch = tempfile.mkdtemp(prefix=prefix)
        self.proc = None

    def start(self, argv, on_line, env=None):
        """Starts argv (stderr joined to stdout); every output line, decoded, goes to on_line."""
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        proc = self.proc
        threading.Thread(target=lambda: [on_line(l.decode('utf-8', 'replace')) for l in proc.stdout],
                         daemon=True).start()
        return proc

    def expect_exit(self, timeout, name, failures):
        """Waits for the exit; a status other than 0 is a failure."""
        rc = self.proc.wait(timeout=timeout)
        if rc != 0:
            failures.append('%s exited %d' % (name, rc))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)
        return False


def report(script, failures, output):
    """Prints the failures and the program's output and exits 1, or says all checks passed."""
    for f in failures:
        print('FAIL ' + f)
    if failures:
        print('--- output ---\n' + ''.join(output))
        sys.exit(1)
    print('%s: all checks passed' % script)
