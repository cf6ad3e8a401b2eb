// make-manual-page SOURCE OUTPUT: writes the manual page, its option list filled in from the
// option table (manual_options.h). Run by the build; a page that disagrees with the table fails it.
#include <unistd.h>

#include <fmt/format.h>

#include "main/command_line/manual_options.h"
#include "main/data_dir.h"
#include "sys/file_ops.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    qv::write_all(STDERR_FILENO, "usage: make-manual-page SOURCE OUTPUT\n");
    return 2;
  }
  auto source = qv::read_file(argv[1]);
  if (!source) {
    qv::write_all(STDERR_FILENO,
                  fmt::format("make-manual-page: {}: {}\n", argv[1], source.error()));
    return 1;
  }
  auto page = qv::fill_manual_options(*source, qv::kDataDir);
  if (!page) {
    qv::write_all(STDERR_FILENO, fmt::format("make-manual-page: {}: {}\n", argv[1], page.error()));
    return 1;
  }
  if (!qv::write_file(argv[2], *page)) {
    qv::write_all(STDERR_FILENO, fmt::format("make-manual-page: cannot write {}\n", argv[2]));
    return 1;
  }
  return 0;
}
