/*
 * Checks the two free functions of the web API that need no server: the rewrite of the device name
 * in a page script and the reduction of an uploaded name to its last component.
 */
#include "services/qz_core/web/web.h"

#include <gtest/gtest.h>

#include "framework/util/files.h"

namespace qz::web {
namespace {

TEST(PageScript, TheDeviceNameIsReplacedInEveryPlace) {
  const std::filesystem::path script = "/tmp/dev-traits.js";
  ASSERT_TRUE(
      replace_file(script, "const t = {\n  devName: 'Old',\n  other: 1,\n};\n// devName: 'Old'\n"));
  // The quote and the shell syntax in the name must come through as plain text.
  EXPECT_EQ(update_dev_traits_js(script, "New $(reboot) 'x"), kOk);
  EXPECT_EQ(read_file(script),
            "const t = {\n  devName: 'New $(reboot) 'x',\n  other: 1,\n};\n// devName: 'New "
            "$(reboot) 'x'\n");
  ASSERT_TRUE(replace_file(script, "const t = {};\n"));
  // A script without a devName line fails just as a missing one does.
  EXPECT_EQ(update_dev_traits_js(script, "New"), kErrFailed);
  EXPECT_EQ(update_dev_traits_js("/tmp/missing.js", "New"), kErrFailed);
}

TEST(Firmware, OnlyTheLastComponentOfAProperNameIsKept) {
  EXPECT_EQ(firmware_file_name("fw.bin"), "fw.bin");
  EXPECT_EQ(firmware_file_name("../../etc/fw.bin"), "fw.bin");
  EXPECT_EQ(firmware_file_name("C:\\dir\\fw.bin"), "fw.bin");
  for (const char* bad : {"", ".", "..", "dir/", "a/..", "a\\."}) {
    EXPECT_EQ(firmware_file_name(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace qz::web
