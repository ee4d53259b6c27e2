// studio_phases FOLDER [RUNS]: what the first GET /api/banks after a change
// of FOLDER costs, phase by phase, for bench/studio.sh. Each phase is timed
// RUNS times (default 11), each time after a change (a folder made and
// removed in FOLDER), and its median printed in milliseconds:
//   stamp     the library's stamp, walked again after the change;
//   reads     the listing's reads alone (list_banks, nothing shown);
//   twins     the same with the programs grouped (list_banks_with_twins);
//   answer    the whole request, stamp, listing and JSON (Api::handle);
//   json      answer less stamp and twins: writing the answer and the rest.
// Started in no folder of its own: FOLDER is a path from the working folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/listing.h"
#include "studio/api.h"
#include "studio/library_stamp.h"
#include "studio/twins.h"

namespace {

constexpr unsigned port = 4096;
const char token[] = "phases";

void change(const std::string& folder) {
  const std::string path = folder + "/.change";
  if (::mkdir(path.c_str(), 0755) != 0 || ::rmdir(path.c_str()) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// The median of runs of what, each after a change, in milliseconds.
double median_ms(const std::string& folder, unsigned long runs, const std::function<void()>& what) {
  std::vector<double> ms;
  for (unsigned long i = 0; i < runs; ++i) {
    change(folder);
    const auto start = std::chrono::steady_clock::now();
    what();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    ms.push_back(took.count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    (void)std::fprintf(stderr, "usage: studio_phases FOLDER [RUNS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  char* end = nullptr;
  const unsigned long runs = argc == 3 ? std::strtoul(argv[2], &end, 10) : 11;
  if ((argc == 3 && *end != '\0') || runs == 0) {
    (void)std::fprintf(stderr, "studio_phases: RUNS is a number of at least 1\n");
    return 2;
  }
  // The first stamp sets up the watch, as the studio's start does.
  (void)library_stamp(folder);
  std::size_t banks = 0;
  const double stamp = median_ms(folder, runs, [&] { (void)library_stamp(folder); });
  const double reads = median_ms(folder, runs, [&] {
    banks = 0;
    (void)list_banks(folder, [&](const BankRecord&) { ++banks; });
  });
  const double twins = median_ms(folder, runs, [&] {
    std::string out;
    (void)list_banks_with_twins(folder, out, [](const ListedBank&) {});
  });
  Api api(folder, token, port);
  const Request req{"GET",
                    "/api/banks",
                    {{"Host", "127.0.0.1:" + std::to_string(port)}, {"X-Fxbank-Token", token}},
                    ""};
  std::size_t bytes = 0;
  const double answer = median_ms(folder, runs, [&] {
    const Response res = api.handle(req);
    if (res.status != 200) {
      (void)std::fprintf(stderr, "studio_phases: GET /api/banks answered %d\n", res.status);
      std::exit(1);
    }
    bytes = res.text().size();
  });
  std::printf("%8s %10s %9s %9s %9s %9s %9s\n", "banks", "bytes", "stamp_ms", "reads_ms",
              "twins_ms", "answer_ms", "json_ms");
  std::printf("%8zu %10zu %9.2f %9.2f %9.2f %9.2f %9.2f\n", banks, bytes, stamp, reads, twins,
              answer, answer - stamp - twins);
  return 0;
}
