"""The pytest fixtures of the virtual scanner."""
