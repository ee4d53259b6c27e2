// Fuzzes fxbank-studio's request handling, with no socket: the input is
// read as a request (a line "METHOD TARGET", header lines "Name: value" up
// to an empty line, then the body) and handed to the API over a scratch
// folder of two banks. Whatever the request, the answer must be one of
// the statuses that the API gives, be JSON
// (but for the page and the 204 of a ping), refuse a wrong Host with 421
// and a missing token with 403, agree with the refusal of the head alone,
// and leave the source banks as they were. What a build makes is removed
// again after each input.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "studio/api.h"
#include "studio/web.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
  if (!ok) std::abort();
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The scratch folder: banks ONE and TWO (TWO's program 8 a twin of ONE's
// program 1) and a config MIX.
struct Folder {
  fs::path root;
  std::set<fs::path> kept;
  std::string one_bin, two_bin;
  Folder() {
    char tmpl[] = "/tmp/fxbank-fuzz-XXXXXX";
    check(mkdtemp(tmpl) != nullptr);
    root = tmpl;
    for (const char* bank : {"ONE", "TWO"}) {
      std::string bin;
      for (int p = 0; p < 8; ++p) bin += std::string(512, static_cast<char>(bank[1] + p));
      if (bank[1] == 'W') bin.replace(std::size_t{7} * 512, 512, std::string(512, 'N'));
      fs::create_directory(root / bank);
      std::ofstream(root / bank / (std::string(bank) + ".bin"), std::ios::binary) << bin;
      std::ofstream(root / bank / (std::string(bank) + ".txt"), std::ios::binary)
          << "P1,first\nP2,second\n";
      (bank[1] == 'N' ? one_bin : two_bin) = bin;
    }
    std::ofstream(root / "MIX.cfg") << "ONE 1 TWO 2 ONE 3 TWO 4 ONE 5 TWO 6 ONE 7 TWO 8\n";
    for (const auto& e : fs::recursive_directory_iterator(root)) kept.insert(e.path());
  }
  // Removes what the last input made.
  void tidy() const {
    for (const auto& e : fs::directory_iterator(root)) {
      if (kept.count(e.path()) == 0) fs::remove_all(e.path());
    }
  }
};

Request parse(const std::string& in) {
  Request req;
  std::size_t at = in.find('\n');
  const std::string first = in.substr(0, at);
  const std::size_t space = first.find(' ');
  req.method = first.substr(0, space);
  req.target = space == std::string::npos ? "/" : first.substr(space + 1);
  while (at != std::string::npos && at + 1 <= in.size()) {
    const std::size_t next = in.find('\n', at + 1);
    const std::string line =
        in.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next;
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    req.headers.emplace_back(line.substr(0, colon),
                             colon == std::string::npos ? "" : line.substr(colon + 1));
  }
  if (at != std::string::npos) req.body = in.substr(at + 1);
  return req;
}

std::string header(const Response& res, const std::string& name) {
  for (const auto& h : res.headers) {
    if (h.first == name) return h.second;
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  static Api studio(folder.root.string(), "t0k3n", 4096);
  const Request req = parse(std::string(reinterpret_cast<const char*>(data), size));
  Response head;
  const bool refused = studio.refuses_head(req, head);
  const Response res = studio.handle(req);

  static const std::set<int> statuses = {200, 204, 400, 403, 404, 405,
                                         409, 411, 413, 415, 421, 500};
  check(statuses.count(res.status) == 1);
  check(!refused || (res.status == head.status && res.text() == head.text()));
  int hosts = 0;
  bool right_host = false;
  int tokens = 0;
  bool right_token = false;
  for (const auto& h : req.headers) {
    std::string name = h.first;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "host") {
      ++hosts;
      std::string v = h.second;
      for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      right_host = v == "127.0.0.1:4096" || v == "localhost:4096";
    }
    if (name == "x-fxbank-token") {
      ++tokens;
      right_token = h.second == "t0k3n";
    }
  }
  if (hosts != 1 || !right_host) check(res.status == 421);
  const bool api = req.target.compare(0, 5, "/api/") == 0;
  if (res.status != 421 && req.method != "OPTIONS" && api && (tokens != 1 || !right_token)) {
    check(res.status == 403);
  }
  const std::string type = header(res, "Content-Type");
  if (res.status == 204) {
    check(res.text().empty());
  } else if (api || res.status != 200) {
    check(type == "application/json; charset=utf-8");
    const nlohmann::json j = nlohmann::json::parse(res.text(), nullptr, false);
    check(j.is_object());
    if (res.status >= 400) check(j.contains("problem"));
  } else {
    // A page's file, by its path without the query.
    const std::string path = req.target.substr(0, req.target.find('?'));
    check(find_web_file(path == "/" ? "/index.html" : path) != nullptr);
  }
  check(slurp(folder.root / "ONE" / "ONE.bin") == folder.one_bin);
  check(slurp(folder.root / "TWO" / "TWO.bin") == folder.two_bin);
  if (req.target.compare(0, 10, "/api/build") == 0) folder.tidy();
  return 0;
}
