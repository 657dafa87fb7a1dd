#include "services/qz_ux/storage/card.h"

#include "framework/hal/emmc/emmc.h"
#include "framework/hal/wifi/defaults.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "services/qz_ux/common/board.h"
#include "services/qz_ux/storage/folder.h"

namespace qz::ux {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCardDevice = "/dev/mmcblk1p1";
constexpr const char* kTransferFolder = "/home/sftp/tfcard";

std::optional<std::string> short_form_or_log(std::string_view serial) {
  const auto short_form = serial_short_form(serial);
  if (!short_form) QZ_LOG_ERROR("sn length error!");
  return short_form;
}

// Unmounts the card, runs the job on its device and mounts it again. False when any of it failed.
template <typename Job>
bool with_card_unmounted(Job job) {
  const auto unmount = [](const char* folder) {
    if (hal_emmc_is_mounted(folder)) hal_emmc_umount(folder);
    return !hal_emmc_is_mounted(folder);
  };
  if (!unmount(kTransferFolder) || !unmount(kCardFolder)) return false;
  flush_file_systems();
  const bool done = job();
  const bool mounted = run_program({"mount", kCardDevice, kCardFolder}).ok();
  flush_file_systems();
  return done && mounted;
}

bool copy_to_userconfig(const fs::path& file) {
  QZ_LOG_INFO("cp %s to /userconfig/", file.c_str());
  const auto content = read_file(file);
  return content && replace_file("/userconfig" / file.filename(), *content);
}

}  // namespace

void ux_tf_label_check(std::string_view serial) {
  const auto short_form = short_form_or_log(serial);
  if (!short_form) return;
  const std::string expected = "SLAM-" + *short_form;
  const ProgramResult answer = run_program_for_output({"exfatlabel", kCardDevice});
  if (!answer.ok() || answer.output.empty()) {
    QZ_LOG_ERROR("%s", answer.exit_code < 0 ? "popen error" : "fgets error");
    return;
  }
  const std::string actual(split(answer.output, '\n').front());
  if (actual.starts_with(expected)) {
    QZ_LOG_INFO("tf label:%s", actual.c_str());
    return;
  }
  QZ_LOG_WARN("label not match, expect:%s, actual:%s", expected.c_str(), actual.c_str());
  if (with_card_unmounted([&] {
        return run_program({"exfatlabel", kCardDevice, expected}).ok();
      })) {
    QZ_LOG_INFO("label set to:%s", expected.c_str());
  } else {
    QZ_LOG_ERROR("cannot set the card's label");
  }
}

void ux_tf_dir_unlock() {
  if (hal_emmc_is_mounted(kTransferFolder)) return;
  if (dir_create(kTransferFolder) != kOk ||
      !run_program({"mount", "--bind", kCardFolder, kTransferFolder}).ok()) {
    QZ_LOG_ERROR("cannot show the card at %s", kTransferFolder);
  }
  flush_file_systems();
}

void ux_tf_cmd_check(const LogArchiver& archiver) {
  constexpr std::string_view kTrigger = "getlog_";
  constexpr std::size_t kDateLength = 8;
  for (const fs::path& file : files_in(kCardFolder)) {
    const std::string name = file.filename();
    if (name.starts_with(kTrigger) &&
        archiver.log_zip_get_date_logs_ex(name.substr(kTrigger.size(), kDateLength), kCardFolder)) {
      QZ_LOG_INFO("rm tfcard cmd:%s", file.c_str());
      remove_entry(file);
    }
  }
}

void ux_tf_config_check(std::string_view serial) {
  const auto short_form = short_form_or_log(serial);
  if (!short_form) return;
  const fs::path folder = fs::path(kCardFolder) / (*short_form + "_config");
  if (!entry_exists(folder)) return;

  bool all_copied = true;
  for (const char* name : {"zt27_calibration_sec.json", "fisheye.yaml"}) {
    if (entry_exists(folder / name)) all_copied &= copy_to_userconfig(folder / name);
  }
  if (!all_copied) {
    QZ_LOG_ERROR("keeping %s: not all of it could be copied", folder.c_str());
    return;
  }
  QZ_LOG_INFO("rm %s", folder.c_str());
  remove_entry(folder);
  flush_file_systems();
}

Result format_card(std::string_view serial) {
  std::vector<std::string> mkfs = {"mkfs.exfat", kCardDevice};
  if (const auto short_form = serial_short_form(serial)) {
    mkfs.insert(mkfs.begin() + 1, {"-n", "SLAM-" + *short_form});
  }
  const bool formatted = with_card_unmounted([&] {
    if (!run_program(mkfs).ok()) return false;
    flush_file_systems();
    run_program({"fsck.exfat", kCardDevice});
    return true;
  });
  if (hal_emmc_is_mounted(kCardFolder)) ux_tf_dir_unlock();
  return formatted ? kOk : kErrFailed;
}

}  // namespace qz::ux
