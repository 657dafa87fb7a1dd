"""Moments for faults, drawn at random from a seed that the test prints, so that a failure can be
replayed: QZ_FAULT_SEED=<seed> scripts/test -R <test>."""

import os
import random


def draw(case, low, high, count=2):
    """`count` moments in [low, high), sorted, for the named case. The same seed and case give the
    same moments."""
    seed = int(os.environ.get("QZ_FAULT_SEED") or random.SystemRandom().randrange(1 << 32))
    print(f"{case}: QZ_FAULT_SEED={seed}")
    rng = random.Random(f"{seed}/{case}")
    return sorted(rng.uniform(low, high) for _ in range(count))
