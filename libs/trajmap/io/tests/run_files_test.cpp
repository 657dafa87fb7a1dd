/*
 * Checks the files written during and after a run: trajectories through poseFile, the message
 * journal through syncFile and point cloud frames through BinaryIO. Most tests save generated
 * data, read it back and compare, then do the same with cut or overwritten bytes. Small mounted
 * disks make writes fail for lack of space, to show what is reported and what stays readable.
 * syncFile and BinaryIO keep state between calls, so the scope of an object and the order of its
 * writes matter in those tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "libs/trajmap/io/binary_io.h"
#include "libs/trajmap/io/pose_file.h"
#include "libs/trajmap/io/sync_file.h"
#include "tests/support/files.h"

namespace SLAM {
namespace {

std::vector<PoseNode> trajectory(int count) {
  std::vector<PoseNode> nodes(count);
  for (int i = 0; i < count; ++i) {
    PoseNode& node = nodes[i];
    // The quarter second shows whether fractions survive beside a large Unix time.
    node.time = 1'798'761'600.25 + i * 0.1;
    node.pose = {Eigen::Vector3d(i * 0.5, -i * 0.25, 1.125),
                 Eigen::Quaterniond(Eigen::AngleAxisd(0.01 * i, Eigen::Vector3d::UnitZ()))};
    // A node holds its pose twice, as Eigen types and as plain arrays, and both have to agree. The
    // array has w first, whereas Eigen stores a quaternion's coefficients with w last, hence the
    // explicit order.
    Eigen::Vector3d::Map(node.pos_loc) = node.pose.translation;
    const Eigen::Quaterniond& q = node.pose.rotation;
    std::copy_n(Eigen::Vector4d(q.w(), q.x(), q.y(), q.z()).data(), 4, node.quaternion);
    node.pos_llh[0] = 30.5 + i * 1e-6;
    node.ref_llh[1] = 114.4;
    node.quality = 0.25f;
    node.sol_type = 4;
    node.index = i / 3;
  }
  return nodes;
}

TEST(PoseFile, BothLayoutsReadBackWhatWasSaved) {
  const std::vector<PoseNode> nodes = trajectory(10);
  const poseFile text, binary(poseFile::BINARY);
  std::filesystem::create_directories("/tmp/out");
  // With true the text form saves a shorter layout, which keeps index but not sol_type. The binary
  // form does the opposite, as the checks on node 9 show.
  ASSERT_EQ(text.savePose("/tmp/out/trajectory3d_slam.txt", nodes, true), poseFile::SAVED);
  ASSERT_EQ(binary.savePose("/tmp/out/trajectory3d.tra", nodes, false), poseFile::SAVED);

  for (const bool isText : {true, false}) {
    const poseFile& file = isText ? text : binary;
    std::vector<PoseNode> back;
    // From the folder, by its usual name.
    ASSERT_TRUE(file.loadPose("/tmp/out", back));
    ASSERT_EQ(back.size(), nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_NEAR(back[i].time, nodes[i].time, 1e-6);
      EXPECT_TRUE(back[i].pose.translation.isApprox(nodes[i].pose.translation, 1e-6));
      EXPECT_NEAR(back[i].pose.rotation.angularDistance(nodes[i].pose.rotation), 0, 1e-5);
      EXPECT_FLOAT_EQ(back[i].quality, 0.25f);
    }
    // Node 9 was given index 9 / 3 = 3. A field that its layout lacks comes back as 0.
    EXPECT_EQ(back[9].index, isText ? 3 : 0);
    EXPECT_EQ(back[9].sol_type, isText ? 0 : 4);
  }

  // The full text layout has its fixed columns, and camera lists their header.
  ASSERT_EQ(text.savePose("/tmp/out/full.txt", nodes, false), poseFile::SAVED);
  // Ten line ends for ten nodes: this layout has no heading.
  EXPECT_EQ(std::ranges::count(test::read_file("/tmp/out/full.txt"), '\n'), 10);
  EXPECT_EQ(text.saveCamPose("/tmp/out/cam.txt", {}), poseFile::NOTHING_TO_SAVE);
  EXPECT_FALSE(std::filesystem::exists("/tmp/out/cam.txt"));
  ASSERT_EQ(text.saveCamPose("/tmp/out/cam.txt", {{"0001.jpg", nodes[3]}}), poseFile::SAVED);
  EXPECT_NE(test::read_file("/tmp/out/cam.txt").find("0001.jpg"), std::string::npos);

  // Roll, pitch and yaw, turned about z, then y, then x, give back the pose's rotation.
  const auto radians = [](double angle) { return angle * M_PI / 180; };
  const auto turn = [&](const Eigen::Vector3d& rollPitchYaw) {
    return Eigen::Quaterniond(
        Eigen::AngleAxisd(radians(rollPitchYaw.z()), Eigen::Vector3d::UnitZ()) *
        Eigen::AngleAxisd(radians(rollPitchYaw.y()), Eigen::Vector3d::UnitY()) *
        Eigen::AngleAxisd(radians(rollPitchYaw.x()), Eigen::Vector3d::UnitX()));
  };
  // The saved yaw has to lie from 0 to 180, so the angles can differ from those put in. Roll -2,
  // pitch 5, yaw -30 is the same rotation as roll 178, pitch 175, yaw 150. That is why rotations
  // are compared and not angles.
  for (const Eigen::Vector3d& rollPitchYaw :
       {Eigen::Vector3d(-2, 5, -30), Eigen::Vector3d(0.1, -0.1, 179), Eigen::Vector3d(3, 80, 90)}) {
    PoseNode turned = nodes[3];
    turned.pose.rotation = turn(rollPitchYaw);
    ASSERT_EQ(text.saveCamPose("/tmp/out/cam.txt", {{"0001.jpg", turned}}), poseFile::SAVED);
    const std::string file = test::read_file("/tmp/out/cam.txt");
    // Starts reading at the photo's name, which skips the heading.
    std::istringstream line(file.substr(file.find("0001.jpg")));
    std::string name;
    Eigen::Vector3d position, seen;
    line >> name >> position.x() >> position.y() >> position.z() >> seen.x() >> seen.y() >>
        seen.z();
    EXPECT_GE(seen.z(), 0);
    EXPECT_LE(seen.z(), 180);
    EXPECT_LT(turn(seen).angularDistance(turned.pose.rotation), 1e-7) << rollPitchYaw.transpose();
  }
}

TEST(PoseFile, LoadersFailWithoutATrajectoryAndLeaveTheListAlone) {
  std::filesystem::create_directories("/tmp/empty");
  test::write_file("/tmp/blank.txt", "");
  for (const char* path : {"/tmp/missing.txt", "/tmp/empty", "/tmp/blank.txt"}) {
    // Made anew for each path, so the two nodes still there at the end show that a failed load
    // changed nothing.
    std::vector<PoseNode> list = trajectory(2);
    EXPECT_FALSE(poseFile().loadPose(path, list)) << path;
    // The blank file is tried with the text loader alone.
    if (path != std::string("/tmp/blank.txt")) {
      EXPECT_FALSE(poseFile(poseFile::BINARY).loadPose(path, list)) << path;
      EXPECT_EQ(list.size(), 2u);
    }
  }
}

TEST(PoseFile, CutAndGarbageFilesGiveOneNodePerLineOrWholeRecord) {
  const std::vector<PoseNode> nodes = trajectory(4);
  ASSERT_EQ(poseFile(poseFile::BINARY).savePose("/tmp/a.tra", nodes, false), poseFile::SAVED);
  const std::string whole = test::read_file("/tmp/a.tra");
  // Three whole records and 100 bytes of the fourth; the incomplete one must not become a node.
  test::write_file("/tmp/a.tra", whole.substr(0, 3 * sizeof(SLAMPoseData) + 100));
  std::vector<PoseNode> back;
  ASSERT_TRUE(poseFile(poseFile::BINARY).loadPose("/tmp/a.tra", back));
  EXPECT_EQ(back.size(), 3u);

  // The last column of the first line is the index. The words and the empty line each still give a
  // node, with time 0 for the words, so a node's place stays its line number.
  test::write_file("/tmp/a.txt", "1.5 1 2 3 1 0 0 0 0.5 2\nnot a pose\n\n2.5 1 2\xff\n");
  ASSERT_TRUE(poseFile().loadPose("/tmp/a.txt", back));
  // The list still held three nodes from the binary file, so a count of four also shows that
  // loading replaces it.
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[0].index, 2);
  EXPECT_EQ(back[1].time, 0);
  EXPECT_EQ(back[3].time, 2.5);
}

TEST(PoseFile, AFullCardIsAFailedSave) {
  // To fit, 1000 nodes would have to take about 16 bytes each, less than one time and one
  // coordinate as text.
  test::mount_small_disk("/tmp/card", 16 * 1024);
  const std::vector<PoseNode> nodes = trajectory(1000);
  for (const poseFile& file : {poseFile(), poseFile(poseFile::BINARY)}) {
    EXPECT_EQ(file.savePose("/tmp/card/a", nodes, false), poseFile::SAVE_FAILED);
    EXPECT_EQ(file.savePose("/tmp/card/b", nodes, true), poseFile::SAVE_FAILED);
  }
  // A folder that does not exist is reported in the same way as a full disk.
  EXPECT_EQ(poseFile().saveENUInitTrans("/tmp/missing/a.txt", nodes, {}), poseFile::SAVE_FAILED);
}

// A producer only appends under the lock, which the writer never holds while it writes.
TEST(SyncFile, FourThreadsLoseNothing) {
  constexpr int kThreads = 4, kEach = 25'000;
  {
    syncFile journal;
    ASSERT_TRUE(journal.openFile("/tmp/journal.bin", syncFile::FileMode::Binary));
    // Declared after the journal and so destroyed before it: the jthreads join first, and then the
    // journal ends with no producer left. The file is read only after this block.
    std::vector<std::jthread> producers;
    for (int thread = 0; thread < kThreads; ++thread) {
      // `thread` is captured by value because the loop changes it while earlier producers are
      // still running.
      producers.emplace_back([&, thread] {
        for (int i = 0; i < kEach; ++i) {
          journal.writeSyncMsg({MsgType::LIDAR, journal.getAdjustedTime(),
                                static_cast<double>(thread), static_cast<double>(i)});
        }
      });
    }
  }
  const std::vector<syncMsg> messages =
      syncFile::readSyncFile("/tmp/journal.bin", syncFile::FileMode::Binary);
  ASSERT_EQ(messages.size(), std::size_t{kThreads * kEach});
  // The count alone would miss one message lost and another written twice. Each pair of thread and
  // number must be there once.
  std::set<std::pair<double, double>> distinct;
  for (const syncMsg& message : messages) distinct.insert({message.dataTime, message.extra});
  EXPECT_EQ(distinct.size(), messages.size());
}

TEST(SyncFile, DropsMessagesWithoutAFileAndCarriesOnWhenTheCardIsFull) {
  syncFile closed;
  EXPECT_FALSE(closed.openFile("/tmp/missing/journal.bin", syncFile::FileMode::Text));
  // Writing after a failed open has to be harmless.
  for (int i = 0; i < 1000; ++i) closed.writeSyncMsg({MsgType::IMU, 1, 2});

  test::mount_small_disk("/tmp/card", 8192);
  {
    syncFile journal;
    ASSERT_TRUE(journal.openFile("/tmp/card/journal.txt", syncFile::FileMode::Text));
    // Far more text than 8192 bytes can hold. The caller gets no error, and the messages that
    // fitted stay readable from the first one on.
    for (int i = 0; i < 10'000; ++i) journal.writeSyncMsg({MsgType::IMU, i * 0.002, i * 0.002});
  }
  const std::vector<syncMsg> messages =
      syncFile::readSyncFile("/tmp/card/journal.txt", syncFile::FileMode::Text);
  ASSERT_FALSE(messages.empty());
  EXPECT_LT(messages.size(), 10'000u);
  EXPECT_EQ(messages.front().type, MsgType::IMU);
  EXPECT_DOUBLE_EQ(messages[1].dataTime, 0.002);

  // Cut and garbage journals of both forms.
  const std::string text = test::read_file("/tmp/card/journal.txt");
  // Each input is read in both modes, so text is also taken for binary records. The longest input
  // has 1001 bytes, and the bound of 1000 messages holds for all of them.
  for (const auto mode : {syncFile::FileMode::Text, syncFile::FileMode::Binary}) {
    for (const std::string& bytes :
         {text.substr(0, 1001), std::string(1000, '\xff'), std::string()}) {
      test::write_file("/tmp/journal", bytes);
      EXPECT_LE(syncFile::readSyncFile("/tmp/journal", mode).size(), 1000u);
    }
  }
}

// Makes each point tell where it belongs: x is its place in the frame and y the frame's place in
// the list, with time rising by 0.1 s per frame and 10 µs per point.
BinaryIO::Frames frames(int count, int points, double firstTime) {
  BinaryIO::Frames list;
  for (int i = 0; i < count; ++i) {
    auto frame = std::make_shared<ColorCloud>();
    for (int p = 0; p < points; ++p) {
      PointXYZIRTRGB point;
      point.getVector3fMap() << p, i, 1.5f;
      point.rgba = 0xff102030;
      point.intensity = 7;
      point.ring = 100;
      point.time = firstTime + i * 0.1 + p * 1e-5;
      frame->push_back(point);
    }
    list.push_back(frame);
  }
  return list;
}

TEST(BinaryIO, FramesKeepTheirPlacesAcrossAFileThatCouldNotBeWritten) {
  test::mount_small_disk("/tmp/card", 64 * 1024);
  // Left under a number this run has not reached yet. The first write has to remove it, or it
  // would be read as part of this run.
  test::write_file("/tmp/card/TMP_7.bin", "of an earlier run");
  BinaryIO writer;
  ASSERT_TRUE(writer.writeBinaryXYZIRTRGB("/tmp/card", frames(2, 100, 0)));
  EXPECT_FALSE(std::filesystem::exists("/tmp/card/TMP_7.bin"));
  // 3000 points would have to take under 22 bytes each to fit on the card.
  EXPECT_FALSE(writer.writeBinaryXYZIRTRGB("/tmp/card", frames(3, 1000, 0.2)));
  // These fit only if the failed write gave its space back.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(writer.writeBinaryXYZIRTRGB("/tmp/card", frames(1, 10, 0.5 + i * 0.1)));
  // Twelve writes, one of them failed, leave TMP_0 to TMP_10: the failed one uses up no number.
  EXPECT_FALSE(std::filesystem::exists("/tmp/card/TMP_11.bin"));

  std::vector<std::string> paths;
  EXPECT_EQ(BinaryIO::FindBinaryFiles("/tmp/card", paths), 12);
  ASSERT_EQ(paths.size(), 11u);
  // In the order of their numbers.
  EXPECT_EQ(paths[2], "/tmp/card/TMP_2.bin");
  // Sorted as text, TMP_10 would come before TMP_2 and the frames would be read out of order.
  EXPECT_EQ(paths[10], "/tmp/card/TMP_10.bin");

  BinaryIO reader;
  BinaryIO::Frames back;
  // Each call adds its frames to the list, so the order of the paths becomes the order of the
  // frames.
  for (const std::string& path : paths) ASSERT_TRUE(reader.readBinaryXYZIRTRGB(path, back));
  // 2 + 3 + 10 frames: the three that were not written come back empty at places 2 to 4, so later
  // frames keep their positions.
  ASSERT_EQ(back.size(), 15u);
  EXPECT_EQ(back[1]->size(), 100u);
  EXPECT_TRUE(back[2]->empty() && back[3]->empty() && back[4]->empty());
  ASSERT_EQ(back[5]->size(), 10u);
  const PointXYZIRTRGB& point = back[14]->back();
  EXPECT_EQ(point.x, 9);
  EXPECT_EQ(point.rgba, 0xff102030u);
  EXPECT_EQ(point.ring, 100);
  // The last write began at 0.5 + 9 * 0.1 = 1.4, and its tenth point adds 9 * 1e-5. The tight
  // tolerance needs the time kept as a double.
  EXPECT_NEAR(point.time, 1.4 + 9e-5, 1e-12);
}

TEST(BinaryIO, DamagedFilesGiveTheirWholeFramesOnly) {
  BinaryIO writer;
  ASSERT_TRUE(writer.writeBinaryXYZIRTRGB("/tmp", frames(3, 20, 0)));
  const std::string whole = test::read_file("/tmp/TMP_0.bin");
  // Steps of 7 reach many different fields without trying every byte.
  for (std::size_t at = 0; at < whole.size(); at += 7) {
    test::write_file("/tmp/TMP_0.bin", whole.substr(0, at));
    BinaryIO reader;
    BinaryIO::Frames back;
    // Each cut is shorter than the whole file and has to be reported, yet frames complete before
    // the cut are still handed over, with all 20 points.
    EXPECT_FALSE(reader.readBinaryXYZIRTRGB("/tmp/TMP_0.bin", back));
    EXPECT_LE(back.size(), 3u);
    for (const ColorCloud::Ptr& frame : back) EXPECT_EQ(frame->size(), 20u);

    std::string damaged = whole;
    damaged[at] = '\xff';
    test::write_file("/tmp/TMP_0.bin", damaged);
    // Needed because reading appends to the list.
    back.clear();
    // The result is ignored: the byte may lie in a coordinate, where a change leaves a readable
    // file. Empty frames are not counted, as a file may hold them in place of frames that were not
    // written.
    BinaryIO().readBinaryXYZIRTRGB("/tmp/TMP_0.bin", back);
    EXPECT_LE(std::ranges::count_if(back, [](const auto& frame) { return !frame->empty(); }), 3);
  }
  std::vector<std::string> paths;
  // A file of four bytes is too short to hold a frame, and the search answers with -1.
  test::write_file("/tmp/TMP_0.bin", "TMFR");
  EXPECT_EQ(BinaryIO::FindBinaryFiles("/tmp", paths), -1);
}

}  // namespace
}  // namespace SLAM
