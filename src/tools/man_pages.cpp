// Build-time tool: writes the manual pages of the command tree, one file
// each, into the directory given. Usage: tarvo_man_pages DIR
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cmd/manual.h"
#include "cmd/root.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  tarvo::cmd::ReadOnlyTree tree;
  for (const tarvo::cli::ManPage& page : tarvo::cli::manPages(tree.root(), tarvo::cmd::manual())) {
    std::filesystem::path path = std::filesystem::path(argv[1]) / page.file_name;
    std::ofstream out(path, std::ios::binary);
    out << page.text;
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  return 0;
}
