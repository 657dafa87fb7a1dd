/*
 * Checks what DvnFile writes when its public key is unusable and what it answers before a project
 * has started. The first test works on a real folder: it starts a project, sends two reports and
 * reads the check file back after each, using the helpers to find and decode it.
 */
#include "services/qz_ux/project/dvn_file.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <filesystem>
#include <numeric>

#include "framework/util/files.h"

namespace qz::ux {
namespace {

constexpr std::size_t kRecordBytes = 4448;
// Base64 turns each 3 bytes, or a rest of them, into 4 characters: 4448 bytes make 1483 groups,
// hence 5932 characters with one "=" at the end.
constexpr std::size_t kBodyCharacters = 5932;

const std::filesystem::path kProject = "/tmp/2025-03-01-142530(SN-0001)";

DVN_INFO_STRUCT report(std::uint32_t size) {
  DVN_INFO_STRUCT info;
  std::strcpy(info.name, "20250301_142530_T.gps");
  info.size = size;
  info.md5[0] = 0xAB;
  return info;
}

// Searches by the ending, so the tests do not depend on the rest of the file name. Without a match
// the result is empty, and the check for the leading line breaks then fails.
std::string check_file_content() {
  for (const auto& entry : std::filesystem::directory_iterator(kProject / "GPS/Rover")) {
    if (entry.path().string().ends_with("_N.dvn")) return read_file(entry.path()).value_or("");
  }
  return "";
}

Bytes base64_decoded(std::string_view text) {
  Bytes bytes(text.size() / 4 * 3);
  const int size =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  // The decoder counts the bytes that "=" pads as well.
  const auto padding = text.size() - text.find_last_not_of('=') - 1;
  // For the full body the decoder reports 4449 bytes, and one "=" brings that down to 4448.
  // Malformed text gives a negative size and so an empty result.
  bytes.resize(size < 0 ? 0 : size - padding);
  return bytes;
}

// As shipped the key is empty; a damaged setting is no better. Either way the file must appear.
TEST(DvnFile, WithoutAUsableKeyEachReportStillRewritesTheFileWithEmptyKeyLines) {
  for (const char* public_key :
       {"", "-----BEGIN PUBLIC KEY-----\nbm90IGEga2V5\n-----END PUBLIC KEY-----\n"}) {
    SCOPED_TRACE(public_key);
    // Clears the folder for each key, so that a file from the previous round cannot be mistaken
    // for a new one.
    std::filesystem::remove_all(kProject);
    std::filesystem::create_directories(kProject / "GPS/Rover");
    DvnFile file{public_key};
    file.ux_dvn_start(kProject, 1740839130, Identity{.sn = "VS2600000001"});

    ASSERT_EQ(file.ux_dvn_file_write(report(4711)), kOk);
    const std::string first = check_file_content();
    ASSERT_TRUE(first.starts_with("\n\n"));
    const std::string_view body = std::string_view(first).substr(2);
    EXPECT_EQ(body.size(), kBodyCharacters);
    EXPECT_EQ(body.find('\n'), std::string_view::npos);
    EXPECT_EQ(base64_decoded(body).size(), kRecordBytes);

    ASSERT_EQ(file.ux_dvn_file_write(report(4712)), kOk);
    const std::string second = check_file_content();
    // An equal length shows that the second report replaced the content instead of adding to it.
    EXPECT_EQ(second.size(), first.size());
    EXPECT_NE(second, first);
  }
}

TEST(DvnFile, AReportBeforeAnyProjectStartWritesNothing) {
  DvnFile file{""};
  EXPECT_EQ(file.ux_dvn_file_write(report(4711)), kErrFailed);
}

}  // namespace
}  // namespace qz::ux
