#pragma once

#include <memory>

#include "framework/app/app.h"
#include "services/qz_core/ftest/ft_app.h"
#include "services/qz_core/ftest/ft_file.h"
#include "services/qz_core/ftest/ft_slam.h"

namespace qz::ftest {

// The factory test: the command channel, the file channel and the app-link client with its bus
// bridge. Once started it must live as long as the process, which it ends when a channel cannot
// be opened.
class FactoryTest {
 public:
  FactoryTest();
  ~FactoryTest();

  task_cfg task_cfg_ftest();
  msg_cfg msg_cfg_ftest();

 private:
  Result ft_init();

  FactorySettings settings_;
  SftpView sftp_;
  SlamLink slam_{sftp_};
  std::unique_ptr<CommandServer> commands_;
  std::unique_ptr<FileChannel> files_;
};

}  // namespace qz::ftest
