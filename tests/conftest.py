"""The fixture of the whole-device tests."""

import pytest

from sim.rig.survey import Survey


@pytest.fixture
def survey(scanner):
    """A scanner switched on in the room, its app connected."""
    survey = Survey(scanner, "room")
    survey.power_on()
    return survey
