#include <gmock/gmock.h>

#include "services/qz_upload/engine/s3_uploader.h"
#include "tests/support/files.h"

namespace vlx::zk3 {
namespace {

namespace fs = std::filesystem;
const fs::path kProject = "/tfcard/ZELTA_ALL/Site";
const fs::path kStateFile = kProject / kStateFileName;

UploadState scanned() { return {.files = {{"a", 10}, {"b", 12 << 20}, {"c", 12 << 20}, {"d", 7}}}; }

TEST(Endpoint, IsTakenApart) {
  const std::pair<const char*, const char*> cases[] = {
      {"s3.example.com", "https s3.example.com s3.example.com "},
      {"http://me:p@ss@host:9000/base/", "http host:9000 host /base"},
      {"https://[::1]:443/", "https [::1]:443 ::1 "},
      {"", "https   "}};
  for (const auto& [text, expected] : cases) {
    const Endpoint e = parse_endpoint(text);
    EXPECT_EQ(e.scheme + ' ' + e.authority + ' ' + e.host + ' ' + e.base_path, expected);
  }
}

TEST(ProjectScan, TakesOnlyTheProjectsOwnVisibleFilesAndCamerasLast) {
  for (const char* name : {"IMG/b.cam", "SCAN/a.pcap", "A.cam", "x.CAM", ".h/y", "SCAN/.z"}) {
    test::write_file(kProject / name, "1");
  }
  fs::create_symlink("/etc/passwd", kProject / "passwd");
  fs::create_directory_symlink("/etc", kProject / "etc");

  ProjectScan scan = scanFolder(kProject);
  sortUploadFiles(scan.files);
  std::vector<std::string> names;
  for (const auto& file : scan.files) names.push_back(file.subPath);
  EXPECT_THAT(names, ::testing::ElementsAre("SCAN/a.pcap", "x.CAM", "A.cam", "IMG/b.cam"));
  EXPECT_TRUE(scan.complete);
  EXPECT_FALSE(scanFolder(kProject / "missing").complete);

  EXPECT_TRUE(isProjectFolder(kProject));
  for (const char* path : {"..", "../../../etc", "etc", "A.cam", "missing"}) {
    EXPECT_FALSE(isProjectFolder(kProject / path)) << path;
  }
}

TEST(UploadState, RestoresOnlyWhatStillFitsTheFiles) {
  fs::create_directories(kProject);
  UploadState before = scanned();
  before.files[0].finished = before.files[3].finished = true;
  before.fileMeta["b"] = {"id-b", {{1, {"e1", kPartSize}}, {2, {"e2", 99}}, {3, {"e3", 2 << 20}}}};
  before.fileMeta["c"] = {"id-c", {{1, {"e1", kPartSize}}}};
  ASSERT_TRUE(saveState(before, kStateFile));

  UploadState after = scanned();
  after.files[2].size += 1;
  after.files[3].size += 1;
  after.files.push_back({"new", 5});
  ASSERT_TRUE(loadState(after, kStateFile));
  EXPECT_EQ(after.uploadFiles(), 1);
  EXPECT_FALSE(after.fileMeta.contains("c"));
  EXPECT_EQ(after.uploadedBytes(), 10 + (7 << 20));
  EXPECT_EQ(after.totalBytes(), before.totalBytes() + 7);
}

TEST(UploadState, ADamagedFileCountsAsNothingSent) {
  const std::string texts[] = {
      "", "[1]", std::string(5000, '['), R"({"files": 3, "fileMeta": [], "remotePath": 1})",
      R"({"files": [7, {"subPath": {}}, {"subPath": "a", "size": -1, "finished": true},
                    {"subPath": "b", "size": 12582912, "finished": "yes"}],
          "fileMeta": {"b": {"uploadId": "u", "parts": {"x": 1, "1": {"etag": 2, "size": "s"}}}}})"};
  for (const std::string& text : texts) {
    test::write_file(kStateFile, text);
    UploadState state = scanned();
    loadState(state, kStateFile);
    EXPECT_EQ(state.uploadedBytes(), 0) << text;
    EXPECT_EQ(readRemotePrefixFromStateFile(kStateFile), "");
  }
}

TEST(S3Uploader, RefusesCommandsThatAreIncompleteOrWouldForgeARequest) {
  const std::string good =
      R"({"bucket": "b", "endpoint": "e", "path": "p", "region": "", "type": "",
      "localPath": "l", "credential": {"awsaccessKeyId": "i", "awssecretKey": "s"}})";
  S3Uploader uploader;
  EXPECT_FALSE(uploader.uploadWithJson("", S3Uploader::ResumeMode::New));
  const std::pair<std::string, std::string> faults[] = {{"{", "["},
                                                        {R"("type")", R"("kind")"},
                                                        {R"("s")", "5"},
                                                        {R"("b")", R"("x/")"},
                                                        {R"("e")", R"("file://e")"},
                                                        {R"("i")", R"("i\r\nx-amz-acl: a")"}};
  for (const auto& [from, to] : faults) {
    EXPECT_FALSE(uploader.initWithJson(std::string(good).replace(good.find(from), from.size(), to)))
        << to;
  }
  EXPECT_TRUE(uploader.initWithJson(good));
}

}  // namespace
}  // namespace vlx::zk3
