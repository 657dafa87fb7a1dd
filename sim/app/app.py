"""What a surveyor does in the app."""

import enum
import json

from sim.app.link import TIMEOUT_S, Link
from sim.app.messages import BY_NAME

CREDENTIAL_PIECE_BYTES = 200
RTCM_PIECE_BYTES = 180


class State(enum.IntEnum):
    INITIALISING = 0
    READY = 1
    ERROR = 2
    OPENING = 3
    WORKING = 4
    CLOSING = 5
    POWERING_OFF = 7
    PREVIEW = 8


class Scene(enum.IntEnum):
    OUTDOOR = 1
    AUTO = 2
    INDOOR = 3
    VAST = 4
    NO_CONTACT = 5
    TUNNEL = 11
    CONTACT = 12
    SMALL = 13


class Option(enum.IntFlag):
    COLOUR = 0x01
    DENSE_PHOTOS = 0x02
    NO_PHOTOS = 0x04
    RTK = 0x08
    LAS = 0x10


class UploadAction(enum.IntEnum):
    RESUME = 0
    NEW = 1
    PAUSE = 2
    CANCEL = 3


class UploadStatus(enum.IntEnum):
    IDLE = 0
    UPLOADING = 1
    COMPLETED = 2
    FAILED = 3
    UPLOADING_PHOTOS = 4


class App(Link):
    """Commands return the result byte of the scanner's answer unless they say otherwise."""

    def wait_state(self, state, timeout=TIMEOUT_S):
        """The next status message that shows the state."""
        return self.wait_for("slam_system_status", lambda status: status.sysStatus == state,
                             timeout=timeout)

    def error_codes(self):
        message = self.wait_for("slam_error_code")
        return message.codes[:message.count]

    def system_info(self):
        return self._ask_for("slam_system_info")

    def storage_info(self):
        return self._ask_for("slam_storage_info")

    def start_project(self, name="", scene=Scene.OUTDOOR, options=Option.LAS):
        return self.request("slam_project_ctrl", cmd=2, sceneMode=scene, color=options,
                            projectName=name).result

    def stop_project(self):
        return self.request("slam_project_ctrl", cmd=1).result

    def remove_project(self, name):
        return self.request("slam_remove_project", projectName=name).result

    def set_pole(self, pole_type, x, y, z):
        return self.request("slam_ctrl_point_pole_info", type=pole_type, x=x, y=y, z=z).result

    def add_control_point(self, sequence):
        """The whole answer: result, x, y and z."""
        return self.request("slam_ctrl_point_sequence", action=0, sequence=sequence)

    def delete_control_point(self, sequence):
        return self.request("slam_ctrl_point_sequence", action=1, sequence=sequence).result

    def control_points(self):
        """The lines recorded so far. There must be one: an empty list is not answered."""
        name = "slam_upload_ctrl_point"
        since = len(self.received[name])
        self.send("slam_msg_request", msgId=BY_NAME[name].id)
        self.wait_for(name, lambda message: message.isLast, since=since)
        return [message.line for message in self.received[name][since:]]

    def send_corrections(self, data):
        for start in range(0, len(data), RTCM_PIECE_BYTES):
            piece = data[start:start + RTCM_PIECE_BYTES]
            self.send("GPS_RTCM_DATA", len=len(piece), data=piece)

    def set_upload_network(self, ssid, password):
        return self.request("slam_upload_connect_params", ssid=ssid, passwd=password).result

    def enter_upload_mode(self):
        """Returns once the scanner reports progress, which it does only in upload mode."""
        result = self.request("slam_upload_mode_switch", cmd=0).result
        if result == 0:
            self.wait_for("slam_upload_project_progress")
        return result

    def leave_upload_mode(self):
        return self.request("slam_upload_mode_switch", cmd=1).result

    def send_credential(self, credential):
        """Takes the upload's settings as a dict or as text."""
        text = (credential if isinstance(credential, str) else json.dumps(credential)).encode()
        pieces = [text[start:start + CREDENTIAL_PIECE_BYTES]
                  for start in range(0, len(text), CREDENTIAL_PIECE_BYTES)]
        for index, piece in enumerate(pieces[:-1]):
            self.send("slam_upload_send_cert", total=len(pieces), index=index, cert=piece)
        return self.request("slam_upload_send_cert", total=len(pieces), index=len(pieces) - 1,
                            cert=pieces[-1]).result

    def upload(self, action=UploadAction.NEW):
        return self.request("slam_upload_project_action", action=action).result

    def _ask_for(self, name):
        return self.request("slam_msg_request", answer=name, msgId=BY_NAME[name].id)
