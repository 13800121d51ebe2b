// compose: turns the game's scores into its music files.
//
//   compose [-o FOLDER] SCORE...
//
// Each score names the file it makes; its extension (.xm or .s3m) picks the format. The files go
// to FOLDER (default: the current folder).
#include "layout.h"
#include "s3m_writer.h"
#include "score_parser.h"
#include "xm_writer.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The size test must come first, since the unsigned subtraction would wrap for a name shorter
  // than the tail. For "a.xm" and ".xm" the comparison starts at 4 - 3 = 1.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::uint8_t> write_module(const compose::Module& module) {
  // The match is case-sensitive, so a name ending in ".XM" reaches the throw below.
  if (ends_with(module.file, ".xm")) return compose::write_xm(module);
  if (ends_with(module.file, ".s3m")) return compose::write_s3m(module);
  throw std::runtime_error("the file name must end in .xm or .s3m: " + module.file);
}

void compose_one(const std::string& score_path, const std::string& folder) {
  compose::Module module = compose::lay_out(compose::parse_score(read_file(score_path)));
  // The bytes are complete before the output is opened with trunc, so a bad score or extension
  // leaves an earlier file untouched.
  std::vector<std::uint8_t> bytes = write_module(module);
  std::string path = folder + "/" + module.file;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this check also catches a folder that
  // does not exist.
  if (!out) throw std::runtime_error("cannot write " + path);
  std::cout << path << ": " << bytes.size() << " bytes, " << module.patterns.size() << " patterns\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = ".";
  std::vector<std::string> scores;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The folder applies to every score, even those named before it, and the last -o wins. A final
    // "-o" with nothing after it is taken as a score path.
    if (arg == "-o" && i + 1 < argc) folder = argv[++i];
    else scores.push_back(arg);
  }
  if (scores.empty()) {
    std::cerr << "usage: compose [-o FOLDER] SCORE...\n";
    return 2;
  }
  // Scores are handled in order and the first failure ends the run, leaving the files already
  // written in place.
  for (const std::string& score : scores) {
    try {
      compose_one(score, folder);
    } catch (const std::exception& e) {
      std::cerr << score << ": " << e.what() << "\n";
      return 1;
    }
  }
  return 0;
}
