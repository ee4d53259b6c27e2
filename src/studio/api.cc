#include "studio/api.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/bank_files.h"
#include "core/build.h"
#include "core/config_files.h"
#include "core/listing.h"
#include "core/messages.h"
#include "core/studio_build.h"
#include "studio/api_messages.h"
#include "studio/json_body.h"
#include "studio/library_stamp.h"
#include "studio/twins.h"
#include "studio/web.h"
#include "sys/studio.h"

using nlohmann::json;

namespace {

// The value of key in a query (a=1&b=2), decoded; false if it is not
// there once or does not decode.
bool query_value(const std::string& query, const std::string& key, std::string& value) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  const auto decode = [&](const std::string& in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (in[i] == '+') {
        out.push_back(' ');
      } else if (in[i] != '%') {
        out.push_back(in[i]);
      } else {
        if (i + 2 >= in.size()) return false;
        const int hi = hex(in[i + 1]);
        const int lo = hex(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
      }
    }
    return true;
  };
  unsigned found = 0;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string part = query.substr(start, end - start);
    const std::size_t eq = part.find('=');
    std::string k;
    if (decode(part.substr(0, eq), k) && k == key) {
      if (eq == std::string::npos || !decode(part.substr(eq + 1), value)) return false;
      ++found;
    }
    start = end + 1;
  }
  return found == 1;
}

// The query of a target: what follows its '?', or empty.
std::string query_of(const std::string& target) {
  const std::size_t q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// The body as JSON; false with the refusal in res.
bool body_json(const Request& req, json& j, Response& res) {
  switch (parse_body(req.body, j)) {
    case JsonBody::ok:
      return true;
    case JsonBody::too_deep:
      res = refusal(400, api_text(ApiText::json_too_deep));
      break;
    case JsonBody::not_json:
      res = refusal(400, api_text(ApiText::not_json));
      break;
    case JsonBody::string_too_long:
      res = refusal(400, api_text(ApiText::json_string_too_long));
      break;
  }
  return false;
}

// The entries of a request's "entries": eight of a bank that a config can
// name and a program number; false with the text of the first that is
// not.
bool entries_of(const json& j, Entries& entries, std::string& problem) {
  const auto list = j.find("entries");
  if (list == j.end() || !list->is_array() || list->size() != programs_per_bank) {
    problem = api_text(ApiText::eight_entries);
    return false;
  }
  for (unsigned k = 1; k <= programs_per_bank; ++k) {
    const json& e = (*list)[k - 1];
    const std::string* bank = string_member(e, "bank");
    if (bank == nullptr || !fits_a_config(*bank)) {
      problem = entry_bank_text(k);
      return false;
    }
    const auto program = e.find("program");
    if (program == e.end() || !program->is_number_integer()) {
      problem = entry_program_text(k);
      return false;
    }
    const bool in_range = program->is_number_unsigned()
                              ? is_program_number(program->get<std::uint64_t>())
                              : is_program_number(program->get<std::int64_t>());
    if (!in_range) {
      problem = illegal_number_text(program->dump(), k);
      return false;
    }
    entries[k - 1].bank = *bank;
    entries[k - 1].program = static_cast<std::uint32_t>(program->get<std::int64_t>());
  }
  return true;
}

// The status of an answer to a build or check that ended so.
int status_of(const BuildOutcome& outcome) {
  switch (blame(outcome)) {
    case Blame::none:
      return 200;
    case Blame::request:
      return 400;
    case Blame::in_the_way:
      return 409;
    case Blame::system:
      return 500;
  }
  return 500;
}

Response build_answer(int status, bool created, const std::string& report,
                      const std::string& problem) {
  return json_answer(status, json{{"created", created},
                                  {"report", report},
                                  {"problem", problem.empty() ? json(nullptr) : json(problem)}});
}

Response build_refusal(int status, const std::string& problem) {
  return build_answer(status, false, "", problem);
}

// Collects a build's texts: both streams, in order.
class Report : public TextSink {
 public:
  void out(const std::string& text) override { all += text; }
  void err(const std::string& text) override { all += text; }
  void flush() override {}
  std::string all;
};

// The answers of GET /api/banks and GET /api/library, made from one
// listing of the banks of folder as they are now.
struct Answers {
  Response banks;
  // cppcheck-suppress unusedStructMember
  Response library;  // read by Api::library, through Listings
};

// For each bank of a listing that holds a program of the same bytes as
// another's, the rank of its bin file's age among those banks' (0 for the
// oldest; banks of one time share a rank); -1 for every other bank. The
// copy in the oldest bin file is the likely original of its twins.
class Ages {
 public:
  // Notes the bank listed next: its name, and with groups its programs'
  // groups of the same bytes (numbered from 0), or none for a bank that
  // shows no programs.
  void note(const std::string& name, const unsigned* groups) {
    banks_.push_back({name, {}});
    if (groups == nullptr) return;
    banks_.back().groups.assign(groups, groups + programs_per_bank);
    for (unsigned n = 0; n < programs_per_bank; ++n) {
      if (groups[n] >= copies_.size()) copies_.resize(groups[n] + 1, 0);
      ++copies_[groups[n]];
    }
  }

  // The ranks, as a JSON array in the order of the banks noted. Each bank
  // with a twin has its bin file's time read now, one call each.
  std::string ranks(const std::string& folder) const {
    std::vector<std::uint64_t> times(banks_.size(), 0);
    std::vector<bool> aged(banks_.size(), false);
    std::vector<std::uint64_t> seen;
    for (std::size_t b = 0; b < banks_.size(); ++b) {
      bool twin = false;
      for (const unsigned g : banks_[b].groups) twin = twin || copies_[g] > 1;
      std::uint64_t size = 0;
      bool link = false;
      if (twin &&
          sys::stamp_of(in_folder(folder, bank_paths(banks_[b].name).bin), times[b], size, link)) {
        aged[b] = true;
        seen.push_back(times[b]);
      }
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    std::string text = "[";
    for (std::size_t b = 0; b < banks_.size(); ++b) {
      if (b > 0) text += ',';
      text +=
          aged[b]
              ? std::to_string(std::lower_bound(seen.begin(), seen.end(), times[b]) - seen.begin())
              : "-1";
    }
    return text + "]";
  }

 private:
  struct Bank {
    std::string name;
    std::vector<unsigned> groups;
  };
  std::vector<Bank> banks_;
  std::vector<unsigned> copies_;  // how many programs each group holds
};

// An answer of 200 with the JSON text out, held to be shared.
Response shared_answer(std::string&& out) {
  Response res = json_text_answer(200, std::string());
  res.shared = std::make_shared<const std::string>(std::move(out));
  return res;
}

Answers listed_answers(const std::string& folder) {
  Ages ages;
  std::string out;
  std::string page;
  out += "{\"folder\":";
  append_json_string(out, sys::full_path(folder));
  page = out;
  out += ",\"banks\":[";
  page += ",\"banks\":[";
  bool first = true;
  const Listed listed =
      list_banks_with_twins(folder, out, {{&page, "0"}}, [&](const ListedBank& l) {
        const bool usable = l.pickable && l.state.problem == BankState::none;
        ages.note(l.state.name, usable ? l.group : nullptr);
        // Room for the usual bank, so that the answer is not copied as it grows.
        if (first) {
          out.reserve(out.size() + l.at_most * 1024);
          page.reserve(page.size() + l.at_most * 512);
        }
        out += first ? "{\"name\":" : ",{\"name\":";
        page += first ? "{\"name\":" : ",{\"name\":";
        first = false;
        append_json_string(out, l.state.name);
        append_json_string(page, l.state.name);
        out += ",\"programs\":[";
        page += ",\"lines\":[";
        for (unsigned n = 0; usable && n < programs_per_bank; ++n) {
          out += n == 0 ? "{\"number\":" : ",{\"number\":";
          out += static_cast<char>('1' + n);
          out += ",\"line\":";
          // The line written as JSON once, for both texts.
          const std::size_t line_at = out.size();
          append_json_string(out, l.lines[n]);
          if (n > 0) page += ',';
          page.append(out, line_at, out.size() - line_at);
          out += ",\"twin\":";
          l.twin_here(n);
          out += '}';
        }
        page += "],\"twins\":[";
        for (unsigned n = 0; usable && n < programs_per_bank; ++n) {
          if (n > 0) page += ',';
          l.twin_here(n, 1);
        }
        out += "],\"problem\":";
        page += "],\"problem\":";
        if (usable) {
          out += "null";
          page += "null";
        } else {
          const std::string problem =
              l.pickable ? bank_problem_text(l.state) : name_not_utf8_text(l.state.name);
          append_json_string(out, problem);
          append_json_string(page, problem);
        }
        out += '}';
        page += '}';
      });
  if (listed.result != Listed::done) {
    const Response refused = refusal(500, listing_failed_text(listed));
    return {refused, refused};
  }
  std::vector<std::string> configs;
  (void)list_configs(folder, configs);
  std::string tail = ",\"configs\":[";
  for (std::size_t i = 0; i < configs.size(); ++i) {
    if (i > 0) tail += ",";
    append_json_string(tail, configs[i]);
  }
  tail += "]}";
  out += "]" + tail;
  page += "],\"ages\":" + ages.ranks(folder) + tail;
  return {shared_answer(std::move(out)), shared_answer(std::move(page))};
}

}  // namespace

const Api::Route Api::routes_[] = {
    {"GET", "/api/banks", &Api::banks},    // the banks, their programs' twins, the configs
    {"GET", "/api/config", &Api::config},  // a config, entry by entry
    {"GET", "/api/ping", &Api::ping},      // the studio is there
    {"POST", "/api/check", &Api::check},   // can a bank of this name be built
    {"POST", "/api/build", &Api::build},   // build it, and record its config
    {"POST", "/api/quit", &Api::quit},     // the studio stops
    {"GET", "/api/stamp", &Api::stamp},    // changes when the banks do
    // The banks as the page reads them, made with /api/banks.
    {"GET", "/api/library", &Api::library},
};

struct Api::Listings {
  using Answer = std::shared_future<std::shared_ptr<const Answers>>;

  explicit Listings(std::string folder) : folder(std::move(folder)) {}

  // The answer for the banks as they are now: the one made for the
  // folder's stamp, or being made for it, or else a new one, made here.
  std::shared_ptr<const Answers> answer() {
    const std::string stamp = library_stamp(folder);
    std::promise<std::shared_ptr<const Answers>> made;
    Answer wanted;
    unsigned mine = 0;
    {
      const std::lock_guard<std::mutex> hold(lock);
      if (!listed.valid() || listed_stamp != stamp) {
        listed = made.get_future().share();
        listed_stamp = stamp;
        mine = ++number;
      }
      wanted = listed;
    }
    if (mine == 0) return wanted.get();
    try {
      auto res = std::make_shared<const Answers>(listed_answers(folder));
      ++made_count;
      // A folder that could not be read is tried again by the next request.
      if (res->banks.status != 200) forget(mine);
      made.set_value(std::move(res));
    } catch (...) {
      forget(mine);
      made.set_exception(std::current_exception());
    }
    return wanted.get();
  }

  // Drops the listing held, so that the next request lists again.
  void drop() {
    const std::lock_guard<std::mutex> hold(lock);
    listed = Answer();
  }

  const std::string folder;
  std::atomic<unsigned> made_count{0};

 private:
  // Drops listing n, unless another has taken its place already.
  void forget(unsigned n) {
    const std::lock_guard<std::mutex> hold(lock);
    if (number == n) listed = Answer();
  }

  std::mutex lock;
  std::string listed_stamp;
  Answer listed;
  unsigned number = 0;  // of the listing held in listed
};

// A build on a thread of its own, so that its request is answered when the
// studio stops, even while the build waits on a slow disk: then it is
// given up, unless its moves have begun, and the process may end with the
// thread still waiting.
struct Api::Run {
  Run(std::string folder, std::string name, const Entries& entries)
      : folder(std::move(folder)), name(std::move(name)), entries(entries) {}

  // The build, on its thread.
  void build() {
    RecordedBuild made = build_and_record(folder, name, entries, texts, &gate);
    gate.ended();
    const std::lock_guard<std::mutex> hold(lock);
    built = std::move(made);
    ended = true;
    changed.notify_all();
  }

  // Waits for the build's end or its giving up: true if it ended, and
  // built and report are its own then.
  bool wait() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return ended || given_up; });
    return !given_up;
  }

  // Gives the build up, or else waits for its end.
  void stop() {
    if (!gate.give_up()) {
      (void)wait();
      return;
    }
    const std::lock_guard<std::mutex> hold(lock);
    given_up = true;
    changed.notify_all();
  }

  const std::string folder;
  const std::string name;
  const Entries entries;
  BuildStop gate;
  Report report;
  BuildTexts texts{report};
  std::mutex lock;
  std::condition_variable changed;
  RecordedBuild built;
  bool ended = false;
  bool given_up = false;
};

Api::Api(std::string folder, std::string token, unsigned port)
    : listings_(std::make_shared<Listings>(folder)),
      folder_(std::move(folder)),
      gate_(std::move(token), port) {}

void Api::list_ahead() {
  std::thread([listings = listings_] { (void)listings->answer(); }).detach();
}

unsigned Api::listings_made() const { return listings_->made_count; }

Response Api::banks(const Request&) { return listings_->answer()->banks; }

Response Api::library(const Request&) { return listings_->answer()->library; }

bool Api::refuses_head(const Request& req, Response& res) const {
  return ::refuses_head(gate_, req, res);
}

Response Api::handle(const Request& req) {
  Response res;
  if (refuses(gate_, req, res)) return res;
  const std::string path = req.target.substr(0, req.target.find('?'));
  for (const Route& r : routes_) {
    if (path != r.path) continue;
    const bool get = req.method == "GET" || req.method == "HEAD";
    if (req.method != r.method && !(get && std::string(r.method) == "GET"))
      return refusal(405, wrong_method_text(r.path, r.method));
    return (this->*r.handler)(req);
  }
  if (path.compare(0, 5, "/api/") == 0) return refusal(404, api_text(ApiText::no_such_request));
  return page(req, path);
}

Response Api::page(const Request& req, const std::string& path) const {
  const WebFile* file = find_web_file(path == "/" ? "/index.html" : path);
  if (file == nullptr) return refusal(404, api_text(ApiText::no_such_page));
  if (req.method != "GET" && req.method != "HEAD")
    return refusal(405, api_text(ApiText::page_takes_get));
  Response res;
  res.headers.emplace_back("Content-Type", file->type);
  res.body.assign(reinterpret_cast<const char*>(file->data), file->size);
  return res;
}

Response Api::config(const Request& req) {
  std::string name;
  if (!query_value(query_of(req.target), "name", name))
    return refusal(400, api_text(ApiText::config_query));
  const BuildOutcome named = check_new_name(name);
  if (named.result != Built::created) return refusal(400, outcome_text(named, name));
  ConfigLines places;
  const ConfigRead read = read_config_lines(folder_, name, places);
  if (read != ConfigRead::ok) {
    const int status = read == ConfigRead::cannot_open     ? 404
                       : read == ConfigRead::no_descriptor ? 500
                                                           : 400;
    return refusal(status, config_read_text(read, name));
  }
  json list = json::array();
  for (unsigned k = 0; k < programs_per_bank; ++k) {
    if (!places[k]) {
      list.push_back(nullptr);
      continue;
    }
    const ConfigLine& e = *places[k];
    const std::string problem = config_line_text(e, k + 1);
    json entry = {{"bank", nullptr},
                  {"program", nullptr},
                  {"problem", problem.empty() ? json(nullptr) : json(problem)}};
    if (e.read == ReadEntry::cannot_parse) {
      entry["line"] = e.line;
      entry["words"] = config_line_words(e);
    } else {
      entry["bank"] = e.entry.bank;
      entry["program"] = e.entry.program;
    }
    list.push_back(std::move(entry));
  }
  return json_answer(200, json{{"name", name}, {"entries", std::move(list)}});
}

Response Api::ping(const Request&) {
  Response res;
  res.status = 204;
  return res;
}

// The library's stamp, which changes when its banks do: the page asks for
// it while it is in view, and for the listing again when it changes.
Response Api::stamp(const Request&) {
  return json_answer(200, json{{"stamp", library_stamp(folder_)}});
}

Response Api::check(const Request& req) {
  json j;
  Response res;
  if (!body_json(req, j, res)) return res;
  const std::string* name = string_member(j, "name");
  if (name == nullptr) return refusal(400, api_text(ApiText::name_not_a_string));
  // The entries, where given, are checked against a config that is there.
  Entries entries;
  const bool wanted = j.contains("entries");
  std::string problem;
  if (wanted && !entries_of(j, entries, problem)) return refusal(400, problem);
  const BuildOutcome verdict = check_new_bank(folder_, *name, wanted ? &entries : nullptr);
  const bool named = check_new_name(*name).result == Built::created;
  json out = {
      {"ok", verdict.result == Built::created},
      {"config_exists", named && config_there(folder_, *name, entries) != ConfigThere::none}};
  if (verdict.result != Built::created) out["problem"] = outcome_text(verdict, *name);
  return json_answer(200, out);
}

Response Api::build(const Request& req) {
  json j;
  Response res;
  if (!body_json(req, j, res)) return res;
  const std::string* name_member = string_member(j, "name");
  if (name_member == nullptr) return refusal(400, api_text(ApiText::name_not_a_string));
  const std::string name = *name_member;
  // A name that cannot be a new bank's is answered before the entries.
  const BuildOutcome named = check_new_name(name);
  if (named.result != Built::created) return build_refusal(400, outcome_text(named, name));
  Entries entries;
  std::string problem;
  if (!entries_of(j, entries, problem)) return build_refusal(400, problem);

  // One build at a time here; the build unit itself stands against other
  // processes building the same bank.
  const std::lock_guard<std::mutex> one_at_a_time(builds_);
  const auto run = std::make_shared<Run>(folder_, name, entries);
  {
    const std::lock_guard<std::mutex> hold(runs_);
    if (stopping_) return build_refusal(503, stopping_text(name));
    running_ = run;
  }
  try {
    std::thread([run] { run->build(); }).detach();
  } catch (const std::system_error&) {
    run->build();  // no thread to be had: here, and a stop waits for it
  }
  const bool ended = run->wait();
  {
    const std::lock_guard<std::mutex> hold(runs_);
    running_.reset();
  }
  const RecordedBuild& built = run->built;
  // What a build made is listed by the next request, whatever the folder's
  // watch has told of it yet: Wine's tells nothing made inside a bank
  // folder, and any watch can see the bank's folder before its files.
  if (!ended || built.started) listings_->drop();
  if (!ended) return build_refusal(503, stopping_text(name));
  const Report& report = run->report;
  BuildTexts& texts = run->texts;
  const BuildOutcome& outcome = built.outcome;
  if (!built.started) return build_refusal(status_of(outcome), outcome_text(outcome, name));
  texts.outcome(outcome, name);
  if (outcome.result != Built::created)
    return build_answer(status_of(outcome), false, report.all, outcome_text(outcome, name));
  const std::string config_problem = config_write_text(built.config, name);
  return build_answer(config_problem.empty() ? 200 : 500, true, report.all, config_problem);
}

void Api::stop_builds() {
  std::shared_ptr<Run> run;
  {
    const std::lock_guard<std::mutex> hold(runs_);
    stopping_ = true;
    run = running_;
  }
  if (run != nullptr) run->stop();
}

Response Api::quit(const Request&) {
  Response res = json_answer(200, json{{"quitting", true}});
  if (quit_) quit_();
  return res;
}
