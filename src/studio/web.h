// The page that fxbank-studio serves: every file of web/, compiled into the
// program by cmake/embed_web.cmake, so that no request reads the disk.
#ifndef FXBANK_STUDIO_WEB_H_
#define FXBANK_STUDIO_WEB_H_

#include <cstddef>
#include <string>

// One file of the page.
struct WebFile {
  const char* path;  // such as "/index.html"
  const char* type;  // its Content-Type
  const unsigned char* data;
  std::size_t size;
};

// The page's file at path (no query), or null.
const WebFile* find_web_file(const std::string& path);

#endif  // FXBANK_STUDIO_WEB_H_
