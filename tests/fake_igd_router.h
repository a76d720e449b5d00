// A router for the port-mapping tests: an HTTP server on 127.0.0.1 (an ephemeral port, one
// thread) that serves an Internet Gateway Device description with a WANIPConnection:1
// service and answers its SOAP calls in the manner asked, recording each call. Nothing it
// does leaves the machine.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class FakeIgdRouter {
 public:
  enum class Manner {
    kWorking,         // maps ports and gives its external address
    kRefusing,        // AddPortMapping gets the UPnP fault 718, ConflictInMappingEntry
    kNotHttp,         // every request gets binary junk instead of HTTP
    kGarbage,         // every request gets binary junk in a well-formed HTTP answer
    kGarbageAnswers,  // a good description, then kGarbage's answer to every SOAP call
    kSilent,          // accepts connections and reads, but never answers
  };
  // `externalAddress` is what GetExternalIPAddress answers (a hostile router lies).
  explicit FakeIgdRouter(Manner manner, std::string externalAddress = "203.0.113.5");
  ~FakeIgdRouter();
  FakeIgdRouter(const FakeIgdRouter&) = delete;
  FakeIgdRouter& operator=(const FakeIgdRouter&) = delete;

  std::string DescriptionUrl() const;

  struct Call {
    std::string action;                            // "AddPortMapping", ...
    std::map<std::string, std::string> arguments;  // "NewExternalPort" -> "27960", ...
  };
  std::vector<Call> Calls() const;
  int CountOf(std::string_view action) const;

 private:
  void Serve();
  void Answer(int client, const std::string& request);

  Manner manner_;
  std::string externalAddress_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::vector<int> heldOpen_;  // connections a silent router never answers
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::thread thread_;
};

// A URL on 127.0.0.1 where nothing listens: a port that was just free.
std::string ClosedLoopbackUrl();
