/*
 * Thin wrappers over C stdio, in which an empty file pointer turns printing and flushing into
 * no-ops.
 */
#include "libs/inclino/trace/text_log.h"

namespace qz::inclino {

bool TextLog::open(const char* path, const char* mode) {
  // Closed first, so that its buffered text is on file before the same path is opened again.
  close();
  file_.reset(std::fopen(path, mode));
  return is_open();
}

void TextLog::print(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  vprint(format, arguments);
  va_end(arguments);
}

void TextLog::vprint(const char* format, std::va_list arguments) {
  if (file_) std::vfprintf(file_.get(), format, arguments);
}

void TextLog::flush() {
  if (file_) std::fflush(file_.get());
}

}  // namespace qz::inclino
