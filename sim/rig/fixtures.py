"""The pytest fixtures of the virtual scanner. CTest gives every test function a fresh sandbox."""

import pytest

from sim.rig.scanner import Scanner


@pytest.fixture
def scanner():
    """A scanner with nothing running yet. The test fails if a program crashes."""
    rig = Scanner()
    yield rig
    print(rig.log_tails())  # pytest shows it when the test has failed
    assert not rig.crashes(), "\n".join(rig.crashes())
