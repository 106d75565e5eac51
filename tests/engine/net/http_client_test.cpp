/*
 * Runs the libcurl transport against small local servers and compares what the caller gets with
 * what the server saw. start() hands the request to a network thread and returns a handle;
 * progress and completion are posted back and run only when the test pumps. The handle owns the
 * transfer: dropping or cancelling it silences the callbacks, and detach() lets it finish alone.
 * Transport problems come back as a failure kind with libcurl's error number, while HTTP error
 * statuses count as normal replies.
 */
#include "engine/net/curl_multi.h"
#include "engine/net/curl_transport.h"
#include "engine/net/http_client.h"
#include "engine/net/net_thread.h"
#include "tests/engine/net/local_http_server.h"
#include "tests/engine/net/local_ws_server.h"
#include "tests/engine/net/pump.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <sstream>

namespace {

using engine::HttpFailure;
using engine::HttpRequest;
using engine::HttpResponse;
using net_test::LocalHttpServer;
using net_test::pump_until;
using net_test::Reply;
using net_test::SeenRequest;

// Callbacks write here through a reference, so an Outcome must outlive its transfer. The counter
// reveals a missing or a repeated completion.
struct Outcome {
  int calls = 0;
  HttpResponse response;
};

class HttpClientTest : public ::testing::Test {
 protected:
  // Keep the returned handle: throwing it away cancels the request at once.
  engine::HttpHandle start(HttpRequest request, Outcome& out) {
    return transport.start(std::move(request), [&out](HttpResponse r) {
      ++out.calls;
      out.response = std::move(r);
    });
  }

  // Blocks until the request completes. The outcome is declared before the handle, so after a
  // time-out the handle goes first and cancels the transfer before the callback's target
  // disappears.
  HttpResponse run(HttpRequest request, double timeout_s = 10.0) {
    Outcome out;
    auto handle = start(std::move(request), out);
    EXPECT_TRUE(pump_until([&] { return out.calls > 0; }, timeout_s)) << "no completion";
    EXPECT_EQ(out.calls, 1);
    return out.response;
  }

  // Matches the whole line, with case and spacing, so it also checks how the transport stores
  // headers.
  static bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Looks at the part before the colon and ignores its case; lower_name itself must be given in
  // lower case.
  static bool has_name(const std::vector<std::string>& lines, const std::string& lower_name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      std::string name = l.substr(0, l.find(':'));
      // The cast to unsigned char is needed because tolower is undefined for negative char values.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return name == lower_name;
    });
  }

  engine::CurlTransport transport;
};

TEST_F(HttpClientTest, GetSendsHeadersInOrderAndReturnsTheReply) {
  LocalHttpServer server([](const SeenRequest&) {
    Reply r;
    r.headers = {"X-Reply:  spaced  ", "Set-Cookie: a=1"};
    r.body = "hello";
    return r;
  });
  HttpRequest req;
  req.url = server.url("/things?x=1");
  // To libcurl, a header line with nothing after the colon means removing that header, so an empty
  // value is a case of its own.
  req.headers = {"User-Agent: NadrelTest/1", "Cookie: sid=abc", "X-Empty: "};
  const HttpResponse res = run(req);

  EXPECT_EQ(res.failure, HttpFailure::none);
  EXPECT_EQ(res.error_number, 0);
  EXPECT_EQ(res.code, 200);
  EXPECT_EQ(res.body, "hello");
  EXPECT_EQ(res.declared_length, 5);
  EXPECT_EQ(res.received_bytes, 5);
  EXPECT_EQ(res.effective_url, server.url("/things?x=1"));
  // Stored as "Name: value", trimmed, without the status line or CRLF.
  EXPECT_TRUE(has_line(res.headers, "X-Reply: spaced"));
  EXPECT_TRUE(has_line(res.headers, "Set-Cookie: a=1"));
  EXPECT_TRUE(has_line(res.headers, "Content-Length: 5"));
  for (const auto& line : res.headers) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_NE(line.rfind("HTTP/", 0), 0u) << line;
  }

  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/things?x=1");
  EXPECT_EQ(seen[0].header("user-agent"), "NadrelTest/1");
  EXPECT_EQ(seen[0].header("cookie"), "sid=abc");
  // An empty value is still sent, not dropped.
  EXPECT_TRUE(seen[0].has_header("x-empty"));
  EXPECT_EQ(seen[0].header("x-empty"), "");
  // No cookie engine, no compression negotiated behind the caller's back.
  EXPECT_FALSE(seen[0].has_header("accept-encoding"));
}

TEST_F(HttpClientTest, MethodsAndBodies) {
  LocalHttpServer server([](const SeenRequest& req) {
    Reply r;
    r.status = 201;
    // Echoing method and body lets a single comparison show that both arrived unchanged.
    r.body = req.method + ":" + req.body;
    return r;
  });
  struct Case {
    std::string method;
    std::string body;
    std::string expect_reply;  // what the server echoes (a HEAD reply has no body)
  };
  const Case cases[] = {
      {"POST", "{\"a\":1}", "POST:{\"a\":1}"},
      {"POST", "", "POST:"},
      {"PUT", "name=x", "PUT:name=x"},
      {"PATCH", "p", "PATCH:p"},
      {"DELETE", "", "DELETE:"},
      {"OPTIONS", "", "OPTIONS:"},
      {"HEAD", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    HttpRequest req;
    req.method = c.method;
    req.url = server.url("/m");
    req.body = c.body;
    req.headers = {"Content-Type: application/json"};
    const HttpResponse res = run(req);
    EXPECT_EQ(res.failure, HttpFailure::none);
    EXPECT_EQ(res.code, 201);
    EXPECT_EQ(res.body, c.expect_reply);
  }
  const auto seen = server.seen();
  // The loop below indexes cases by position, which works because the requests ran one after
  // another. It must stop here if the counts differ.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].method, cases[i].method);
    EXPECT_EQ(seen[i].body, cases[i].body);
    EXPECT_FALSE(seen[i].has_header("expect")) << "a body must not wait for 100-continue";
  }
  // A POST with an empty body still says so.
  EXPECT_EQ(seen[1].header("content-length"), "0");
}

TEST_F(HttpClientTest, ALargeBodyIsSentWhole) {
  const std::string big(300000, 'b');
  LocalHttpServer server([](const SeenRequest& req) {
    Reply r;
    // The server answers with the size it received, so a body cut short would show up as a smaller
    // number.
    r.body = std::to_string(req.body.size());
    return r;
  });
  HttpRequest req;
  req.method = "POST";
  req.url = server.url("/upload");
  req.body = big;
  const HttpResponse res = run(req);
  EXPECT_EQ(res.failure, HttpFailure::none);
  EXPECT_EQ(res.body, "300000");
}

TEST_F(HttpClientTest, ErrorStatusIsNotATransportFailure) {
  LocalHttpServer server([](const SeenRequest&) {
    Reply r;
    // The server did answer, so the transfer succeeded; callers have to look at code to learn that
    // the request was refused.
    r.status = 404;
    r.body = "nope";
    return r;
  });
  HttpRequest req;
  req.url = server.url("/missing");
  const HttpResponse res = run(req);
  EXPECT_EQ(res.failure, HttpFailure::none);
  EXPECT_EQ(res.error_number, 0);
  EXPECT_EQ(res.code, 404);
  EXPECT_EQ(res.body, "nope");
}

class RedirectTest : public HttpClientTest {
 protected:
  // /a -> 302 /b -> 301 /c (200). /loop -> /loop. /see -> 303 /c.
  LocalHttpServer server{[](const SeenRequest& req) {
    Reply r;
    if (req.target == "/a") {
      r.status = 302;
      // X-Hop marks the intermediate replies, so a test can tell whether their headers leaked into
      // the final result.
      r.headers = {"Location: /b", "X-Hop: a"};
      r.body = "moved";
    } else if (req.target == "/b") {
      r.status = 301;
      r.headers = {"Location: /c", "X-Hop: b"};
    } else if (req.target == "/loop") {
      r.status = 302;
      r.headers = {"Location: /loop"};
    } else if (req.target == "/see") {
      r.status = 303;
      r.headers = {"Location: /c"};
    } else {
      r.headers = {"X-Final: yes"};
      // Echoes method and body of the request that finally arrives, which shows whether a redirect
      // changed a POST into a GET.
      r.body = "final:" + req.method + ":" + req.body;
    }
    return r;
  }};
};

TEST_F(RedirectTest, OffReturnsTheRedirectItself) {
  HttpRequest req;
  req.url = server.url("/a");
  const HttpResponse res = run(req);
  EXPECT_EQ(res.failure, HttpFailure::none);
  EXPECT_EQ(res.code, 302);
  EXPECT_TRUE(has_line(res.headers, "Location: /b"));
  EXPECT_EQ(res.body, "moved");
  // Redirects are not followed unless max_redirects is set, so /b was never asked for.
  EXPECT_EQ(server.seen().size(), 1u);
}

TEST_F(RedirectTest, OnFollowsAndKeepsOnlyTheFinalHeaders) {
  HttpRequest req;
  req.url = server.url("/a");
  req.max_redirects = 8;
  const HttpResponse res = run(req);
  EXPECT_EQ(res.failure, HttpFailure::none);
  EXPECT_EQ(res.code, 200);
  EXPECT_EQ(res.body, "final:GET:");
  EXPECT_EQ(res.effective_url, server.url("/c"));
  EXPECT_TRUE(has_line(res.headers, "X-Final: yes"));
  EXPECT_FALSE(has_name(res.headers, "location"));
  EXPECT_FALSE(has_name(res.headers, "x-hop"));
  // "final:GET:" has 10 bytes, so both lengths must be 10; counting the 5 bytes of "moved" as well
  // would give 15.
  EXPECT_EQ(res.declared_length, static_cast<std::int64_t>(res.body.size()));
  // The first hop's body ("moved") is not part of what arrived.
  EXPECT_EQ(res.received_bytes, static_cast<std::int64_t>(res.body.size()));
  // One request each for /a, /b and /c, well within the limit of 8.
  EXPECT_EQ(server.seen().size(), 3u);
}

TEST_F(RedirectTest, TooManyHopsIsAFailureWithTheTransportNumber) {
  HttpRequest req;
  req.url = server.url("/loop");
  // /loop points at itself, so whatever the limit, it is reached.
  req.max_redirects = 3;
  const HttpResponse res = run(req);
  EXPECT_EQ(res.failure, HttpFailure::other);
  EXPECT_EQ(res.error_number, 47);  // too many redirects
  EXPECT_FALSE(res.error_text.empty());
}

TEST_F(RedirectTest, PostAnsweredWithSeeOtherBecomesGet) {
  HttpRequest req;
  req.method = "POST";
  req.url = server.url("/see");
  // Nothing may follow the last colon of the reply: See Other turns the POST into a GET and drops
  // this body.
  req.body = "user=x";
  req.max_redirects = 8;
  const HttpResponse res = run(req);
  EXPECT_EQ(res.code, 200);
  EXPECT_EQ(res.body, "final:GET:");
}

TEST_F(HttpClientTest, CookieHeaderDoesNotFollowARedirectToAnotherOrigin) {
  // Two servers running at once give two origins, one for each kind of redirect.
  LocalHttpServer other([](const SeenRequest&) {
    Reply r;
    r.body = "other";
    return r;
  });
  const std::string elsewhere = other.url("/landing");
  LocalHttpServer home([elsewhere](const SeenRequest& req) {
    Reply r;
    if (req.target == "/away") {
      r.status = 302;
      r.headers = {"Location: " + elsewhere};
    } else if (req.target == "/here") {
      r.status = 302;
      r.headers = {"Location: /landing"};
    } else {
      r.body = "home";
    }
    return r;
  });

  HttpRequest req;
  req.headers = {"Cookie: sid=secret"};
  req.max_redirects = 8;
  req.url = home.url("/away");
  EXPECT_EQ(run(req).body, "other");
  // Only the URL changes: run() takes the request by value, so the cookie header is still in req
  // for the second round.
  req.url = home.url("/here");
  EXPECT_EQ(run(req).body, "home");

  ASSERT_EQ(other.seen().size(), 1u);
  EXPECT_FALSE(other.seen()[0].has_header("cookie")) << "the login cookie leaked to another origin";
  const auto seen = home.seen();
  // The home server sees /away, /here and /landing in that order, so index 2 is the hop that
  // stayed on the same origin.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].target, "/landing");
  EXPECT_EQ(seen[2].header("cookie"), "sid=secret");
}

TEST_F(HttpClientTest, TransportFailuresAreClassified) {
  LocalHttpServer slow([](const SeenRequest&) {
    Reply r;
    r.delay_s = 5;
    return r;
  });
  struct Case {
    const char* what;
    std::string url;
    double timeout_s;
    HttpFailure failure;
    int number;
  };
  // The server's 5 s delay exceeds the 0.3 s limit, and .invalid is a reserved top-level domain
  // that does not resolve. The numbers are libcurl's codes for time-out, failed connection and
  // unresolved host.
  const Case cases[] = {
      {"time-out", slow.url("/slow"), 0.3, HttpFailure::timeout, 28},
      {"refused", "http://127.0.0.1:" + std::to_string(net_test::closed_port()) + "/", 5,
       HttpFailure::connect, 7},
      {"unresolvable", "http://nosuchhost.invalid/", 10, HttpFailure::resolve, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpRequest req;
    req.url = c.url;
    req.timeout_s = c.timeout_s;
    // Pumps for longer than the longest request limit of 10 s, so the transport's own verdict
    // arrives before the test gives up.
    const HttpResponse res = run(req, 15);
    EXPECT_EQ(res.failure, c.failure);
    EXPECT_EQ(res.error_number, c.number);
    // No status line arrived, so there is no HTTP code to report.
    EXPECT_EQ(res.code, 0);
    EXPECT_FALSE(res.error_text.empty());
  }
}

TEST_F(HttpClientTest, RequestsThatCannotStartFailAsynchronously) {
  struct Case {
    const char* what;
    HttpRequest req;
  };
  auto make = [](std::string method, std::string url, std::vector<std::string> headers = {}) {
    HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.headers = std::move(headers);
    return r;
  };
  // Each request has to be rejected before it touches the network. One that went out to port 1
  // would normally end as a connect failure instead of start_failed. The line break inside the
  // header value would otherwise begin a second header.
  const Case cases[] = {
      {"empty url", make("GET", "")},
      {"not a url", make("GET", "not a url")},
      {"other scheme", make("GET", "ftp://127.0.0.1/file")},
      {"file scheme", make("GET", "file:///etc/passwd")},
      {"header injection", make("GET", "http://127.0.0.1:1/", {"X-A: 1\r\nX-Injected: 2"})},
      {"header without a name", make("GET", "http://127.0.0.1:1/", {": value"})},
      {"bad method", make("GE T", "http://127.0.0.1:1/")},
      {"empty method", make("", "http://127.0.0.1:1/")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome out;
    auto handle = start(c.req, out);
    // A callback from inside start() would run before the caller has its handle, so even immediate
    // errors wait for the pump.
    EXPECT_EQ(out.calls, 0) << "never from inside start()";
    ASSERT_TRUE(pump_until([&] { return out.calls > 0; }));
    EXPECT_EQ(out.response.failure, HttpFailure::start_failed);
    EXPECT_NE(out.response.error_number, 0);
    EXPECT_EQ(out.response.code, 0);
  }
}

TEST_F(HttpClientTest, DownloadToFileReportsProgressAndDeclaredLength) {
  std::string payload(1 << 20, '\0');
  // The pattern repeats every 251 bytes, which does not divide the 64 KiB chunk size, so a lost,
  // repeated or swapped chunk changes the content.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31 % 251);
  LocalHttpServer server([&payload](const SeenRequest& req) {
    Reply r;
    r.body = payload;
    // 1 MiB in 64 KiB pieces makes 16 chunks about 10 ms apart, long enough for reports to arrive
    // before the end.
    r.chunk_bytes = 64 * 1024;
    r.chunk_delay_s = 0.01;
    // Without a Content-Length the size is unknown, and the client reports -1 as the declared
    // length.
    r.send_length = req.target != "/unsized";
    return r;
  });
  testing_support::TempDir dir;

  for (const std::string target : {"/pack", "/unsized"}) {
    SCOPED_TRACE(target);
    const bool sized = target == "/pack";
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    HttpRequest req;
    req.url = server.url(target);
    // substr(1) drops the slash, so the two rounds write to different files, ending in "partpack"
    // and "partunsized".
    req.download_path = (dir / ("game-7.pck.part" + target.substr(1))).string();
    req.on_progress = [&](std::int64_t received, std::int64_t declared) {
      reports.emplace_back(received, declared);
    };
    const HttpResponse res = run(req);

    EXPECT_EQ(res.failure, HttpFailure::none);
    EXPECT_EQ(res.code, 200);
    EXPECT_TRUE(res.body.empty()) << "a download is not kept in memory";
    EXPECT_EQ(res.received_bytes, static_cast<std::int64_t>(payload.size()));
    EXPECT_EQ(res.declared_length, sized ? static_cast<std::int64_t>(payload.size()) : -1);

    // Fatal on purpose: the checks below call back() on this list.
    ASSERT_GE(reports.size(), 2u) << "progress arrives while the body streams in";
    // Strictly greater, so a report that repeats the previous byte count also fails.
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);
    for (const auto& [received, declared] : reports) {
      EXPECT_EQ(declared, sized ? static_cast<std::int64_t>(payload.size()) : -1);
    }
    EXPECT_EQ(reports.back().first, static_cast<std::int64_t>(payload.size()))
        << "the last report is the total";
    // Throttled: far fewer reports than pieces of data curl handed over.
    EXPECT_LT(reports.size(), 200u);

    std::ifstream in(req.download_path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // Compares inside EXPECT_TRUE so that a mismatch does not print a megabyte of binary data.
    EXPECT_TRUE(content.str() == payload) << "the file holds the body byte for byte";
  }
}

TEST_F(HttpClientTest, DownloadThatCannotBeWrittenIsAFileFailure) {
  LocalHttpServer server([](const SeenRequest&) {
    Reply r;
    r.body = "data";
    return r;
  });
  testing_support::TempDir dir;
  HttpRequest req;
  req.url = server.url("/pack");
  // The parent folder does not exist, so the file cannot even be opened.
  req.download_path = (dir / "no-such-folder" / "x.part").string();
  const HttpResponse res = run(req);
  EXPECT_EQ(res.failure, HttpFailure::file);
  EXPECT_NE(res.error_number, 0);
}

TEST_F(HttpClientTest, DownloadToAFullDiskIsAFileFailure) {
  // On Linux /dev/full opens normally but fails writes with "no space left", which covers the
  // write error that a missing folder cannot reach. Systems without it skip the test.
  if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string payload(256 * 1024, 'z');
  LocalHttpServer server([&payload](const SeenRequest&) {
    Reply r;
    r.body = payload;
    return r;
  });
  HttpRequest req;
  req.url = server.url("/pack");
  req.download_path = "/dev/full";
  const HttpResponse res = run(req);
  EXPECT_EQ(res.failure, HttpFailure::file);
  EXPECT_NE(res.error_number, 0);
}

TEST_F(HttpClientTest, BodyInMemoryIsCapped) {
  LocalHttpServer server([](const SeenRequest&) {
    Reply r;
    r.body = std::string(5000, 'q');
    return r;
  });
  HttpRequest req;
  req.url = server.url("/huge");
  // The reply has 5000 bytes, five times the cap, so the transfer must be aborted instead of
  // returning a cut body as a success.
  req.max_body_bytes = 1000;
  const HttpResponse res = run(req);
  EXPECT_EQ(res.failure, HttpFailure::other);
  EXPECT_EQ(res.error_number, 63);  // the body exceeded the allowed size
  EXPECT_LE(res.body.size(), 1000u);
}

TEST_F(HttpClientTest, CancelledTransfersNeverCallBack) {
  // The path selects the timing: /slow waits 0.5 s before it answers, /stream sends 20 chunks 20
  // ms apart, and /fast replies at once.
  LocalHttpServer server([](const SeenRequest& req) {
    Reply r;
    r.body = std::string(200000, 'c');
    if (req.target == "/slow") r.delay_s = 0.5;
    if (req.target == "/stream") {
      r.chunk_bytes = 10000;
      r.chunk_delay_s = 0.02;
    }
    return r;
  });

  // In flight, cancelled explicitly.
  Outcome slow;
  auto slow_handle = start(
      [&] {
        HttpRequest r;
        r.url = server.url("/slow");
        return r;
      }(),
      slow);
  EXPECT_TRUE(slow_handle.active());
  slow_handle.cancel();
  // The caller's side goes inactive immediately, without waiting for the network thread.
  EXPECT_FALSE(slow_handle.active());
  // The network thread let go of it too (jobs run in order: start, cancel, this probe).
  std::atomic<int> running{-1};
  ASSERT_TRUE(engine::NetThread::post(
      [&running] { running = static_cast<int>(engine::NetThread::curl_multi().active_count()); }));
  // running starts at -1, so zero or more means that the probe has run; the count is read on the
  // network thread, where it was posted.
  ASSERT_TRUE(net_test::wait_until([&] { return running.load() >= 0; }));
  EXPECT_EQ(running.load(), 0);

  // In flight, its handle dropped, with a progress callback that must stop too.
  Outcome dropped;
  int progress_calls = 0;
  {
    HttpRequest r;
    r.url = server.url("/stream");
    r.on_progress = [&](std::int64_t, std::int64_t) { ++progress_calls; };
    auto handle = start(r, dropped);
    // At least one report must have come in, so that leaving this scope drops the handle in the
    // middle of the stream.
    ASSERT_TRUE(pump_until([&] { return progress_calls > 0; }));
  }
  const int progress_at_drop = progress_calls;

  // Completed on the network thread and already posted, then cancelled before the drain.
  Outcome posted;
  {
    HttpRequest r;
    r.url = server.url("/fast");
    auto handle = start(r, posted);
    // Waits without pumping, because the completion has to stay undelivered until the handle is
    // dropped.
    ASSERT_TRUE(net_test::wait_until([&] {
      const auto seen = server.seen();
      return std::any_of(seen.begin(), seen.end(), [](const SeenRequest& s) { return s.target == "/fast"; });
    }));
    // The server's list only shows that the request arrived. The pause gives the reply time to be
    // received and its completion time to be posted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  // Detached: runs to its end without a holder.
  Outcome detached;
  {
    HttpRequest r;
    r.url = server.url("/fast");
    auto handle = start(r, detached);
    handle.detach();
  }

  // 1.5 s is longer than the 0.5 s delay and the roughly 0.4 s stream, so a callback that wrongly
  // survived would have fired by now.
  net_test::pump_for(1.5);
  EXPECT_EQ(slow.calls, 0);
  EXPECT_EQ(dropped.calls, 0);
  EXPECT_EQ(progress_calls, progress_at_drop);
  EXPECT_EQ(posted.calls, 0);
  EXPECT_EQ(detached.calls, 1);
  EXPECT_EQ(detached.response.code, 200);
  // Cancelled, dropped and detached transfers must all have left the transport's bookkeeping.
  EXPECT_EQ(transport.pending_count(), 0u);
}

TEST_F(HttpClientTest, ACallbackMayCancelItselfFromProgress) {
  LocalHttpServer server([](const SeenRequest&) {
    Reply r;
    r.body = std::string(100000, 'p');
    r.chunk_bytes = 10000;
    r.chunk_delay_s = 0.02;
    return r;
  });
  Outcome out;
  // Declared before the request because on_progress refers to it. It is filled in when start()
  // returns, before any pumping can run the callback.
  engine::HttpHandle handle;
  int progress_calls = 0;
  HttpRequest req;
  req.url = server.url("/p");
  req.on_progress = [&](std::int64_t, std::int64_t) {
    ++progress_calls;
    handle.cancel();
  };
  handle = start(req, out);
  net_test::pump_for(1.0);
  // About ten chunks are on their way, so a cancel that took effect late would show as a second
  // report.
  EXPECT_EQ(progress_calls, 1);
  EXPECT_EQ(out.calls, 0);
}

TEST_F(HttpClientTest, ManyTransfersRunAtOnce) {
  // Every request is held until all of them have arrived: done one after another, they would
  // never complete.
  constexpr int COUNT = 12;
  std::mutex mutex;
  std::condition_variable all_here;
  int arrived = 0;
  LocalHttpServer server([&](const SeenRequest& req) {
    std::unique_lock lock(mutex);
    ++arrived;
    all_here.notify_all();
    // The wait releases the mutex, so the other server handlers can count themselves in. After 5 s
    // it gives up and answers "alone" instead of hanging.
    const bool together = all_here.wait_for(lock, std::chrono::seconds(5), [&] { return arrived >= COUNT; });
    Reply r;
    r.body = together ? req.target : "alone";
    return r;
  });
  // Sized in advance, since each callback keeps a reference to its element and growing the vector
  // would move them.
  std::vector<Outcome> outs(COUNT);
  std::vector<engine::HttpHandle> handles;
  for (int i = 0; i < COUNT; ++i) {
    HttpRequest req;
    req.url = server.url("/n" + std::to_string(i));
    handles.push_back(start(req, outs[i]));
  }
  // The 15 s limit exceeds the server's 5 s wait, so transfers that ran in sequence would be more
  // likely to show up as "alone" replies than as a bare time-out.
  ASSERT_TRUE(pump_until(
      [&] { return std::all_of(outs.begin(), outs.end(), [](const Outcome& o) { return o.calls > 0; }); },
      15));
  for (int i = 0; i < COUNT; ++i) EXPECT_EQ(outs[i].response.body, "/n" + std::to_string(i));
}

TEST_F(HttpClientTest, SelfSignedHttpsFailsVerification) {
  net_test::LocalWsServer tls_server(net_test::LocalWsServer::Tls::on);
  // Tries a host name and an IP literal, since certificates are matched differently for the two;
  // neither may get past verification.
  for (const std::string host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    HttpRequest req;
    req.url = "https://" + host + ":" + std::to_string(tls_server.port()) + "/";
    const HttpResponse res = run(req);
    EXPECT_EQ(res.failure, HttpFailure::tls);
    EXPECT_EQ(res.error_number, 60);  // the peer's certificate was not accepted
  }
}

TEST_F(HttpClientTest, TheSharedTransportCanBeReplaced) {
  // Never completes a request. It keeps what start() was given and shares the transfer state with
  // the handle, so the test can watch cancellation from the transport's side.
  struct Fake : engine::HttpTransport {
    engine::HttpHandle start(HttpRequest request, engine::HttpCallback on_done) override {
      urls.push_back(request.url);
      done = std::move(on_done);
      state = std::make_shared<engine::HttpTransferState>();
      return engine::HttpHandle(state);
    }
    std::vector<std::string> urls;
    engine::HttpCallback done;
    std::shared_ptr<engine::HttpTransferState> state;
  } fake;
  engine::set_http_transport(&fake);
  HttpRequest req;
  req.url = "http://example.invalid/x";
  {
    auto handle = engine::http_transport().start(req, [](HttpResponse) {});
    EXPECT_FALSE(fake.state->cancelled());
  }
  EXPECT_TRUE(fake.state->cancelled()) << "dropping the handle cancels through the shared state";
  // The replacement is global and refers to a local object, so it must be undone before fake goes
  // out of scope. Passing null brings back the default curl transport.
  engine::set_http_transport(nullptr);
  EXPECT_EQ(dynamic_cast<engine::CurlTransport*>(&engine::http_transport()) != nullptr, true);
  EXPECT_EQ(fake.urls.size(), 1u);
}

TEST(NetThreadTest, ShutdownIsCleanAndTheThreadComesBack) {
  engine::CurlTransport transport;
  LocalHttpServer server([](const SeenRequest& req) {
    Reply r;
    // The 2 s delay makes sure that the transfer is still open when the network is shut down.
    if (req.target == "/slow") r.delay_s = 2;
    r.body = "ok";
    return r;
  });
  Outcome in_flight;
  HttpRequest slow;
  slow.url = server.url("/slow");
  auto handle = transport.start(slow, [&](HttpResponse r) {
    ++in_flight.calls;
    in_flight.response = std::move(r);
  });
  // Waits until the request has reached the server, so that the shutdown hits a transfer in flight
  // and not one still being set up.
  ASSERT_TRUE(net_test::wait_until([&] { return !server.seen().empty(); }));
  EXPECT_TRUE(engine::NetThread::running());
  engine::net_shutdown();
  EXPECT_FALSE(engine::NetThread::running());
  engine::net_shutdown();  // a second call does nothing
  // Gives a completion that was wrongly posted during shutdown the chance to show itself.
  net_test::pump_for(0.2);
  EXPECT_EQ(in_flight.calls, 0) << "what was in flight at shutdown never completes";
  handle.cancel();  // harmless once the thread is gone, and does not start a new one
  EXPECT_FALSE(engine::NetThread::running());

  Outcome after;
  HttpRequest fast;
  fast.url = server.url("/fast");
  // No explicit restart is needed: starting a request brings the network thread back, and the same
  // transport object goes on working.
  auto again = transport.start(fast, [&](HttpResponse r) {
    ++after.calls;
    after.response = std::move(r);
  });
  ASSERT_TRUE(pump_until([&] { return after.calls > 0; }));
  EXPECT_EQ(after.response.code, 200);
  EXPECT_EQ(after.response.body, "ok");
}

}  // namespace
