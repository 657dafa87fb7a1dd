"""The app link's messages as the app knows them."""

import struct
from types import SimpleNamespace


class Layout:
    """One message. `fields` lists `name:format` in the struct module's formats, and `Nx` gaps."""

    def __init__(self, name, message_id, length, crc_extra, fields):
        self.name, self.id, self.length, self.crc_extra = name, message_id, length, crc_extra
        self._fields = {}
        offset = 0
        for field in fields.split():
            field_name, _, code = field.rpartition(":")
            packer = struct.Struct("<" + code)
            if field_name:
                self._fields[field_name] = (offset, packer)
            offset += packer.size
        assert offset == length, name

    def pack(self, **values):
        """The whole payload; fields that are not given are zero."""
        payload = bytearray(self.length)
        for name, value in values.items():
            offset, packer = self._fields[name]
            if packer.format.endswith("s"):
                items = [value.encode() if isinstance(value, str) else value]
            elif isinstance(value, (bytes, list, tuple)):
                count = int(packer.format[1:-1])
                items = [*value, *[0] * (count - len(value))]
            else:
                items = [value]
            packer.pack_into(payload, offset, *items)
        return bytes(payload)

    def unpack(self, payload):
        """The fields as attributes: texts as str, arrays as lists."""
        payload = payload.ljust(self.length, b"\0")
        message = SimpleNamespace()
        for name, (offset, packer) in self._fields.items():
            items = packer.unpack_from(payload, offset)
            value = items[0] if len(items) == 1 else list(items)
            if isinstance(value, bytes):
                value = value.split(b"\0")[0].decode(errors="replace")
            setattr(message, name, value)
        return message


LAYOUTS = [
    Layout("GPS_RTCM_DATA", 233, 182, 35, "flags:B len:B data:180B"),
    Layout("slam_heart_beat", 8000, 105, 144,
           "devType:B sysStatus:B protocolVersion:B reserved:B clientType:B sessionId:100s"),
    Layout("slam_system_status", 8001, 181, 158,
           "runTime:Q sensorPresent:I sensorHealth:I emmcFree:I tfFree:I 8x sysErrorCode:H "
           "sysStatus:B reserved35:b cpuTemp:b imuTemp:b powerSupply:B batteryLevel:B "
           "cpuUsage:8B ramUsage:B navErrCode:B 1x motorErrCode:B batCountDown:B 2x "
           "imuCalibState:B ctrlPointState:B slamLibErrorState:B 1x slamProgress:I "
           "slamRemainTime:I netStatus:B 113x"),
    Layout("slam_system_info", 8002, 230, 42,
           "24x totalWorkTime:Q totalWorkMil:Q 8x mpuFwVersion:I mcuFwVersion:I motorFwVersion:I "
           "totalProjNum:I devTypeEnum:B pn:20s sn:20s gnssFwVersion:20s ackFlag:B result:B 12x "
           "slipRingWorkTime:I slipRingLife:I 9x navSysModel:H fwTypeEnum:B cpuId:32s "
           "gnssModel:12s 27x"),
    Layout("slam_project_ctrl", 8003, 105, 31,
           "cmd:B sceneMode:B color:B ackFlag:B result:B projectName:100s"),
    Layout("slam_msg_request", 8004, 130, 196, "msgId:H param:128B"),
    Layout("slam_storage_info", 8005, 26, 206,
           "emmcTotal:f emmcUsed:f emmcFree:f tfTotal:f tfUsed:f tfFree:f emmcState:B tfState:B"),
    Layout("slam_tfcard_empty", 8006, 2, 231, "ackFlag:B result:B"),
    Layout("slam_project_basic_info", 8007, 143, 160,
           "speed:f mil:f x:f y:f z:f roll:f pitch:f heading:f workTime:I 5x scene:B color:B "
           "projectName:100s"),
    Layout("slam_latest_photos", 8008, 120, 231, "photo1:40s photo2:40s photo3:40s"),
    Layout("slam_point_to_photo", 8009, 205, 132,
           "x:d y:d z:d ackFlag:B projectName:100s originalPhoto:40s processedPhoto:40s"),
    Layout("slam_photo_to_relative_coordinate", 8010, 33, 30,
           "lat:d lon:d alt:d h:I w:I ackFlag:B"),
    Layout("slam_rtk_status", 8011, 3, 56, "rtkEnvStatus:B rtcmValid:B slamStatus:B"),
    Layout("slam_ctrl_point_pole_info", 8012, 27, 140, "x:d y:d z:d type:B ackFlag:B result:B"),
    Layout("slam_ctrl_point_sequence", 8013, 127, 61,
           "x:d y:d z:d action:B ackFlag:B result:B sequence:100s"),
    Layout("slam_point_to_coordinate_start", 8014, 10, 94, "timestamp:d ackFlag:B result:B"),
    Layout("slam_point_to_coordinate_sample", 8015, 54, 225,
           "timestamp:d lat:d lon:d alt:d h:I w:I hacc:f vacc:f distance:f ackFlag:B result:B"),
    Layout("slam_request_path", 8016, 106, 228, "type:I ackFlag:B result:B path:100s"),
    Layout("slam_request_reboot", 8017, 2, 3, "ackFlag:B result:B"),
    Layout("slam_upload_event", 8018, 8, 106, "flags:Q"),
    Layout("slam_remove_project", 8020, 102, 140, "ackFlag:B result:B projectName:100s"),
    Layout("slam_reset_app", 8021, 2, 113, "ackFlag:B result:B"),
    Layout("slam_upload_ctrl_point", 8022, 201, 30, "isLast:B line:200s"),
    Layout("slam_bat_switch_status", 8024, 1, 215, "status:B"),
    Layout("slam_bat_switch_confirm", 8025, 1, 35, "confirm:B"),
    Layout("slam_error_code", 8026, 41, 203, "codes:10I count:B"),
    Layout("slam_request_shutdown", 8027, 2, 141, "ackFlag:B result:B"),
    Layout("slam_log_ctrl", 8028, 107, 141,
           "year:H cmd:B ackFlag:B month:B day:B result:B fileName:100s"),
    Layout("slam_laser_link_event", 8029, 17, 93, "unlinkTime:d unlinkGap:d linkStatus:B"),
    Layout("slam_pcap_rate_event", 8030, 13, 200, "eventTime:d pcapRate:I rateStatus:B"),
    Layout("slam_lan_link_speed_event", 8031, 12, 210, "time:d oldSpeed:H newSpeed:H"),
    Layout("slam_ex_cam_info", 8032, 194, 164, "ackFlag:B result:B type:64s sn:64s tpVer:64B"),
    Layout("slam_upload_connect_params", 8038, 203, 71,
           "ackFlag:B result:B netMode:B 100x ssid:50s passwd:50s"),
    Layout("slam_upload_mode_switch", 8039, 3, 213, "ackFlag:B result:B cmd:B"),
    Layout("slam_upload_send_cert", 8040, 204, 200, "ackFlag:B result:B total:B index:B cert:200s"),
    Layout("slam_upload_project_progress", 8041, 109, 182,
           "progress:f speed:I project:100s status:B"),
    Layout("slam_upload_project_action", 8042, 103, 9,
           "ackFlag:B result:B projectName:100s action:B"),
    Layout("slam_check_cloud_preview", 8043, 103, 227,
           "ackFlag:B projectName:100s status:B action:B"),
    Layout("slam_wifi_ap_parameter", 8046, 101, 54,
           "cmd:B result:B ssid:32s passwd:32s bssid:32s channel:B band:B bandWidth:B"),
    Layout("slam_set_host_utc_time", 8051, 10, 5, "time:d ackFlag:B result:B"),
]

BY_NAME = {layout.name: layout for layout in LAYOUTS}
BY_ID = {layout.id: layout for layout in LAYOUTS}
