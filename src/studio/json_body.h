// The JSON of fxbank-studio's requests and answers: a request's body read
// within bounds, and strings and answers written as the page reads them.
#ifndef FXBANK_STUDIO_JSON_BODY_H_
#define FXBANK_STUDIO_JSON_BODY_H_

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "studio/request.h"

enum class JsonBody { ok, too_deep, not_json, string_too_long };

// Reads body as JSON into out: too_deep if it is nested deeper than
// max_json_depth (told from the text, before any parser takes it), and
// string_too_long if a string of it, an object's key or a value, is
// longer than max_json_string bytes.
JsonBody parse_body(const std::string& body, nlohmann::json& out);

// The string member key of the object j, if it has one.
const std::string* string_member(const nlohmann::json& j, const char* key);

// Appends s to out as a JSON string, as the JSON library writes one: bytes
// that are not UTF-8 become U+FFFD. For an answer too large to build as a
// tree first.
void append_json_string(std::string& out, std::string_view s);

// An answer of status with body as its JSON text.
Response json_answer(int status, const nlohmann::json& body);

// An answer of status whose body is the JSON text out, written already.
Response json_text_answer(int status, std::string out);

// A refusal: {"problem": problem}.
Response refusal(int status, const std::string& problem);

#endif  // FXBANK_STUDIO_JSON_BODY_H_
