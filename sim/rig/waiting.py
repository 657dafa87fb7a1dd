"""Waiting for a condition, with a deadline."""

import time


def wait_until(condition, what, timeout=60.0):
    """Polls until `condition()` is true and returns its value.

    The deadline is generous, because it only matters when something is wrong.
    """
    deadline = time.monotonic() + timeout
    while not (value := condition()):
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout:.0f} s in vain for {what}")
        time.sleep(0.02)
    return value


def sleep_until(moment):
    """Until the time.time() given, at once if it has passed."""
    time.sleep(max(0.0, moment - time.time()))
