// fxbank-studio's API in process: a request record in, an answer record out,
// with no socket. A table of every route, refusal and status; the one
// answer to "can a bank of this name be built here", the same from fxbank,
// /api/check and /api/build; and the builds that must never leave a
// config empty, removed or written through a link.
#include "studio/api.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/build.h"
#include "core/messages.h"
#include "core/studio_build.h"
#include "descriptors.h"
#include "studio/twins.h"
#include "sys/files.h"
#include "sys/studio.h"
#include "texts_reached.h"
#include "unit_folder.h"

namespace {

using nlohmann::json;

const char token[] = "0123456789abcdef0123456789abcdef";
constexpr unsigned port = 4096;
const char host[] = "127.0.0.1:4096";

// A path as the system's texts show it.
std::string native(std::string p) {
  for (char& c : p) {
    if (c == '/') c = sys::separator;
  }
  return p;
}

// Paths here are UTF-8, whatever the system's code page.
void put_file(const std::string& path, const std::string& data) {
  std::ofstream(fs::u8path(path), std::ios::binary) << data;
}

std::string read(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A bank whose program p holds the byte c + p throughout, and whose txt
// line p is "<name>P<p>,line <p>".
void make_bank(const std::string& at, const std::string& name, char c) {
  fs::create_directories(fs::u8path(at + "/" + name));
  std::string bin;
  std::string txt;
  for (int p = 1; p <= 8; ++p) {
    bin += std::string(512, static_cast<char>(c + p));
    txt += name + "P" + std::to_string(p) + ",line " + std::to_string(p) + "\n";
  }
  put_file(at + "/" + name + "/" + name + ".bin", bin);
  put_file(at + "/" + name + "/" + name + ".txt", txt);
}

// The entries of a request and of a config.
struct Pick {
  std::string bank;
  int program;
};
const std::vector<Pick> demo = {{"BANKA", 3}, {"BANKB", 1}, {"BANKA", 8}, {"BANKB", 8},
                                {"BANKA", 1}, {"BANKA", 1}, {"BANKB", 5}, {"BANKA", 2}};

json entries_json(const std::vector<Pick>& picks) {
  json e = json::array();
  for (const Pick& p : picks) e.push_back({{"bank", p.bank}, {"program", p.program}});
  return e;
}

std::string config_text(const std::vector<Pick>& picks) {
  std::string text;
  for (const Pick& p : picks) text += p.bank + " " + std::to_string(p.program) + sys::line_end;
  return text;
}

std::string build_body(const std::string& name, const std::vector<Pick>& picks = demo) {
  return json{{"name", name}, {"entries", entries_json(picks)}}.dump();
}

Request req_get(const std::string& target) {
  return {"GET", target, {{"Host", host}, {"X-Fxbank-Token", token}}, ""};
}

Request req_post(const std::string& target, const std::string& body) {
  return {"POST",
          target,
          {{"Host", host},
           {"X-Fxbank-Token", token},
           {"Content-Type", "application/json"},
           {"Content-Length", std::to_string(body.size())}},
          body};
}

// req with its header name set to value, or left out for an empty value.
Request with(Request req, const std::string& name, const std::string& value) {
  Headers kept;
  for (auto& h : req.headers) {
    if (h.first != name) kept.push_back(h);
  }
  if (!value.empty()) kept.emplace_back(name, value);
  req.headers = kept;
  return req;
}

std::string header(const Response& res, const std::string& name) {
  for (const auto& h : res.headers) {
    if (h.first == name) return h.second;
  }
  return "";
}

std::string problem_of(const Response& res) {
  const json j = json::parse(res.text(), nullptr, false);
  if (!j.is_object() || !j.contains("problem") || !j["problem"].is_string()) return "";
  return j["problem"].get<std::string>();
}

// Every string of j, keys left out, one a line.
std::string strings_of(const json& j) {
  if (j.is_string()) return j.get<std::string>() + "\n";
  std::string all;
  if (j.is_structured()) {
    for (const json& e : j) all += strings_of(e);
  }
  return all;
}

// What the console shows of a build, as fxbank makes it.
class Console : public TextSink {
 public:
  void out(const std::string& text) override {
    all += text;
    out_text += text;
  }
  void err(const std::string& text) override {
    all += text;
    err_text += text;
  }
  void flush() override {}
  std::string all, out_text, err_text;
};

// fxbank NAME in folder, as its main runs it.
Console fxbank(const std::string& folder, const std::string& name) {
  Console console;
  BuildTexts texts(console);
  texts.outcome(build_bank(folder, name, name + ".cfg", texts), name);
  return console;
}

// One request of the table, and what it must be answered.
struct Case {
  const char* name;
  Request req;
  int status;
  std::string problem;  // for a refusal; empty: none is checked
};

std::string deep(unsigned levels) {
  return R"({"name":"NEW","x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') +
         "}";
}

// The whole table, each case on the folder as its setup leaves it: the
// banks BANKA and BANKB, configs MIX (demo entries), SHORT, NINE and WIDE,
// and a bank folder whose name is not UTF-8 (Linux).
std::vector<Case> cases() {
  const std::string check = R"({"name":"NEW"})";
  const auto position = [](unsigned k, const json& entry) {
    json body = json::parse(build_body("NEW"));
    body["entries"][k - 1] = entry;
    return body.dump();
  };
  std::vector<Pick> nine = demo;
  nine.push_back({"BANKA", 1});
  const std::string nine_characters =
      "\xD0\x91\xD0\xB0\xD0\xBD\xD0\xBA"
      "12345";  // Bank12345 in Cyrillic, 13 bytes
  std::vector<Case> c = {
      // The security rules, in their order.
      {"wrong_host", with(req_get("/api/banks"), "Host", "evil.example:4096"), 421,
       "Error: this server answers only to 127.0.0.1:4096."},
      {"another_port", with(req_get("/api/banks"), "Host", "127.0.0.1:4097"), 421, ""},
      {"no_host", with(req_get("/"), "Host", ""), 421, ""},
      {"two_hosts", [] {
         Request r = req_get("/api/banks");
         r.headers.emplace_back("host", host);
         return r;
       }(),
       421, ""},
      {"localhost", with(req_get("/api/ping"), "Host", "LocalHost:4096"), 204, ""},
      {"host_before_options", [] {
         Request r = with(req_get("/api/banks"), "Host", "x");
         r.method = "OPTIONS";
         return r;
       }(),
       421, ""},
      {"options", [] {
         Request r = req_get("/api/banks");
         r.method = "OPTIONS";
         return r;
       }(),
       403, "Error: OPTIONS is not answered."},
      {"no_token", with(req_get("/api/banks"), "X-Fxbank-Token", ""), 403,
       "Error: the token is missing or wrong; open the address that fxbank-studio printed."},
      {"token_one_byte_more", with(req_get("/api/banks"), "X-Fxbank-Token", std::string(token) + "0"),
       403, ""},
      {"token_one_byte_less",
       with(req_get("/api/banks"), "X-Fxbank-Token", std::string(token).substr(1)), 403, ""},
      {"token_in_the_query",
       with(req_get(std::string("/api/banks?token=") + token), "X-Fxbank-Token", ""), 403, ""},
      {"token_before_transfer_encoding",
       with(with(req_post("/api/check", check), "X-Fxbank-Token", ""), "Transfer-Encoding", "chunked"),
       403, ""},
      {"transfer_encoding", with(req_post("/api/check", check), "Transfer-Encoding", "chunked"), 411,
       "Error: Transfer-Encoding is not taken; send Content-Length."},
      {"transfer_encoding_on_a_get", with(req_get("/api/banks"), "Transfer-Encoding", "identity"), 411,
       ""},
      {"post_without_length", with(req_post("/api/check", check), "Content-Length", ""), 411,
       "Error: a POST needs Content-Length."},
      {"length_not_a_number", with(req_post("/api/check", check), "Content-Length", "1e3"), 400,
       "Error: Content-Length is not a number."},
      {"two_lengths", [&] {
         Request r = req_post("/api/check", check);
         r.headers.emplace_back("content-length", "14");
         return r;
       }(),
       400, ""},
      {"length_of_20_digits",
       with(req_post("/api/check", check), "Content-Length", "12345678901234567890"), 413,
       "Error: the request's body is longer than 64 KiB."},
      {"length_of_many_zeros",
       with(req_post("/api/check", check), "Content-Length", std::string(30, '0') + "14"), 200, ""},
      {"length_over_64_KiB", with(req_post("/api/check", check), "Content-Length", "65537"), 413, ""},
      {"size_before_content_type",
       with(with(req_post("/api/check", check), "Content-Length", "100000"), "Content-Type",
            "text/plain"),
       413, ""},
      {"body_over_64_KiB", req_post("/api/check", check + std::string(65537 - check.size(), ' ')), 413,
       ""},
      {"body_of_64_KiB", req_post("/api/check", check + std::string(65536 - check.size(), ' ')), 200,
       ""},
      {"text_plain", with(req_post("/api/check", check), "Content-Type", "text/plain"), 415,
       "Error: a POST must be sent as application/json."},
      {"no_content_type", with(req_post("/api/check", check), "Content-Type", ""), 415, ""},
      {"form", with(req_post("/api/check", check), "Content-Type", "application/x-www-form-urlencoded"),
       415, ""},
      {"quit_without_content_type", with(req_post("/api/quit", ""), "Content-Type", ""), 415, ""},
      {"json_in_another_charset",
       with(req_post("/api/check", check), "Content-Type", "application/json; charset=latin1"), 415,
       ""},
      {"json_charset_utf8",
       with(req_post("/api/check", check), "Content-Type", "Application/JSON; charset=UTF-8"), 200, ""},
      // The bounded body.
      {"not_json", req_post("/api/check", "{\"name\":"), 400,
       "Error: the request's body is not valid JSON."},
      {"json_16_deep", req_post("/api/check", deep(16)), 200, ""},
      {"json_17_deep", req_post("/api/check", "[" + deep(16) + "]"), 400,
       "Error: the request's JSON is nested deeper than 16 levels."},
      {"json_very_deep", req_post("/api/check", std::string(30000, '[') + std::string(30000, ']')),
       400, ""},
      {"string_of_4096_bytes", req_post("/api/check", R"({"name":")" + std::string(4096, 'a') + "\"}"),
       200, ""},
      {"string_of_4097_bytes", req_post("/api/check", R"({"name":")" + std::string(4097, 'a') + "\"}"),
       400, "Error: the request's JSON holds a string longer than 4096 bytes."},
      {"key_of_4097_bytes",
       req_post("/api/check", R"({"name":"NEW",")" + std::string(4097, 'k') + "\":1}"), 400,
       "Error: the request's JSON holds a string longer than 4096 bytes."},
      {"key_of_4096_bytes",
       req_post("/api/check", R"({"name":"NEW",")" + std::string(4096, 'k') + "\":1}"), 200, ""},
      // The routes.
      {"page", with(req_get("/"), "X-Fxbank-Token", ""), 200, ""},
      {"page_with_a_query", with(req_get("/?x=1"), "X-Fxbank-Token", ""), 200, ""},
      {"file_with_a_query", with(req_get("/index.html?v=2"), "X-Fxbank-Token", ""), 200, ""},
      {"no_such_page", with(req_get("/secret.txt"), "X-Fxbank-Token", ""), 404,
       "Error: there is no such page."},
      {"path_that_climbs", with(req_get("/../../etc/passwd"), "X-Fxbank-Token", ""), 404, ""},
      {"page_takes_get", req_post("/index.html", "{}"), 405, "Error: a page takes GET."},
      {"post_of_no_such_page", req_post("/secret.txt", "{}"), 404, "Error: there is no such page."},
      {"no_such_request", req_get("/api/nothing"), 404, "Error: there is no such request."},
      {"get_of_a_post", req_get("/api/build"), 405, "Error: /api/build takes POST."},
      {"post_of_a_get", req_post("/api/banks", "{}"), 405, "Error: /api/banks takes GET."},
      {"ping", req_get("/api/ping"), 204, ""},
      {"head_of_ping", [] {
         Request r = req_get("/api/ping");
         r.method = "HEAD";
         return r;
       }(),
       204, ""},
      {"banks", req_get("/api/banks"), 200, ""},
      {"library", req_get("/api/library"), 200, ""},
      {"post_of_the_library", req_post("/api/library", "{}"), 405,
       "Error: /api/library takes GET."},
      {"config", req_get("/api/config?name=MIX"), 200, ""},
      {"config_short", req_get("/api/config?name=SHORT"), 200, ""},
      {"config_nine", req_get("/api/config?name=NINE"), 200, ""},
      {"config_lines", req_get("/api/config?name=BAD"), 200, ""},
      {"config_missing", req_get("/api/config?name=NONE"), 404, "Could not open config file NONE.cfg"},
      {"config_utf16", req_get("/api/config?name=WIDE"), 400,
       "Error: WIDE.cfg is saved as UTF-16; save it as UTF-8."},
      {"config_name_too_long", req_get("/api/config?name=TOOLONGNAME"), 400,
       "Error: new bank name exceeds 9 chars."},
      {"config_name_a_path", req_get("/api/config?name=..%2F..%2Fx"), 400,
       "Error: ../../x cannot be a bank name: it holds '/', which Windows file names cannot hold."},
      {"config_name_empty", req_get("/api/config?name="), 400, "Error: a new bank needs a name."},
      {"config_without_name", req_get("/api/config"), 400,
       "Error: /api/config needs name=NAME, once."},
      {"config_name_twice", req_get("/api/config?name=MIX&name=SHORT"), 400, ""},
      {"config_name_that_does_not_decode", req_get("/api/config?name=%zz"), 400, ""},
      {"check", req_post("/api/check", check), 200, ""},
      {"check_of_a_name_with_a_config", req_post("/api/check", R"({"name":"NINE"})"), 200, ""},
      {"check_of_half_a_bank", req_post("/api/check", R"({"name":"HALF"})"), 200, ""},
      {"check_without_name", req_post("/api/check", "{}"), 400,
       "Error: the request needs \"name\", a string."},
      {"check_of_a_number", req_post("/api/check", R"({"name":5})"), 400, ""},
      {"check_of_an_array", req_post("/api/check", "[]"), 400, ""},
      {"check_of_bad_entries", req_post("/api/check", R"({"name":"NEW","entries":[]})"), 400,
       "Error: a new bank needs eight entries."},
      // A name that the rule refuses is never looked for as a config,
      // neither in the folder by another path nor outside it.
      {"check_of_a_name_with_a_separator", req_post("/api/check", R"({"name":"./MIX"})"), 200,
       "Error: ./MIX cannot be a bank name: it holds '/', which Windows file names cannot hold."},
      {"check_of_a_name_that_climbs", req_post("/api/check", R"({"name":"../OUT"})"), 200,
       "Error: ../OUT cannot be a bank name: it holds '/', which Windows file names cannot hold."},
      // An entry's bank is held to the name rule's length, in characters.
      {"check_of_a_bank_too_long",
       req_post("/api/check", position(4, {{"bank", "BANKAAAAAA"}, {"program", 1}})), 400,
       "Error: the bank at position 4 cannot be a bank name."},
      {"check_of_a_bank_of_9_characters",
       req_post("/api/check", position(4, {{"bank", nine_characters}, {"program", 1}})), 200, ""},
      {"build_without_name", req_post("/api/build", "{}"), 400, ""},
      {"build_of_seven", req_post("/api/build", json{{"name", "NEW"}, {"entries", entries_json({demo.begin(), demo.end() - 1})}}.dump()),
       400, "Error: a new bank needs eight entries."},
      {"build_of_nine", req_post("/api/build", build_body("NEW", nine)), 400,
       "Error: a new bank needs eight entries."},
      {"build_without_entries", req_post("/api/build", check), 400, ""},
      {"bank_too_long", req_post("/api/build", position(6, {{"bank", "BANKAAAAAA"}, {"program", 1}})),
       400, "Error: the bank at position 6 cannot be a bank name."},
      {"bank_with_a_space", req_post("/api/build", position(3, {{"bank", "BANK A"}, {"program", 1}})),
       400, "Error: the bank at position 3 cannot be a bank name."},
      {"bank_a_path", req_post("/api/build", position(1, {{"bank", "../BANKA"}, {"program", 1}})), 400,
       "Error: the bank at position 1 cannot be a bank name."},
      {"no_bank", req_post("/api/build", position(8, {{"program", 1}})), 400,
       "Error: the bank at position 8 cannot be a bank name."},
      {"program_9", req_post("/api/build", position(5, {{"bank", "BANKA"}, {"program", 9}})), 400,
       "Error: Illegal program number (9) at position 5."},
      {"program_0", req_post("/api/build", position(5, {{"bank", "BANKA"}, {"program", 0}})), 400,
       "Error: Illegal program number (0) at position 5."},
      {"program_minus_1", req_post("/api/build", position(5, {{"bank", "BANKA"}, {"program", -1}})),
       400, "Error: Illegal program number (-1) at position 5."},
      {"program_huge",
       req_post("/api/build", position(5, {{"bank", "BANKA"}, {"program", 18446744073709551615ull}})),
       400, "Error: Illegal program number (18446744073709551615) at position 5."},
      {"program_as_text", req_post("/api/build", position(2, {{"bank", "BANKA"}, {"program", "1"}})),
       400, "Error: the program at position 2 is not a whole number."},
      {"program_of_1_5", req_post("/api/build", position(2, {{"bank", "BANKA"}, {"program", 1.5}})),
       400, "Error: the program at position 2 is not a whole number."},
      {"source_not_there", req_post("/api/build", position(7, {{"bank", "NOBANK"}, {"program", 1}})),
       400, "Error: There is no bank NOBANK here."},
      {"source_short", req_post("/api/build", position(7, {{"bank", "SHORTBIN"}, {"program", 1}})), 400,
       "Error: Could not read 4096 bytes from bin file: " + native("SHORTBIN/SHORTBIN.bin") + "."},
      {"build_into_a_bank", req_post("/api/build", build_body("BANKA")), 409,
       "Error: " + native("BANKA/BANKA.bin") + " file already exists."},
      {"build_into_half_a_bank", req_post("/api/build", build_body("HALF")), 409,
       "Error: " + native("HALF/HALF.txt") + " file already exists."},
      {"build_config_of_other_entries", req_post("/api/build", build_body("SHORT")), 409,
       "Error: SHORT.cfg exists with other entries, and is never overwritten; choose another "
       "name."},
      {"build_where_a_file_is", req_post("/api/build", build_body("FILE")), 500, ""},
      {"build_on_a_folder_config", req_post("/api/build", build_body("CFGDIR")), 409,
       "Error: CFGDIR.cfg is no config file; choose another name."},
      {"config_cannot_be_created", req_post("/api/build", build_body("NOCFG")), 500,
       "Error: Could not create config file NOCFG.cfg."},
      {"build", req_post("/api/build", build_body("NEW")), 200, ""},
      {"build_again", req_post("/api/build", build_body("NEW")), 409, ""},
      {"build_on_the_same_config", req_post("/api/build", build_body("MIX")), 200, ""},
      {"quit", req_post("/api/quit", "{}"), 200, ""},
  };
#ifndef _WIN32
  c.push_back({"name_not_utf8", req_get("/api/banks"), 200, ""});
  c.push_back({"config_fifo", req_get("/api/config?name=FIFO"), 404, ""});
  c.push_back({"build_on_a_fifo_config", req_post("/api/build", build_body("FIFO")), 409,
               "Error: FIFO.cfg is no config file; choose another name."});
  c.push_back({"build_into_a_link", req_post("/api/build", build_body("OUTLINK")), 409,
               "Error: OUTLINK is a link; fxbank-studio never builds a bank through a link."});
  c.push_back({"check_of_a_link", req_post("/api/check", build_body("OUTLINK")), 200,
               "Error: OUTLINK is a link; fxbank-studio never builds a bank through a link."});
  c.push_back(
      {"build_into_a_dangling_link", req_post("/api/build", build_body("NOWHERE")), 409, ""});
#endif
  return c;
}

class Api_ : public InFolder {
 protected:
  // The folder that the table's cases are answered on.
  static void make_table_folder() {
    make_bank(".", "BANKA", 'A');
    make_bank(".", "BANKB", 'a');
    fs::create_directory("SHORTBIN");
    put_file("SHORTBIN/SHORTBIN.bin", std::string(100, 'x'));
    put_file("SHORTBIN/SHORTBIN.txt", "x\n");
    put_file("FILE", "not a folder");
    fs::create_directory("HALF");
    put_file("HALF/HALF.txt", "");
    put_file("MIX.cfg", "BANKA 3 BANKB 1 BANKA 8 BANKB 8\nBANKA 1 BANKA 1 BANKB 5 BANKA 2 notes");
    put_file("SHORT.cfg", "BANKA 1\nBANKA 2\n");
    put_file("../OUT.cfg", config_text(demo));
    fs::create_directory("CFGDIR.cfg");
    put_file("NINE.cfg", "BANKA 1\nBANKA 9\nBANKA 2\n");
    put_file("BAD.cfg", "BANKA 1\r\n\n  BANKA x\nCON 2\nBANKB\n" + std::string(300, 'L') +
                            " 3\nBANKB 7 BANKA z BANKA 5\n\x01" + "B 4 junk\nBANKA 2\n");
    put_file("WIDE.cfg", std::string("\xFF\xFE"
                                     "B\0A\0",
                                     6));
    // Every temporary name of NOCFG.cfg taken.
    put_file("NOCFG.cfg.tmp", "");
    for (int n = 1; n < 100; ++n) put_file("NOCFG.cfg.tmp" + std::to_string(n), "");
#ifndef _WIN32
    ASSERT_EQ(mkfifo("FIFO.cfg", 0600), 0);
    fs::create_directories("../outside");
    fs::create_directory_symlink("../outside", "OUTLINK");
    fs::create_directory_symlink("../nowhere", "NOWHERE");
    fs::create_directory("Lat\xE9");
    put_file("Lat\xE9/Lat\xE9.txt", "");
#endif
  }

  // Every file and folder under the working folder, with its size.
  static std::map<std::string, std::uintmax_t> tree() {
    std::map<std::string, std::uintmax_t> all;
    for (const auto& e : fs::recursive_directory_iterator(".")) {
      std::error_code ec;
      const std::uintmax_t size = e.is_regular_file(ec) ? e.file_size(ec) : 0;
      all[e.path().u8string()] = size;
    }
    return all;
  }

  // Each case's answer, by its name, on a fresh table folder. A refusal
  // leaves the folder as it was.
  static std::map<std::string, Response> answers() {
    std::map<std::string, Response> got;
    Api api("", token, port);
    bool quit = false;
    api.on_quit([&quit] { quit = true; });
    for (const Case& c : cases()) {
      const auto before = tree();
      const Response& res = got[c.name] = api.handle(c.req);
      if (res.status >= 400 && c.name != std::string("config_cannot_be_created")) {
        EXPECT_TRUE(tree() == before) << c.name << " left something";
      }
    }
    EXPECT_TRUE(quit);
    // A build asked for once the studio is stopping is refused, and
    // makes nothing.
    Api stopping("", token, port);
    stopping.stop_builds();
    const auto before = tree();
    got["build_once_stopping"] = stopping.handle(req_post("/api/build", build_body("LATE")));
    EXPECT_TRUE(tree() == before) << "build_once_stopping left something";
    return got;
  }
};

TEST_F(Api_, EveryRouteRefusalAndStatus) {
  make_table_folder();
  const std::map<std::string, Response> got = answers();
  Api api("", token, port);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Response& res = got.at(c.name);
    EXPECT_EQ(res.status, c.status) << res.text();
    if (!c.problem.empty()) {
      EXPECT_EQ(problem_of(res), c.problem) << res.text();
    }
    // A refusal is JSON with a problem; a head that the rules refuse is
    // refused the same before its body is read.
    if (res.status >= 400) {
      EXPECT_EQ(header(res, "Content-Type"), "application/json; charset=utf-8");
      EXPECT_EQ(problem_of(res).compare(0, 5, "Error") == 0 ||
                    problem_of(res).compare(0, 5, "Could") == 0,
                true)
          << res.text();
    }
    Response head;
    if (api.refuses_head(c.req, head)) {
      EXPECT_EQ(head.status, res.status);
      EXPECT_EQ(head.text(), res.text());
    }
  }
  EXPECT_EQ(got.at("ping").text(), "");
  EXPECT_NE(header(got.at("file_with_a_query"), "Content-Type").find("text/html"),
            std::string::npos);
  EXPECT_EQ(got.at("page_with_a_query").text(), got.at("page").text());
  EXPECT_EQ(got.at("quit").text(), R"({"quitting":true})");
  EXPECT_EQ(got.at("build_once_stopping").status, 503);
  EXPECT_EQ(json::parse(got.at("build_once_stopping").text()),
            (json{{"created", false},
                  {"report", ""},
                  {"problem", "fxbank-studio is stopping: the bank LATE was not built."}}));
  EXPECT_EQ(json::parse(got.at("check").text()), (json{{"ok", true}, {"config_exists", false}}));
  EXPECT_EQ(json::parse(got.at("check_of_a_name_with_a_config").text()),
            (json{{"ok", true}, {"config_exists", true}}));
  for (const char* climbs : {"check_of_a_name_with_a_separator", "check_of_a_name_that_climbs"}) {
    EXPECT_EQ(json::parse(got.at(climbs).text())["config_exists"], false) << climbs;
  }
  EXPECT_EQ(json::parse(got.at("check_of_a_bank_of_9_characters").text())["ok"], true);
  EXPECT_EQ(json::parse(got.at("check_of_half_a_bank").text()),
            (json{{"ok", false},
                  {"config_exists", false},
                  {"problem", "Error: " + native("HALF/HALF.txt") + " file already exists."}}));
  // The bank built, from the request's entries, and its config written
  // once it was in place; the config that was there kept as it was.
  EXPECT_EQ(json::parse(got.at("build").text())["created"], true);
  EXPECT_EQ(read("NEW.cfg"), config_text(demo));
  EXPECT_EQ(read("MIX.cfg"),
            "BANKA 3 BANKB 1 BANKA 8 BANKB 8\nBANKA 1 BANKA 1 BANKB 5 BANKA 2 notes");
  EXPECT_TRUE(fs::exists("MIX/MIX.bin"));
  EXPECT_EQ(read("SHORT.cfg"), "BANKA 1\nBANKA 2\n");
  EXPECT_FALSE(fs::exists("SHORT"));
  EXPECT_FALSE(fs::exists("FILE.cfg"));
  // A config that cannot be written says so, with its bank in place.
  EXPECT_EQ(json::parse(got.at("config_cannot_be_created").text())["created"], true);
  EXPECT_TRUE(fs::exists("NOCFG/NOCFG.bin"));
  EXPECT_FALSE(fs::exists("NOCFG.cfg"));
#ifndef _WIN32
  EXPECT_TRUE(fs::is_empty("../outside"));
  EXPECT_FALSE(fs::exists("OUTLINK.cfg"));
  EXPECT_FALSE(fs::exists("../nowhere"));
  EXPECT_TRUE(fs::is_fifo("FIFO.cfg"));
#endif
}

// A config read for the page: each entry with its own problem.
TEST_F(Api_, ConfigEntriesEachWithItsProblem) {
  make_table_folder();
  const std::map<std::string, Response> got = answers();
  const auto entry = [](const json& bank, const json& program, const json& problem) {
    return json{{"bank", bank}, {"program", program}, {"problem", problem}};
  };
  const json null;
  json mix = json::array();
  for (const Pick& p : demo) mix.push_back(entry(p.bank, p.program, null));
  json nine = {entry("BANKA", 1, null),
               entry("BANKA", 9, "Error: Illegal program number (9) at position 2."),
               entry("BANKA", 2, null)};
  json short_one = {entry("BANKA", 1, null), entry("BANKA", 2, null)};
  // Places past the config's last entry are empty.
  for (unsigned k = 3; k <= 8; ++k) {
    if (k > 3) nine.push_back(null);
    short_one.push_back(null);
  }
  EXPECT_EQ(json::parse(got.at("config").text()), (json{{"name", "MIX"}, {"entries", mix}}));
  EXPECT_EQ(json::parse(got.at("config_nine").text()), (json{{"name", "NINE"}, {"entries", nine}}));
  EXPECT_EQ(json::parse(got.at("config_short").text()),
            (json{{"name", "SHORT"}, {"entries", short_one}}));
}

// A config read for the page line by line: a line that cannot be read
// marks its own place with its words and why, and the lines after it load
// (fxbank stops at it). Two entries on one line are two places; blank
// lines hold none; the words are shown, and cut.
TEST_F(Api_, ConfigLinesEachMarkTheirOwnPlace) {
  make_table_folder();
  const std::map<std::string, Response> got = answers();
  const Response& res = got.at("config_lines");
  ASSERT_EQ(res.status, 200) << res.text();
  const std::string long_word(300, 'L');
  const auto bad = [](unsigned line, const std::string& words, const std::string& why) {
    return json{{"bank", nullptr},
                {"program", nullptr},
                {"line", line},
                {"words", words},
                {"problem", "Error: line " + std::to_string(line) + ", " + words + ": " + why}};
  };
  const auto good = [](const std::string& bank, unsigned program) {
    return json{{"bank", bank}, {"program", program}, {"problem", nullptr}};
  };
  const std::string cut = "\u2026";
  const json want = {
      good("BANKA", 1),
      bad(3, "BANKA x", "x is no program number."),
      bad(4, "CON 2", "CON cannot be a bank name: Windows keeps that name for a device."),
      bad(5, "BANKB", "no program number follows the bank's name."),
      bad(6, long_word.substr(0, 60) + cut,
          long_word.substr(0, 40) + cut + " cannot be a bank name: it is longer than " +
              std::to_string(max_bank_name) + " characters."),
      good("BANKB", 7),
      bad(7, "BANKA z BANKA 5", "z is no program number."),
      bad(8, "?B 4 junk",
          "?B cannot be a bank name: it holds a control character, shown here as '?'.")};
  EXPECT_EQ(json::parse(res.text()), (json{{"name", "BAD"}, {"entries", want}}));
}

TEST_F(Api_, BanksWithTwinsAndConfigs) {
  make_table_folder();
  // BANKC holds BANKA's program 3 as its program 1, and its programs 2 and
  // 3 are the same: two groups.
  fs::create_directory("BANKC");
  put_file("BANKC/BANKC.bin", std::string(512, 'A' + 3) + std::string(1024, 'z') +
                                  std::string(std::size_t{5} * 512, '\0'));
  put_file("BANKC/BANKC.txt", "C1,one\r\nC2\n  C3 x,three\n");
  // Configs whose ending is in other letters: configs only where the
  // system's names ignore letter case. On Linux, a config whose name is
  // not UTF-8, which no request could name, is none.
  put_file("LOUD.CFG", config_text(demo));
  put_file("Soft.Cfg", config_text(demo));
#ifndef _WIN32
  put_file("Lat\xE9.cfg", config_text(demo));
#endif
  const Response res = Api("", token, port).handle(req_get("/api/banks"));
  ASSERT_EQ(res.status, 200);
  const json got = json::parse(res.text());
  EXPECT_EQ(got["folder"], sys::full_path(""));
#ifdef _WIN32
  EXPECT_EQ(got["configs"], (json{"BAD", "LOUD", "MIX", "NINE", "SHORT", "Soft", "WIDE"}));
#else
  EXPECT_EQ(got["configs"], (json{"BAD", "MIX", "NINE", "SHORT", "WIDE"}));
#endif
  const json null;
  std::vector<std::string> names;
  for (const json& b : got["banks"]) names.push_back(b["name"].get<std::string>());
#ifndef _WIN32
  EXPECT_EQ(names, (std::vector<std::string>{"BANKA", "BANKB", "BANKC", "HALF", "Lat\xEF\xBF\xBD",
                                             "SHORTBIN"}));
  EXPECT_EQ(
      got["banks"][4]["problem"],
      "Error: the folder name Lat\xEF\xBF\xBD is not valid UTF-8; rename it to pick from it.");
  EXPECT_EQ(got["banks"][4]["programs"], json::array());
#endif
  EXPECT_EQ(got["banks"][3]["problem"],
            "Error: Could not open bin file: " + native("HALF/HALF.bin") + ".");
  const json& c = got["banks"][2];
  EXPECT_EQ(c["programs"][0], (json{{"number", 1}, {"line", "C1,one"}, {"twin", 1}}));
  EXPECT_EQ(c["programs"][1], (json{{"number", 2}, {"line", "C2"}, {"twin", 2}}));
  EXPECT_EQ(c["programs"][2], (json{{"number", 3}, {"line", "  C3 x,three"}, {"twin", 2}}));
  EXPECT_EQ(c["programs"][3]["twin"], 3);  // programs 4 to 8: all zeros
  EXPECT_EQ(c["programs"][7]["twin"], 3);
  EXPECT_EQ(got["banks"][0]["programs"][2]["twin"], 1);
  EXPECT_EQ(got["banks"][0]["programs"][0]["twin"], null);
  EXPECT_EQ(got["banks"][0]["programs"][0]["line"], "BANKAP1,line 1");
  EXPECT_EQ(got["banks"].back()["problem"], "Error: Could not read 4096 bytes from bin file: " +
                                                native("SHORTBIN/SHORTBIN.bin") + ".");
  const Response gone = Api("gone", token, port).handle(req_get("/api/banks"));
  EXPECT_EQ(gone.status, 500);
  EXPECT_EQ(problem_of(gone), "Error: Could not read the banks folder.");
}

// The page's form of the listing, to the byte: each bank's lines and
// twins as arrays (0 for no twin), a damaged bank with neither; the same
// banks, lines, twins, problems and configs as GET /api/banks gives, from
// the one listing that both come of.
TEST_F(Api_, LibraryAsThePageReadsIt) {
  // ROOM's program p holds AMB's program p + 1: seven groups of two.
  make_bank(".", "AMB", 'a');
  make_bank(".", "ROOM", 'b');
  make_bank(".", "ODD", 'A');
  put_file("ODD/ODD.txt", "Quote \"q\",back\\slash\r\nTab\there\n\x01\n");
  fs::create_directory("BAD");
  put_file("BAD/BAD.bin", std::string(100, 'x'));
  put_file("BAD/BAD.txt", "x\n");
  put_file("MIX.cfg", config_text(demo));
  // ROOM's bin file the oldest, then AMB's, then ODD's.
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time("ROOM/ROOM.bin", now - std::chrono::hours(3));
  fs::last_write_time("AMB/AMB.bin", now - std::chrono::hours(2));
  fs::last_write_time("ODD/ODD.bin", now - std::chrono::hours(1));
  Api api("", token, port);
  const Response library = api.handle(req_get("/api/library"));
  const Response banks = api.handle(req_get("/api/banks"));
  EXPECT_EQ(api.listings_made(), 1u);
  ASSERT_EQ(library.status, 200);
  EXPECT_EQ(header(library, "Content-Type"), "application/json; charset=utf-8");
  const auto lines = [](const std::string& name) {
    std::string all;
    for (int p = 1; p <= 8; ++p) {
      all += (p > 1 ? ",\"" : "\"") + name + "P" + std::to_string(p) + ",line " +
             std::to_string(p) + "\"";
    }
    return all;
  };
  EXPECT_EQ(
      library.text(),
      "{\"folder\":" + json(sys::full_path("")).dump() +
          ",\"banks\":["
          "{\"name\":\"AMB\",\"lines\":[" +
          lines("AMB") +
          "],\"twins\":[0,1,2,3,4,5,6,7],\"problem\":null},"
          "{\"name\":\"BAD\",\"lines\":[],\"twins\":[],\"problem\":" +
          json("Error: Could not read 4096 bytes from bin file: " + native("BAD/BAD.bin") + ".")
              .dump() +
          "},"
          "{\"name\":\"ODD\",\"lines\":[\"Quote \\\"q\\\",back\\\\slash\",\"Tab\\there\","
          "\"\\u0001\",\"\",\"\",\"\",\"\",\"\"],\"twins\":[0,0,0,0,0,0,0,0],\"problem\":null},"
          "{\"name\":\"ROOM\",\"lines\":[" +
          lines("ROOM") +
          "],\"twins\":[1,2,3,4,5,6,7,0],\"problem\":null}],"
          "\"ages\":[1,-1,-1,0],\"configs\":[\"MIX\"]}");
  const json page = json::parse(library.text());
  const json full = json::parse(banks.text());
  EXPECT_EQ(page["folder"], full["folder"]);
  EXPECT_EQ(page["configs"], full["configs"]);
  ASSERT_EQ(page["banks"].size(), full["banks"].size());
  for (std::size_t b = 0; b < full["banks"].size(); ++b) {
    const json& f = full["banks"][b];
    json lines_of = json::array();
    json twins_of = json::array();
    for (const json& p : f["programs"]) {
      lines_of.push_back(p["line"]);
      twins_of.push_back(p["twin"].is_null() ? json(0) : p["twin"]);
    }
    EXPECT_EQ(page["banks"][b], (json{{"name", f["name"]},
                                      {"lines", lines_of},
                                      {"twins", twins_of},
                                      {"problem", f["problem"]}}));
  }

  // A bank that the studio builds is in the next listing, whatever the
  // folder's watch has told yet.
  const std::vector<Pick> picks = {{"AMB", 2}, {"ROOM", 1}, {"AMB", 3},  {"ODD", 1},
                                   {"ODD", 2}, {"ODD", 3},  {"ROOM", 8}, {"AMB", 1}};
  EXPECT_EQ(api.handle(req_post("/api/build", build_body("NEW", picks))).status, 200);
  const json after = json::parse(api.handle(req_get("/api/library")).text());
  EXPECT_EQ(api.listings_made(), 2u);
  ASSERT_EQ(after["banks"].size(), 5u);
  EXPECT_EQ(after["banks"][2]["name"], "NEW");
  EXPECT_EQ(after["banks"][2]["twins"], (json{2, 2, 3, 9, 10, 11, 12, 1}));
  // Of the banks with twins, the ages of their bin files: NEW's the newest,
  // and ODD's counted now that it has twins.
  EXPECT_EQ(after["ages"], (json{1, -1, 3, 2, 0}));
}

// A program of other bytes than program but of the same 64-bit hash, as
// the listing's hash reads a program: lane 0 takes the words at 0, 32, ...,
// 480, each round (s + w * k2) rotated left by 31 and times k1. The word of
// round 14 is changed and the word of round 15 made up for it, so that
// lane 0, and with it the hash, ends as before.
std::string other_program_of_the_same_hash(std::string program) {
  constexpr std::uint64_t k1 = 0x9E3779B185EBCA87u;
  constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4Fu;
  std::uint64_t inverse = k2;  // of k2, modulo 2^64, by Newton's steps
  for (int i = 0; i < 6; ++i) inverse *= 2 - k2 * inverse;
  const auto word = [&program](std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, program.data() + at, sizeof w);
    return w;
  };
  const auto round = [](std::uint64_t s, std::uint64_t w) {
    s += w * k2;
    return ((s << 31) | (s >> 33)) * k1;
  };
  constexpr std::size_t lane = 32;  // bytes between the words of lane 0
  std::uint64_t s13 = k1;
  for (std::size_t at = 0; at < 14 * lane; at += lane) s13 = round(s13, word(at));
  const std::uint64_t w14 = word(14 * lane);
  const std::uint64_t w14_new = w14 ^ 0x0101010101010101u;
  const std::uint64_t w15_new = word(15 * lane) + (round(s13, w14) - round(s13, w14_new)) * inverse;
  std::memcpy(&program[14 * lane], &w14_new, sizeof w14_new);
  std::memcpy(&program[15 * lane], &w15_new, sizeof w15_new);
  return program;
}

// Programs join a group by their bytes, never by their hash alone: a
// program of another's hash but other bytes is a group of its own.
TEST_F(Api_, TwinsAreTheSameBytesNotOnlyTheSameHash) {
  std::string a;
  for (int i = 0; i < 512; ++i) a.push_back(static_cast<char>(i * 37 + 11));
  const std::string b = other_program_of_the_same_hash(a);
  ASSERT_EQ(b.size(), a.size());
  ASSERT_NE(b, a);
  std::string bin = a + b + a;
  for (int p = 4; p <= 8; ++p) bin += std::string(512, static_cast<char>(p));
  fs::create_directory("HASH");
  put_file("HASH/HASH.bin", bin);
  put_file("HASH/HASH.txt", "");
  const Response res = Api("", token, port).handle(req_get("/api/banks"));
  ASSERT_EQ(res.status, 200);
  const json programs = json::parse(res.text())["banks"][0]["programs"];
  ASSERT_EQ(programs.size(), 8u) << res.text();
  EXPECT_EQ(programs[0]["twin"], 1);
  EXPECT_EQ(programs[1]["twin"], nullptr);
  EXPECT_EQ(programs[2]["twin"], 1);
}

// Only a regular file, or a link to one, is a config: one of any other kind
// is never offered, and the check and the build refuse its name, making
// nothing.
TEST_F(Api_, ConfigsAreRegularFilesAlone) {
  make_bank(".", "BANKA", 'A');
  make_bank(".", "BANKB", 'a');
  struct Kind {
    const char* name;
    void (*make)(const std::string& path);
  };
  const std::vector<Kind> kinds = {
      {"FOLDER", [](const std::string& p) { fs::create_directory(p); }},
#ifndef _WIN32
      {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"DANGLING", [](const std::string& p) { fs::create_symlink("nowhere.cfg", p); }},
      {"TOFOLDER",
       [](const std::string& p) {
         fs::create_directory("folder");
         fs::create_symlink("folder", p);
       }},
#endif
  };
  Api api("", token, port);
  for (const Kind& k : kinds) {
    const std::string name = k.name;
    k.make(name + ".cfg");
    const json listed = json::parse(api.handle(req_get("/api/banks")).text())["configs"];
    EXPECT_EQ(listed, json::array()) << name;
    EXPECT_EQ(api.handle(req_get("/api/config?name=" + name)).status, 404) << name;
    const std::string text = "Error: " + name + ".cfg is no config file; choose another name.";
    for (const std::string& body : {json{{"name", name}}.dump(), build_body(name)}) {
      const json check = json::parse(api.handle(req_post("/api/check", body)).text());
      EXPECT_EQ(check["ok"], false) << name;
      EXPECT_EQ(check["problem"], text) << name;
    }
    const Response res = api.handle(req_post("/api/build", build_body(name)));
    EXPECT_EQ(res.status, 409) << name;
    EXPECT_EQ(problem_of(res), text);
    EXPECT_FALSE(fs::exists(name)) << name;
    std::error_code ec;
    fs::remove(name + ".cfg", ec);
    fs::remove("folder", ec);
  }
#ifndef _WIN32
  // A link to a config is one, and the build of its entries takes it.
  fs::create_directory("store");
  put_file("store/real.cfg", config_text(demo));
  fs::create_symlink("store/real.cfg", "LINKED.cfg");
  EXPECT_EQ(json::parse(api.handle(req_get("/api/banks")).text())["configs"], json{"LINKED"});
  EXPECT_EQ(api.handle(req_post("/api/build", build_body("LINKED"))).status, 200);
#endif
}

// Programs join a group by their bytes, whatever their hashes: with hashes
// that all meet, that meet for programs of the same first byte, or that
// meet in the table's slot and tag alone, the listing is the one of the
// real hash, byte for byte.
TEST_F(Api_, TwinsOfCollidingHashesAreToldApartByTheirBytes) {
  make_table_folder();
  fs::create_directory("BANKC");
  put_file("BANKC/BANKC.bin", std::string(512, 'A' + 3) + std::string(1024, 'z') +
                                  std::string(std::size_t{5} * 512, '\0'));
  put_file("BANKC/BANKC.txt", "C1,one\nC2\nC3\n");
  // BANKD: programs that differ only in their last byte, and one of
  // BANKA's, whose bank comes before it.
  std::string d = std::string(512, 'A' + 1);
  for (int p = 2; p <= 8; ++p) d += std::string(511, 'q') + static_cast<char>(p % 3);
  fs::create_directory("BANKD");
  put_file("BANKD/BANKD.bin", d);
  put_file("BANKD/BANKD.txt", "D\n");
  const auto listed = [](ProgramHash hash) {
    std::string out;
    EXPECT_EQ(list_banks_with_twins(
                  "", out,
                  [&out](const ListedBank& l) {
                    out += l.state.name + ":";
                    for (unsigned n = 0; l.pickable && l.state.problem == BankState::none && n < 8;
                         ++n) {
                      l.twin_here(n);
                      out += ' ';
                    }
                    out += '\n';
                  },
                  hash)
                  .result,
              Listed::done);
    return out;
  };
  const std::string real = listed(program_hash);
  EXPECT_EQ(real.substr(0, real.find("BANKB")), "BANKA:1 null 2 null null null null null \n");
  EXPECT_NE(real.find("BANKC:2 3 3 4 4 4 4 4 \nBANKD:1 5 6 7 5 6 7 5 \n"), std::string::npos)
      << real;
  EXPECT_EQ(listed([](const unsigned char*) { return std::uint64_t{7}; }), real);
  EXPECT_EQ(listed([](const unsigned char* p) { return std::uint64_t{p[0]}; }), real);
  // Hashes that differ above the table's slots alone: one slot for all,
  // the others found by looking on, and one tag (the high 32 bits) for all.
  EXPECT_EQ(listed([](const unsigned char* p) { return std::uint64_t{p[0]} << 20; }), real);
}

// GET /api/banks and GET /api/library list the banks once for each state
// of the folder, both forms from one listing:
// requests at once, and the ones after, share that listing to the byte,
// the first listing ahead of any request among them; a change gives a new
// one, and so does a folder that could not be read.
TEST_F(Api_, BanksAreListedOnceForEachChange) {
  // Enough banks that a listing lasts while the other requests come.
  for (int i = 0; i < 300; ++i) make_bank(".", "B" + std::to_string(i), static_cast<char>(i));
  Api api("", token, port);
  api.list_ahead();
  // Half of them ask for the page's form, made by the same listing.
  std::vector<std::string> bodies(8);
  const auto route = [](std::size_t i) { return i % 2 == 0 ? "/api/banks" : "/api/library"; };
  std::atomic<bool> go{false};
  std::vector<std::thread> at_once;
  at_once.reserve(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    at_once.emplace_back([&api, &bodies, &go, &route, i] {
      while (!go) std::this_thread::yield();
      bodies[i] = api.handle(req_get(route(i))).text();
    });
  }
  go = true;
  for (std::thread& t : at_once) t.join();
  EXPECT_EQ(api.listings_made(), 1u);
  for (std::size_t i = 2; i < bodies.size(); ++i) EXPECT_TRUE(bodies[i] == bodies[i % 2]);
  EXPECT_EQ(json::parse(bodies[0])["banks"].size(), 300u);
  EXPECT_EQ(json::parse(bodies[1])["banks"].size(), 300u);
  EXPECT_TRUE(api.handle(req_get("/api/banks")).text() == bodies[0]);
  EXPECT_TRUE(api.handle(req_get("/api/library")).text() == bodies[1]);
  EXPECT_EQ(api.listings_made(), 1u);
  // Both answers are the listing made for the stamp, not the folder read
  // again: a txt file rewritten to the same size, its time set back, is
  // not seen.
  const auto written = fs::last_write_time("B0/B0.txt");
  std::string txt = read("B0/B0.txt");
  txt.replace(0, 2, "XY");
  put_file("B0/B0.txt", txt);
  fs::last_write_time("B0/B0.txt", written);
  EXPECT_TRUE(api.handle(req_get("/api/banks")).text() == bodies[0]);
  EXPECT_TRUE(api.handle(req_get("/api/library")).text() == bodies[1]);

  make_bank(".", "NEW", 'n');
  const Response after = api.handle(req_get("/api/library"));
  EXPECT_EQ(api.listings_made(), 2u);
  EXPECT_EQ(json::parse(after.text())["banks"].size(), 301u);
  EXPECT_TRUE(api.handle(req_get("/api/library")).text() == after.text());
  EXPECT_EQ(json::parse(api.handle(req_get("/api/banks")).text())["banks"].size(), 301u);
  EXPECT_EQ(api.listings_made(), 2u);

#ifndef _WIN32
  // A folder that could not be read is listed again once it can be. (Not
  // made for the Windows program: the change notification that its stamp
  // then keeps on the new folder for the life of the process is a handle
  // that Wine does not let the scratch folder's removal get past.)
  Api gone("gone", token, port);
  EXPECT_EQ(gone.handle(req_get("/api/banks")).status, 500);
  EXPECT_EQ(gone.handle(req_get("/api/library")).status, 500);
  fs::create_directory("gone");
  make_bank("gone", "BANKA", 'A');
  EXPECT_EQ(gone.handle(req_get("/api/library")).status, 200);
  EXPECT_EQ(gone.handle(req_get("/api/banks")).status, 200);
#endif
}

// The one answer to "can a bank of this name be built here": fxbank, the
// check and the build give the same verdict in the same words, for every
// name of the name tables, a bank that is there, and a config of other
// entries (which fxbank, given no entries, builds from as it is).
TEST_F(Api_, OneAnswerForEveryName) {
  struct Name {
    std::string name;
    bool ok;
  };
  std::vector<Name> names = {
      {"BANKZ", true},
      {"A", true},
      {"ABCDEFGHI", true},
      {"A..B", true},
      {".hidden", true},
      {"CONX", true},
      {"COMA", true},
      {"LPT10", true},
      {"NULL", true},
      {"\xC3\xA9t\xC3\xA9", true},
      {"A-B_C+D", true},
      {"a'b", true},
      {"COM", true},
      {"\xE8\xA1\xA8", true},
      {"-A", false},
      {"-", false},
      {"--help", false},
      {"", false},
      {"ABCDEFGHIJ", false},
      {"ABCDEFGH J", false},
      {"ABCDEFGHI*", false},
      {".", false},
      {"..", false},
      {"A.", false},
      {"A ", false},
      {"../A", false},
      {"A/B", false},
      {"A\\B", false},
      {"C:A", false},
      {"A<B", false},
      {"A>B", false},
      {"A\"B", false},
      {"A|B", false},
      {"A?B", false},
      {"A*B", false},
      {"A\tB", false},
      {"A\033B", false},
      {"A\x7f", false},
      {std::string("A\0B", 3), false},
      {"CON", false},
      {"con", false},
      {"Prn", false},
      {"AUX", false},
      {"NUL", false},
      {"COM0", false},
      {"com9", false},
      {"LPT1", false},
      {"lpt0", false},
      {"CON.X", false},
      {"nul.txt", false},
      {"COM1.a.b", false},
      {"Mix 2", false},
      {" A", false},
      {"A B C", false},
      {"ROOMS.", false},
      {"com1", false},
      {"B\x1b[2J", false},
      {"MY BANK", false},
      {"COM\xC2\xB9", false},
      {"A\xC2\x85", false},
      {"TAKEN", false},
      {"OTHER", false},
  };
  for (const char* folder : {"cli", "studio"}) {
    fs::create_directory(folder);
    make_bank(folder, "BANKA", 'A');
    make_bank(folder, "BANKB", 'a');
    make_bank(folder, "TAKEN", 't');
    put_file(std::string(folder) + "/OTHER.cfg", config_text({demo.rbegin(), demo.rend()}));
  }
  // Entries of which the seventh names no bank there.
  Entries unusable;
  for (unsigned k = 0; k < 8; ++k)
    unusable[k] = {k == 6 ? "NOBANK" : demo[k].bank, static_cast<std::uint32_t>(demo[k].program)};
  Api api("studio", token, port);
  for (const Name& n : names) {
    SCOPED_TRACE(n.name);
    const bool files = n.ok || n.name == "TAKEN";
    if (files) {
      for (const char* folder : {"cli", "studio"})
        put_file(std::string(folder) + "/" + n.name + ".cfg", config_text(demo));
    }
    const Response check = api.handle(req_post("/api/check", build_body(n.name)));
    const Response build = api.handle(req_post("/api/build", build_body(n.name)));
    const Console console = fxbank("cli", n.name);
    ASSERT_EQ(check.status, 200) << check.text();
    const json verdict = json::parse(check.text());
    const json built = json::parse(build.text());
    EXPECT_EQ(verdict["ok"], n.ok) << check.text();
    EXPECT_EQ(built["created"], n.ok) << build.text();
    if (n.name == "OTHER") {
      // fxbank builds from the config that is there.
      EXPECT_EQ(console.err_text, "");
      EXPECT_EQ(verdict["problem"], built["problem"]);
      EXPECT_EQ(build.status, 409);
      continue;
    }
    if (n.ok) {
      EXPECT_EQ(build.status, 200);
      EXPECT_EQ(built["report"], console.all);
      EXPECT_EQ(console.err_text, "");
      for (const char* ext : {".bin", ".txt"}) {
        const std::string file = n.name + "/" + n.name + ext;
        EXPECT_EQ(read("studio/" + file), read("cli/" + file));
        EXPECT_FALSE(read("studio/" + file).empty());
      }
    } else {
      const std::string problem = verdict["problem"].get<std::string>();
      EXPECT_EQ(built["problem"], problem);
      EXPECT_EQ(console.err_text, "\n" + problem + "\n\n");
      EXPECT_EQ(build.status, n.name == "TAKEN" ? 409 : 400);
      // The studio's build refuses the name itself, before it reads any
      // source: not the source that cannot serve.
      if (n.name != "TAKEN") {
        Console none;
        BuildTexts texts(none);
        const RecordedBuild r = build_and_record("studio", n.name, unusable, texts);
        EXPECT_FALSE(r.started);
        EXPECT_EQ(outcome_text(r.outcome, n.name), problem);
      }
    }
  }
}

// A config of the same banks with other program numbers is no config of
// these entries: the build refuses it and builds nothing.
TEST_F(Api_, SameBanksOtherNumbersAreOtherEntries) {
  make_bank(".", "BANKA", 'A');
  make_bank(".", "BANKB", 'a');
  std::vector<Pick> other = demo;
  other[4].program = 7;
  put_file("MIX.cfg", config_text(other));
  Api api("", token, port);
  const Response check = api.handle(req_post("/api/check", build_body("MIX")));
  EXPECT_EQ(json::parse(check.text())["ok"], false);
  const Response res = api.handle(req_post("/api/build", build_body("MIX")));
  EXPECT_EQ(res.status, 409) << res.text();
  EXPECT_FALSE(fs::exists("MIX"));
  EXPECT_EQ(read("MIX.cfg"), config_text(other));
}

// A build that fails never removes a config, its own none was written, and
// one that was there stays as it was.
TEST_F(Api_, AFailedBuildKeepsEveryConfig) {
  make_bank(".", "BANKA", 'A');
  make_bank(".", "BANKB", 'a');
  put_file("FILE", "not a folder");
  put_file("FILE.cfg", config_text(demo));
  Api api("", token, port);
  const Response res = api.handle(req_post("/api/build", build_body("FILE")));
  EXPECT_EQ(res.status, 500) << res.text();
  EXPECT_EQ(read("FILE.cfg"), config_text(demo));
  fs::remove("FILE.cfg");
  const Response again = api.handle(req_post("/api/build", build_body("FILE")));
  EXPECT_EQ(again.status, 500) << again.text();
  EXPECT_FALSE(fs::exists("FILE.cfg"));
  // The build's texts are fxbank's, to the byte.
  put_file("FILE.cfg", config_text(demo));
  const Console console = fxbank("", "FILE");
  EXPECT_EQ(json::parse(again.text())["report"], console.all);
}

// A source that was whole when the request was checked, and is cut short
// or given too long a line before the build reads it: the build says so in
// fxbank's words for it, not as a file that cannot be opened, and leaves
// no bank.
TEST_F(Api_, ASourceSpoiledAfterTheCheckIsSaidAsFxbankSaysIt) {
  make_bank(".", "BANKA", 'A');
  make_bank(".", "BANKB", 'a');
  put_file("MIX.cfg", config_text(demo));
  Entries entries;
  for (unsigned k = 0; k < 8; ++k)
    entries[k] = {demo[k].bank, static_cast<std::uint32_t>(demo[k].program)};
  struct Case {
    const char* what;
    std::string file, bytes, text;
  };
  const Case spoils[] = {
      {"bin one byte short", "BANKB/BANKB.bin", std::string(4095, 'b'),
       "Error: Could not read 4096 bytes from bin file."},
      {"txt line of 4096 characters", "BANKA/BANKA.txt", "A1," + std::string(4093, 'x') + "\n",
       "Error: Line 1 of txt file " + native("BANKA/BANKA.txt") +
           " is longer than 4095 characters."},
  };
  for (const Case& c : spoils) {
    SCOPED_TRACE(c.what);
    const std::string was = read(c.file);
    put_file(c.file, c.bytes);
    Console console;
    BuildTexts texts(console);
    const BuildOutcome o = build_bank("", "MIX", entries, texts);
    EXPECT_EQ(outcome_text(o, "MIX"), c.text);
    texts.outcome(o, "MIX");
    EXPECT_EQ(console.err_text, fxbank("", "MIX").err_text);
    EXPECT_FALSE(fs::exists("MIX/MIX.bin"));
    EXPECT_FALSE(fs::exists("MIX/MIX.txt"));
    put_file(c.file, was);
  }
}

#ifndef _WIN32
// The banks folder itself may be a link, the user's own choice.
TEST_F(Api_, TheBanksFolderMayBeALink) {
  fs::create_directory("real");
  make_bank("real", "BANKA", 'A');
  make_bank("real", "BANKB", 'a');
  fs::create_directory_symlink("real", "banks");
  const Response res = Api("banks", token, port).handle(req_post("/api/build", build_body("NEW")));
  EXPECT_EQ(res.status, 200) << res.text();
  EXPECT_TRUE(fs::exists("real/NEW/NEW.bin"));
  EXPECT_EQ(read("real/NEW.cfg"), config_text(demo));
  // fxbank on the console follows a link for a bank's folder: the user's
  // own choice there.
  fs::create_directory("elsewhere");
  fs::create_directory_symlink("../elsewhere", "real/THERE");
  put_file("real/THERE.cfg", config_text(demo));
  EXPECT_EQ(fxbank("banks", "THERE").err_text, "");
  EXPECT_TRUE(fs::exists("elsewhere/THERE.bin"));
}

// A source that is a FIFO when the build opens it (it was a file when it
// was checked) is refused at once, never waited on; so is a bank folder
// that became a link.
TEST_F(Api_, WhatChangesAfterTheCheckIsMetByTheBuild) {
  make_bank(".", "BANKA", 'A');
  make_bank(".", "BANKB", 'a');
  fs::remove("BANKB/BANKB.bin");
  ASSERT_EQ(mkfifo("BANKB/BANKB.bin", 0600), 0);
  Entries entries;
  for (unsigned k = 0; k < 8; ++k)
    entries[k] = {demo[k].bank, static_cast<std::uint32_t>(demo[k].program)};
  Console console;
  BuildTexts texts(console);
  // A build that waits on the FIFO is let go after 2 s, by a writer that
  // opens it and goes, and then fails the time bound.
  std::atomic<bool> done{false};
  std::thread writer([&done] {
    for (int i = 0; i < 200 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int fd = done ? -1 : ::open("BANKB/BANKB.bin", O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  const auto start = std::chrono::steady_clock::now();
  const BuildOutcome o = build_bank("", "NEW", entries, texts);
  done = true;
  writer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(o.result, Built::source_bin_unread);
  EXPECT_EQ(o.bin_read, BinRead::cannot_open);
  EXPECT_EQ(o.path, "BANKB/BANKB.bin");
  fs::remove("BANKB/BANKB.bin");
  fs::create_directory("BANKB/BANKB.bin");
  const BuildOutcome folder = build_bank("", "NEW", entries, texts);
  EXPECT_EQ(folder.result, Built::source_bin_unread);
  EXPECT_EQ(folder.bin_read, BinRead::cannot_open);
  EXPECT_FALSE(fs::exists("NEW/NEW.bin"));
  // A bank folder that became a link after the check is refused by the
  // build itself, before anything is read.
  fs::create_directories("../outside");
  fs::create_directory_symlink("../outside", "LATE");
  const BuildOutcome late = build_bank("", "LATE", entries, texts);
  EXPECT_EQ(late.result, Built::folder_is_link);
  EXPECT_EQ(late.path, "LATE");
  EXPECT_TRUE(fs::is_empty("../outside"));
}

// Another process that keeps moving the bank's folder away and putting a
// link to a folder outside in its place never has a bank written there:
// a build that loses the race is refused as one through a link, and
// records no config.
TEST_F(Api_, ABankFolderSwappedForALinkMidBuildIsNeverWrittenThrough) {
  make_bank(".", "BANKA", 'A');
  make_bank(".", "BANKB", 'a');
  fs::create_directories("../outside");
  fs::create_directory("gone");
  std::atomic<bool> done{false};
  std::thread swapper([&done] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (unsigned n = 0; !done && std::chrono::steady_clock::now() < until; ++n) {
      const std::string away = "gone/" + std::to_string(n);
      struct stat st;
      if (::lstat("NEW", &st) == 0 && S_ISDIR(st.st_mode) && ::rename("NEW", away.c_str()) == 0)
        (void)::symlink("../outside", "NEW");
    }
  });
  Api api("", token, port);
  const std::string link_text =
      "Error: NEW is a link; fxbank-studio never builds a bank through a link.";
  unsigned built = 0;
  unsigned refused = 0;
  for (int i = 0; i < 200; ++i) {
    std::error_code ec;
    fs::remove_all("NEW", ec);
    fs::remove("NEW.cfg", ec);
    const Response res = api.handle(req_post("/api/build", build_body("NEW")));
    if (res.status == 200) {
      ++built;
    } else {
      ++refused;
      EXPECT_EQ(res.status, 409) << res.text();
      EXPECT_EQ(problem_of(res), link_text);
      EXPECT_FALSE(fs::exists("NEW.cfg"));
    }
    ASSERT_TRUE(fs::is_empty("../outside")) << "build " << i << ": " << res.text();
  }
  done = true;
  swapper.join();
  std::printf("%u built, %u refused\n", built, refused);
}
#endif

// With no descriptor left, a listing, a build and a config answer 500 with
// the system's text, never that a bank or a config is damaged: the
// listing is not kept for the folder's stamp, and the build leaves neither
// folder nor config. Once descriptors are there again, all of it works.
TEST_F(Api_, NoDescriptorLeftIsTheSystemsAndNothingIsKept) {
  make_bank(".", "BANKA", 'A');
  make_bank(".", "BANKB", 'a');
  put_file("MIX.cfg", config_text(demo));
  const std::string before = listing(".");
  const std::string too_many = ": too many files are open; close some programs and try again.";
  Api api("", token, port);
  // The folder's stamp, made at rest, stays the same throughout.
  const std::string stamp = api.handle(req_get("/api/stamp")).text();
  DescriptorsTaken taken("MIX.cfg");
  ASSERT_TRUE(taken.taken());
  const Response listed = api.handle(req_get("/api/banks"));
  const Response built = api.handle(req_post("/api/build", build_body("NEW")));
  const Response config = api.handle(req_get("/api/config?name=MIX"));
  const json check = json::parse(api.handle(req_post("/api/check", build_body("MIX"))).text());
  taken.give_back();
  EXPECT_EQ(listed.status, 500);
#ifdef _WIN32
  // A folder is read through a handle of the system's, not a descriptor of
  // the C runtime's: the listing stops at the first file.
  EXPECT_EQ(problem_of(listed), "Error: Could not open " + native("BANKA/BANKA.bin") + too_many);
#else
  EXPECT_EQ(problem_of(listed), "Error: Could not read the banks folder" + too_many);
#endif
  EXPECT_EQ(built.status, 500);
  EXPECT_EQ(problem_of(built), "Error: Could not open " + native("BANKA/BANKA.bin") + too_many);
  EXPECT_EQ(config.status, 500);
  EXPECT_EQ(problem_of(config), "Error: Could not open MIX.cfg" + too_many);
  // A config of the same entries there is not said to hold others.
  EXPECT_EQ(check["problem"], "Error: Could not open MIX.cfg" + too_many);
  EXPECT_EQ(listing("."), before);

  EXPECT_EQ(api.handle(req_get("/api/stamp")).text(), stamp);
  const Response again = api.handle(req_get("/api/banks"));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.text(), Api("", token, port).handle(req_get("/api/banks")).text());
  EXPECT_EQ(api.handle(req_post("/api/build", build_body("NEW"))).status, 200);
  EXPECT_EQ(api.handle(req_get("/api/config?name=MIX")).status, 200);
}

// Every text that an "Api" row of the texts list names is in the answer
// of that case.
TEST_F(Api_, EachApiTextIsReachedByItsCase) {
  make_table_folder();
  const std::map<std::string, Response> got = answers();
  for (const texts::Reached& r : texts::texts_reached) {
    if (r.table != std::string("Api")) continue;
    SCOPED_TRACE(r.name);
    const auto it = got.find(r.name);
#ifdef _WIN32
    if (it == got.end()) continue;  // a case of the Linux program's alone
#endif
    ASSERT_NE(it, got.end()) << r.name;
    const std::string strings = strings_of(json::parse(it->second.text()));
    EXPECT_TRUE(std::regex_search(strings, texts::format_pattern(r.text)))
        << strings << " does not hold " << r.text;
  }
}

}  // namespace
