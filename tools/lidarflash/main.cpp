// lidarflash [patch_path] [version_json]: upgrades the lidar with a firmware patch placed on the
// device, unless it already runs the versions named beside it.
#include <cstdlib>
#include <filesystem>

#include "tools/lidarflash/flow.h"
#include "tools/lidarflash/upload.h"

int main(int argc, char** argv) {
  using namespace qz::lidarflash;
  if (argc > 3) {
    report("usage: %s [patch_path] [version_json]", argv[0]);
    return EXIT_FAILURE;
  }
  const std::string patch = argc > 1 ? argv[1] : kDefaultPatchPath;
  const std::string metadata = argc > 2 ? argv[2] : kDefaultVersionsPath;
  std::error_code error;
  if (!std::filesystem::exists(patch, error)) {
    report("patch not found: %s", patch.c_str());
    return EXIT_FAILURE;
  }
  report("use patch %s, metadata %s", patch.c_str(), metadata.c_str());
  return process_patch(patch, metadata) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
