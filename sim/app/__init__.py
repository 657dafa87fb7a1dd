"""The phone app's end of the app link. It shares no code with the scanner's end."""

from sim.app.app import App, Option, Scene, State, UploadAction, UploadStatus
from sim.app.link import BLUETOOTH_ADDRESS, TCP_ADDRESS

__all__ = [
    "App", "Option", "Scene", "State", "UploadAction", "UploadStatus",
    "BLUETOOTH_ADDRESS", "TCP_ADDRESS",
]  # fmt: skip
