#include "services/qz_ux/project/project_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "framework/util/files.h"
#include "framework/util/text.h"
#include "services/qz_ux/project/project_folder.h"

namespace qz::ux {
namespace {

namespace fs = std::filesystem;

MD5_INFO_STRUCT record(std::string_view path) {
  MD5_INFO_STRUCT file{};
  set_text(file.path, path);
  set_text(file.md5, "0123456789abcdef0123456789abcdef");
  return file;
}

nlohmann::json info_of(std::string_view project) {
  return nlohmann::json::parse(read_file(project_path(project) / "INFO/info.json").value())["info"];
}

std::vector<std::string> listed(std::string_view project) {
  const nlohmann::json info = info_of(project);
  std::vector<std::string> paths;
  for (const auto& entry : info["Md5List"]) paths.push_back(entry["FilePath"]);
  return paths;
}

// A writer that answers from a script, per record, and counts its calls.
struct ScriptedWriter {
  std::map<std::string, std::vector<Md5Write>> answers;
  std::map<std::string, int> calls;
  std::vector<std::string> written;

  Md5Writer writer() {
    return [this](std::string_view, const MD5_INFO_STRUCT& file) {
      const std::string path(text_of(file.path));
      auto& script = answers[path];
      const Md5Write outcome = script.empty() ? Md5Write::kWritten : script.front();
      if (!script.empty()) script.erase(script.begin());
      ++calls[path];
      if (outcome == Md5Write::kWritten) written.push_back(path);
      return outcome;
    };
  }
};

bool every_file_is_there(std::string_view, std::string_view) { return true; }

void fill(Md5Queue& queue) {
  queue.begin_project("P");
  queue.open();
  queue.ux_md5_info_input(record("A"));
  queue.ux_md5_info_input(record("B"));
}

TEST(Md5QueueTest, ARecordThatFindsTheCardFullStaysFirstUntilThereIsRoom) {
  ScriptedWriter script{.answers = {{"A", {Md5Write::kNoRoom, Md5Write::kNoRoom}}}};
  Md5Queue queue(script.writer(), every_file_is_there);
  fill(queue);
  EXPECT_FALSE(queue.ux_md5_info_write_monitor());
  // Within the pause nothing is tried; the order of the records is kept.
  EXPECT_FALSE(queue.ux_md5_info_write_monitor());
  EXPECT_EQ(script.calls["A"], 1);
  queue.write_all_waiting();
  EXPECT_EQ(script.calls["A"], 2);
  EXPECT_TRUE(script.written.empty());
  queue.write_all_waiting();
  EXPECT_EQ(script.written, (std::vector<std::string>{"A", "B"}));
}

TEST(Md5QueueTest, ARecordThatFailsOtherwiseIsTriedOnceAndTheNextFollows) {
  ScriptedWriter script{.answers = {{"A", {Md5Write::kFailed}}}};
  Md5Queue queue(script.writer(), every_file_is_there);
  fill(queue);
  EXPECT_TRUE(queue.ux_md5_info_write_monitor());
  EXPECT_TRUE(queue.ux_md5_info_write_monitor());
  EXPECT_FALSE(queue.ux_md5_info_write_monitor());
  queue.write_all_on_exit();
  EXPECT_EQ(script.calls["A"], 1);
  EXPECT_EQ(script.written, std::vector<std::string>{"B"});
}

// One order of events around two projects, A and B, on a card of folders. Each project's folder
// holds a capture and an IMU file named after it, and a camera container named as in every project.
struct Order {
  enum Op { kBegin, kWithdraw, kStop, kReport, kRemove, kExit };
  struct Step {
    Op op;
    std::string arg;  // the project, or the reported path
  };
  std::string name;
  std::vector<Step> steps;
  // Per project, what reached its file: the path and the number of its report in the order.
  std::map<std::string, std::vector<std::string>> written;
};

constexpr std::string_view kContainer = "IMG/Camera1/Camera1.cam";

std::map<std::string, std::vector<std::string>> play(const Order& order) {
  std::map<std::string, std::set<std::string>> card;
  std::map<std::string, std::vector<std::string>> written;
  Md5Queue queue(
      [&](std::string_view project, const MD5_INFO_STRUCT& file) {
        if (!card.contains(std::string(project))) return Md5Write::kFailed;
        written[std::string(project)].push_back(std::string(text_of(file.path)) + "#" +
                                                std::string(text_of(file.md5)));
        return Md5Write::kWritten;
      },
      [&](std::string_view project, std::string_view path) {
        const auto folder = card.find(std::string(project));
        return folder != card.end() && folder->second.contains(std::string(path));
      });
  int reports = 0;
  for (const auto& [op, arg] : order.steps) {
    switch (op) {
      case Order::kBegin:
        queue.begin_project(arg);
        card[arg] = {"SCAN/Scanner1/" + arg + ".pcap", "GPS/Rover/" + arg + "_I.imr",
                     std::string(kContainer)};
        break;
      case Order::kWithdraw:
        queue.withdraw_project();
        break;
      case Order::kStop:
        queue.open();
        break;
      case Order::kReport: {
        MD5_INFO_STRUCT file{};
        set_text(file.path, arg);
        set_text(file.md5, std::to_string(++reports));
        queue.ux_md5_info_input(file);
        queue.ux_md5_info_write_monitor();  // a tick of the main thread
        break;
      }
      case Order::kRemove:
        card.erase(arg);
        break;
      case Order::kExit:
        queue.write_all_on_exit();
        break;
    }
  }
  queue.write_all_waiting();
  return written;
}

TEST(Md5QueueTest, EachDigestReachesTheProjectWhoseFolderHoldsItsFile) {
  using enum Order::Op;
  const std::string a_pcap = "SCAN/Scanner1/A.pcap", a_imu = "GPS/Rover/A_I.imr";
  const std::string b_pcap = "SCAN/Scanner1/B.pcap", cam(kContainer);
  const std::vector<Order> orders = {
      {"during its own close",
       {{kBegin, "A"}, {kStop, ""}, {kReport, a_pcap}},
       {{"A", {a_pcap + "#1"}}}},
      {"after the next project began",
       {{kBegin, "A"}, {kStop, ""}, {kBegin, "B"}, {kReport, a_pcap}, {kReport, a_imu}},
       {{"A", {a_pcap + "#1", a_imu + "#2"}}}},
      {"after the next began, then the service ends",
       {{kBegin, "A"},
        {kStop, ""},
        {kBegin, "B"},
        {kReport, a_pcap},
        {kReport, b_pcap},
        {kExit, ""}},
       {{"A", {a_pcap + "#1"}}, {"B", {b_pcap + "#2"}}}},
      {"during the next one's close",
       {{kBegin, "A"},
        {kStop, ""},
        {kBegin, "B"},
        {kStop, ""},
        {kReport, b_pcap},
        {kReport, a_pcap}},
       {{"A", {a_pcap + "#2"}}, {"B", {b_pcap + "#1"}}}},
      {"two projects later",
       {{kBegin, "A"}, {kStop, ""}, {kBegin, "B"}, {kStop, ""}, {kBegin, "C"}, {kReport, a_pcap}},
       {{"A", {a_pcap + "#1"}}}},
      {"after a start that failed",
       {{kBegin, "A"}, {kStop, ""}, {kBegin, "B"}, {kWithdraw, ""}, {kReport, a_pcap}},
       {{"A", {a_pcap + "#1"}}}},
      {"before its stop, then the service ends",
       {{kBegin, "A"}, {kReport, a_pcap}, {kExit, ""}},
       {{"A", {a_pcap + "#1"}}}},
      {"before its stop, which the stop reports again",
       {{kBegin, "A"}, {kReport, a_pcap}, {kStop, ""}, {kReport, a_pcap}, {kBegin, "B"}},
       {{"A", {a_pcap + "#2"}}}},
      {"its project removed",
       {{kBegin, "A"}, {kStop, ""}, {kBegin, "B"}, {kRemove, "A"}, {kReport, a_pcap}, {kExit, ""}},
       {}},
      {"a container late, and the next one's as the service ends",
       {{kBegin, "A"}, {kStop, ""}, {kBegin, "B"}, {kReport, cam}, {kReport, cam}, {kExit, ""}},
       {{"A", {cam + "#1"}}, {"B", {cam + "#2"}}}},
      {"containers after each stop",
       {{kBegin, "A"}, {kStop, ""}, {kReport, cam}, {kBegin, "B"}, {kStop, ""}, {kReport, cam}},
       {{"A", {cam + "#1"}}, {"B", {cam + "#2"}}}},
      {"the container of a removed project",
       {{kBegin, "A"},
        {kStop, ""},
        {kBegin, "B"},
        {kRemove, "A"},
        {kReport, cam},
        {kReport, cam},
        {kExit, ""}},
       {{"B", {cam + "#2"}}}},
  };
  for (const Order& order : orders) EXPECT_EQ(play(order), order.written) << order.name;
}

TEST(Md5QueueTest, AReportedPathLeadsNowhereOutsideItsProject) {
  fs::create_directories(project_path("Here") / "GPS/Rover");
  ASSERT_TRUE(replace_file(project_path("Here") / "GPS/Rover/x_I.imr", "x"));
  EXPECT_TRUE(project_holds_file("Here", "GPS/Rover/x_I.imr"));
  for (const std::string_view path : {"", "GPS/Rover", "/tfcard/ZELTA_ALL/Here/GPS/Rover/x_I.imr",
                                      "../Here/GPS/Rover/x_I.imr", "GPS/../GPS/Rover/x_I.imr"}) {
    EXPECT_FALSE(project_holds_file("Here", path)) << path;
  }
  EXPECT_FALSE(project_holds_file("..", "ZELTA_ALL/Here/GPS/Rover/x_I.imr"));
}

class ProjectRecorderTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(kProjectRoot); }

  Result open(const std::string& name) { return recorder_.open({.name = name}, 0); }

  Settings settings_;
  LogArchiver archiver_{""};
  ProjectRecorder recorder_{settings_, archiver_, ""};
};

TEST_F(ProjectRecorderTest, AnUnreadableInformationFileDropsItsRecordAndTheNextProjectGetsItsOwn) {
  ASSERT_EQ(open("Broken"), kOk);
  recorder_.prepare_for_stop();
  ASSERT_TRUE(replace_file(project_path("Broken") / "INFO/info.json", "{ not json"));
  ASSERT_TRUE(replace_file(project_path("Broken") / "lost.imr", "x"));
  Md5Queue& queue = recorder_.md5_queue();
  queue.ux_md5_info_input(record("lost.imr"));
  EXPECT_TRUE(queue.ux_md5_info_write_monitor());
  EXPECT_FALSE(queue.ux_md5_info_write_monitor());

  ASSERT_EQ(open("Next"), kOk);
  recorder_.prepare_for_stop();
  ASSERT_TRUE(replace_file(project_path("Next") / "kept.imr", "x"));
  queue.ux_md5_info_input(record("kept.imr"));
  queue.write_all_waiting();
  EXPECT_EQ(listed("Next"), std::vector<std::string>{"kept.imr"});
}

TEST_F(ProjectRecorderTest, DigestsOfARemovedProjectStayOutOfANewOneOfTheSameName) {
  ASSERT_EQ(open("Same"), kOk);
  recorder_.prepare_for_stop();
  recorder_.close(0);
  // Reported after the stop, and not yet written when the app removes the project.
  ASSERT_TRUE(replace_file(project_path("Same") / "old_I.imr", "x"));
  recorder_.md5_queue().ux_md5_info_input(record("old_I.imr"));
  ASSERT_EQ(project_remove("Same"), kOk);

  ASSERT_EQ(open("Same"), kOk);
  recorder_.close_on_exit();
  EXPECT_TRUE(listed("Same").empty());
}

TEST_F(ProjectRecorderTest, EveryMarkAndRemovalReachesTheFileAtOnce) {
  ASSERT_EQ(open("Marked"), kOk);
  const fs::path file = project_path("Marked") / "GPS/Ctrl/ctrl.point";
  ControlPoints& points = recorder_.control_points();
  EXPECT_EQ(points.ctrl_point_record_add("A,1\r\n"), kOk);
  EXPECT_EQ(read_file(file), "A,1\r\n");
  EXPECT_EQ(points.ctrl_point_record_add("B,1\r\n"), kOk);
  EXPECT_EQ(points.ctrl_point_record_add("C,1\r\n"), kOk);
  EXPECT_EQ(points.ctrl_point_record_remove("B"), kOk);
  EXPECT_EQ(read_file(file), "A,1\r\nC,1\r\n");

  // A point that cannot reach the card is not kept, and one that cannot leave it stays.
  fs::remove_all(file.parent_path());
  EXPECT_EQ(points.ctrl_point_record_add("D,1\r\n"), kErrFailed);
  EXPECT_EQ(points.ctrl_point_record_remove("A"), kErrFileIo);
  EXPECT_EQ(points.ctrl_point_record_remove("B"), kErrFailed);
  EXPECT_EQ(points.lines(), (std::vector<std::string>{"A,1\r\n", "C,1\r\n"}));
}

TEST_F(ProjectRecorderTest, TheEndOfTheServiceClosesAnOpenProjectAsAStopWould) {
  ASSERT_EQ(open("Cut"), kOk);
  ASSERT_EQ(recorder_.control_points().ctrl_point_record_add("A,1\r\n"), kOk);
  recorder_.set_work_time(42);
  ASSERT_TRUE(replace_file(project_path("Cut") / "data.bin", std::string(100'000, 'x')));
  // Refused while the project runs, as the recorders' reports are when they are ended first.
  recorder_.md5_queue().ux_md5_info_input(record("data.bin"));

  recorder_.close_on_exit();
  const fs::path file = project_path("Cut") / "GPS/Ctrl/ctrl.point";
  EXPECT_EQ(read_file(file), "A,1\r\n");
  const nlohmann::json info = info_of("Cut");
  EXPECT_EQ(info["WorkingTime"], 42);
  EXPECT_GE(info["FileSize"], 100'000);
  EXPECT_EQ(listed("Cut"), std::vector<std::string>{"data.bin"});

  // The main thread, still running, neither closes it again nor writes older figures.
  recorder_.monitor_tick(true, std::chrono::hours(1));
  recorder_.save_progress();
  recorder_.close(0);
  EXPECT_EQ(info_of("Cut"), info);
  EXPECT_EQ(recorder_.ux_total_proj_num_get(), 0U);
}

}  // namespace
}  // namespace qz::ux
