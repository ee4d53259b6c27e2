/*
 * Turns each reason for refusing a request, or for giving up a build, into one finished sentence.
 * Fixed reasons go through a single switch, which fills in the limits from their constants so that
 * text and rule cannot drift apart. Reasons that quote a host, path, method or name have a
 * function each and pass that value through shown() first. No text ends in a newline, and the HTTP
 * status is chosen by the caller.
 */
#include "studio/api_messages.h"

#include "core/bank_format.h"
#include "core/shown_text.h"
#include "studio/request.h"

std::string api_text(ApiText text) {
  switch (text) {
    case ApiText::options:
      return "Error: OPTIONS is not answered.";
    case ApiText::token:
      return "Error: the token is missing or wrong; open the address that fxbank-studio printed.";
    case ApiText::transfer_encoding:
      return "Error: Transfer-Encoding is not taken; send Content-Length.";
    case ApiText::post_without_length:
      return "Error: a POST needs Content-Length.";
    case ApiText::length_not_a_number:
      return "Error: Content-Length is not a number.";
    // The division drops any remainder: a limit of 1536 bytes would read as 1 KiB, so max_body
    // should stay a multiple of 1024. The cast gives %u the unsigned it reads.
    case ApiText::body_too_long:
      return format_text("Error: the request's body is longer than %u KiB.",
                         static_cast<unsigned>(max_body / 1024));
    case ApiText::not_json_type:
      return "Error: a POST must be sent as application/json.";
    case ApiText::no_such_request:
      return "Error: there is no such request.";
    case ApiText::no_such_page:
      return "Error: there is no such page.";
    case ApiText::page_takes_get:
      return "Error: a page takes GET.";
    case ApiText::json_too_deep:
      return format_text("Error: the request's JSON is nested deeper than %u levels.",
                         max_json_depth);
    case ApiText::not_json:
      return "Error: the request's body is not valid JSON.";
    case ApiText::json_string_too_long:
      return format_text("Error: the request's JSON holds a string longer than %u bytes.",
                         static_cast<unsigned>(max_json_string));
    case ApiText::name_not_a_string:
      return "Error: the request needs \"name\", a string.";
    case ApiText::eight_entries:
      return "Error: a new bank needs eight entries.";
    case ApiText::config_query:
      return "Error: /api/config needs name=NAME, once.";
    // Names no cause, because http.cc sends it with whatever status the library set, except 404,
    // when the answer has no body yet.
    case ApiText::request_unreadable:
      return "Error: the request could not be read.";
  }
  // Reached only by a value that is no enumerator. With no default above, a compiler can warn of
  // an enumerator left without a text.
  return std::string();
}

// The temporary that shown() returns lives until the whole call ends, so its c_str() stays valid
// while the text is formatted.
std::string wrong_host_text(const std::string& host) {
  return format_text("Error: this server answers only to %s.", shown(host).c_str());
}

std::string wrong_method_text(const std::string& path, const std::string& method) {
  return format_text("Error: %s takes %s.", shown(path).c_str(), shown(method).c_str());
}

std::string name_not_utf8_text(const std::string& name) {
  return format_text("Error: the folder name %s is not valid UTF-8; rename it to pick from it.",
                     shown(name).c_str());
}

// Prints position as given, counted from 1: the entry at index 0 must be passed as 1.
std::string entry_bank_text(unsigned position) {
  return format_text("Error: the bank at position %u cannot be a bank name.", position);
}

std::string entry_program_text(unsigned position) {
  return format_text("Error: the program at position %u is not a whole number.", position);
}

// Unlike the other texts, this one does not begin with "Error:".
std::string stopping_text(const std::string& name) {
  return format_text("fxbank-studio is stopping: the bank %s was not built.", shown(name).c_str());
}
