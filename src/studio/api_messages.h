// The texts of fxbank-studio's answers that are its own: a request that it
// refuses, and an entry of a request that is not what it must be. Each is
// written here once, as the texts of a build are in core/messages.cc.
#ifndef FXBANK_STUDIO_API_MESSAGES_H_
#define FXBANK_STUDIO_API_MESSAGES_H_

#include <string>

// The texts that take nothing.
enum class ApiText {
  options,               // 403
  token,                 // 403
  transfer_encoding,     // 411
  post_without_length,   // 411
  length_not_a_number,   // 400
  body_too_long,         // 413
  not_json_type,         // 415
  no_such_request,       // 404
  no_such_page,          // 404
  page_takes_get,        // 405
  json_too_deep,         // 400
  not_json,              // 400
  json_string_too_long,  // 400
  name_not_a_string,     // 400
  eight_entries,         // 400
  config_query,          // 400
  request_unreadable,    // 400, the HTTP library's own refusal
};
std::string api_text(ApiText text);

// A request for another host than host.
std::string wrong_host_text(const std::string& host);

// A request of path with another method than method.
std::string wrong_method_text(const std::string& path, const std::string& method);

// A bank whose folder name is not UTF-8.
std::string name_not_utf8_text(const std::string& name);

// An entry of a request at position (1 to 8) whose bank is no bank name,
// or whose program is no whole number (one that is no program's:
// illegal_number_text).
std::string entry_bank_text(unsigned position);
std::string entry_program_text(unsigned position);

// A build of the bank name given up, or not started, because the studio
// is stopping.
std::string stopping_text(const std::string& name);

#endif  // FXBANK_STUDIO_API_MESSAGES_H_
