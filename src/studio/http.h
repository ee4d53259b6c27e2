// The HTTP side of fxbank-studio: a server on 127.0.0.1 alone that hands
// every request to the Api and writes its answer. It is the one unit that
// sees the HTTP library.
#ifndef FXBANK_STUDIO_HTTP_H_
#define FXBANK_STUDIO_HTTP_H_

#include <cstddef>
#include <memory>

class Api;

class HttpServer {
 public:
  // descriptors: how many the process may hold open, which bounds the
  // connections it holds; 0 where the system sets no such limit.
  explicit HttpServer(std::size_t descriptors);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:port, or any free port for 0: the port bound, or -1
  // if it cannot be had.
  int bind(int port);

  // Serves studio on the port bound until stop(); false if serving failed.
  bool serve(Api& studio);

  // Stops taking connections; serve() returns once those under way end.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

#endif  // FXBANK_STUDIO_HTTP_H_
