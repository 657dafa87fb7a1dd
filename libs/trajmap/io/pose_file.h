#pragma once

#include <trajmap/pose_types.h>

#include <string>
#include <utility>
#include <vector>

namespace SLAM {

// Reads and writes trajectory files (docs/slam-files.md). Threads may share one.
class poseFile {
 public:
  enum PoseFileType { ASCII = 0, BINARY = 1 };
  enum PoseFileMode { OVERWRITE = 0, APPEND = 1 };
  // An empty list leaves the file alone.
  enum SaveResult { NOTHING_TO_SAVE = 0, SAVED = 1, SAVE_FAILED = 2 };

  using CameraPoses = std::vector<std::pair<std::string, PoseNode>>;

  explicit poseFile(PoseFileType type = ASCII, PoseFileMode mode = OVERWRITE)
      : type_(type), mode_(mode) {}

  // `compact` chooses the text layout that loadPose reads.
  SaveResult savePose(const std::string& path, const std::vector<PoseNode>& nodes,
                      bool compact) const;
  SaveResult savePoseASCII(const std::string& path, const std::vector<PoseNode>& nodes,
                           bool compact) const;
  SaveResult savePoseBinary(const std::string& path, const std::vector<PoseNode>& nodes) const;
  SaveResult saveCamPose(const std::string& path, const CameraPoses& images) const;
  SaveResult saveENUInitTrans(const std::string& path, const std::vector<PoseNode>& nodes,
                              const Rigid3<double>& transform) const;

  // The path names a file, or a folder that has a trajectory under one of the usual names. When
  // there is none the result is false and the list unchanged; an empty text file is false too.
  bool loadPose(const std::string& path, std::vector<PoseNode>& nodes) const;
  // Every line makes a node, readable or not, because nodes pair with frames by position.
  bool loadPoseASCII(const std::string& path, std::vector<PoseNode>& nodes) const;
  bool loadPoseBinary(const std::string& path, std::vector<PoseNode>& nodes) const;

 private:
  SaveResult save(const std::string& path, const std::string& bytes) const;

  PoseFileType type_;
  PoseFileMode mode_;
};

}  // namespace SLAM
