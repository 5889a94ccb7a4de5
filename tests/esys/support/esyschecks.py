# The ESys scripts' checks: the shared script checks (tests/support/scriptchecks.py), where
# check(cond, what) is the condition form.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from scriptchecks import eq, expect as check, failures, finish, raises  # noqa: E402,F401
