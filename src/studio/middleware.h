// Who may ask fxbank-studio: its security rules, each a small function,
// applied in their order in one place, before any handler sees a request.
// The rules that need no body run on a request's head alone, so that the
// HTTP server can refuse before it reads a body.
#ifndef FXBANK_STUDIO_MIDDLEWARE_H_
#define FXBANK_STUDIO_MIDDLEWARE_H_

#include <string>

#include "studio/request.h"

// The headers that every answer carries, whoever made it.
const Headers& security_headers();

// What the rules are held to: the hosts that name this server, and the
// token that every API request carries.
struct Gate {
  Gate(std::string token, unsigned port);
  std::string token;
  std::string hosts[2];  // 127.0.0.1:PORT, localhost:PORT
};

// Applies the rules that need no body, in their order: the Host, no
// OPTIONS, the token (for /api/), no Transfer-Encoding, a Content-Length
// (for a POST) that is a number within max_body, and JSON (for a POST).
// True, with the refusal in res, if one refuses.
bool refuses_head(const Gate& gate, const Request& req, Response& res);

// refuses_head, and then the body's own size: true with the refusal in
// res if a rule refuses the whole request.
bool refuses(const Gate& gate, const Request& req, Response& res);

#endif  // FXBANK_STUDIO_MIDDLEWARE_H_
