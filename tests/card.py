"""What the whole-device tests ask of a project folder on the card."""

from sim.demo.measure import Map, Recording


def check_recording(folder, finished=True, whole=True, files=5):
    """Every packet, sample and photo that reached the card can be read back, with no gap between
    the first and the last unless a sensor's link was cut (not `whole`). Every digest that the
    information file lists is right, also after a full card; a finished project also has its
    containers closed and a digest for each of its data files. Each camera has taken a photo. (When
    the first comes is not checked here, since only the folder is known: tests/test_time_change.py
    checks that it comes within 1.5 s of the state WORKING.) Returns the recording."""
    recording = Recording(folder)
    packets_sent, packets_recorded = recording.packet_counts()
    samples_sent, samples_recorded = recording.imu_counts()
    assert packets_recorded > 0 and samples_recorded > 0
    if whole:
        assert packets_recorded == packets_sent and samples_recorded == samples_sent
    containers = recording.photo_counts()
    assert sorted(containers) == ["Camera1", "Camera2"]
    for records, count in containers.values():
        assert records > 0 and (
            count == records if finished else count in (None, records)
        ), containers
    digests = recording.digests()
    assert all(digests.values()), digests
    assert len(digests) == files or not finished
    return recording


def check_map(folder, rmse_m=0.05):
    """The map has been made, and its path follows the true one."""
    built = Map(folder)
    assert len(built.points) > 100_000
    rmse = built.trajectory_rmse()
    assert rmse < rmse_m, f"the path is {rmse:.3f} m RMS off, with GNSS {built.gnss_used}"
    return built
