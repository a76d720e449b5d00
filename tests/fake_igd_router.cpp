/*
 * Plays the gateway's side of UPnP over loopback sockets. The constructor opens the listening
 * socket and a stop pipe, then starts a thread that reads requests and hands each complete one to
 * the answering code, which picks a reply from the manner and the SOAP action found in the text.
 * Recorded calls are shared with the test's thread under a mutex. The destructor wakes the thread
 * through the pipe and joins it before closing the descriptors it uses.
 */
#include "fake_igd_router.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace {

constexpr std::string_view kService = "urn:schemas-upnp-org:service:WANIPConnection:1";
// Once the headers are in, reading stops past this size even if Content-Length promises more.
constexpr std::size_t kMostRequestBytes = 64 * 1024;

// The WANIPConnection service sits three devices deep, so a client has to walk the nested device
// lists to find it. The control URLs are relative paths.
std::string Description() {
  return std::string(
             "<?xml version=\"1.0\"?>\r\n"
             "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
             "<specVersion><major>1</major><minor>0</minor></specVersion>"
             "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1"
             "</deviceType><friendlyName>Fake router</friendlyName>"
             "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1"
             "</deviceType><serviceList><service><serviceType>"
             "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
             "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>"
             "<controlURL>/ctl/CommonIfCfg</controlURL><eventSubURL>/evt/CommonIfCfg"
             "</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList>"
             "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1"
             "</deviceType><serviceList><service><serviceType>") +
         std::string(kService) +
         "</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
         "<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>"
         "<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList></device></deviceList>"
         "</device></deviceList></device></root>\r\n";
}

std::string Envelope(const std::string& body) {
  return "<?xml version=\"1.0\"?>\r\n<s:Envelope "
         "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
         body + "</s:Body></s:Envelope>\r\n";
}

// Content-Length counts bytes of the body, so bodies with NUL bytes in them, as Junk() makes, are
// still framed correctly.
std::string Response(std::string_view status, const std::string& body) {
  return "HTTP/1.1 " + std::string(status) +
         "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The bytes follow from the index alone, so every run sends the same junk: index 0 gives 0x00,
// index 1 gives 7919 & 0xFF = 0xEF.
std::string Junk() {
  std::string junk;
  for (int i = 0; i < 40000; ++i) junk += static_cast<char>((i * 7919 + i / 13) & 0xFF);
  return junk;
}

// The text between <name> and </name> in `xml`, or nothing.
std::string Element(const std::string& xml, const std::string& name) {
  const std::size_t open = xml.find("<" + name + ">");
  if (open == std::string::npos) return {};
  // The 2 covers the angle brackets: for NewProtocol (11 characters) found at 10, the text starts
  // at 23.
  const std::size_t from = open + name.size() + 2;
  const std::size_t close = xml.find("</" + name + ">", from);
  return close == std::string::npos ? std::string() : xml.substr(from, close - from);
}

void SendAll(int socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
    // hung up into an error return; without it SIGPIPE could end the whole test process.
    const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

FakeIgdRouter::FakeIgdRouter(Manner manner, std::string externalAddress)
    : manner_(manner), externalAddress_(std::move(externalAddress)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed port asks the kernel for a free one; getsockname() below reads back which it chose.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      pipe(stopPipe_) != 0)
    throw std::runtime_error("the fake router cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  // Started last, since Serve() uses the listener and the stop pipe at once.
  thread_ = std::thread([this] { Serve(); });
}

FakeIgdRouter::~FakeIgdRouter() {
  (void)!write(stopPipe_[1], "x", 1);
  // The byte written is never read, so the pipe stays readable and whichever poll() the thread
  // reaches next sees it. Only after the join may heldOpen_ be walked without a lock and the
  // descriptors be closed.
  thread_.join();
  for (int fd : heldOpen_) close(fd);
  for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) close(fd);
}

std::string FakeIgdRouter::DescriptionUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/rootDesc.xml";
}

std::vector<FakeIgdRouter::Call> FakeIgdRouter::Calls() const {
  // Returns a copy made under the lock, so the caller can go through it while the thread records
  // more calls.
  std::lock_guard lock(mutex_);
  return calls_;
}

int FakeIgdRouter::CountOf(std::string_view action) const {
  int count = 0;
  for (const Call& call : Calls()) count += call.action == action;
  return count;
}

// One connection at a time: read a request (headers and Content-Length's body), answer it,
// close. Ends when the stop pipe is written.
void FakeIgdRouter::Serve() {
  for (;;) {
    pollfd waiting[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(waiting, 2, -1) < 0) continue;
    if (waiting[1].revents != 0) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    bool stopped = false;
    for (;;) {
      const std::size_t headerEnd = request.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        const std::size_t at = request.find("Content-Length:");
        // A request without this header has no body and is complete at its blank line. The 15 is
        // the length of "Content-Length:", and strtoul skips the space after it.
        const std::size_t bodySize =
            at == std::string::npos ? 0 : std::strtoul(request.c_str() + at + 15, nullptr, 10);
        // With the blank line found at 200 and a body of 50, the request is complete at 254 bytes.
        if (request.size() >= headerEnd + 4 + bodySize || request.size() > kMostRequestBytes) break;
      }
      pollfd reading[2] = {{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (poll(reading, 2, -1) < 0) continue;
      // Watched here too, so a client that stalls halfway through a request cannot keep the
      // destructor waiting in its join.
      if (reading[1].revents != 0) {
        stopped = true;
        break;
      }
      char bytes[4096];
      const ssize_t n = recv(client, bytes, sizeof bytes, 0);
      // When the client closes or fails early, what has arrived so far still goes on to be
      // answered.
      if (n <= 0) break;
      request.append(bytes, static_cast<std::size_t>(n));
    }
    if (stopped) {
      close(client);
      return;
    }
    if (manner_ == Manner::kSilent) {
      // Closing would tell the client that no answer is coming; kept open, the connection leaves
      // it waiting until the destructor runs.
      heldOpen_.push_back(client);
      continue;
    }
    Answer(client, request);
    close(client);
  }
}

void FakeIgdRouter::Answer(int client, const std::string& request) {
  if (manner_ == Manner::kNotHttp) return SendAll(client, Junk());
  if (manner_ == Manner::kGarbage) return SendAll(client, Response("200 OK", Junk()));
  const std::size_t actionAt = request.find(std::string(kService) + "#");
  // The path is not looked at: whatever names no action of the service gets the description.
  if (actionAt == std::string::npos) return SendAll(client, Response("200 OK", Description()));
  const std::size_t nameAt = actionAt + kService.size() + 1;
  // The name ends at the closing quote or line end: a header value ending in #AddPortMapping"
  // gives AddPortMapping.
  Call call{request.substr(nameAt, request.find_first_of("\"\r\n", nameAt) - nameAt), {}};
  for (const char* name :
       {"NewRemoteHost", "NewExternalPort", "NewProtocol", "NewInternalPort", "NewInternalClient",
        "NewEnabled", "NewPortMappingDescription", "NewLeaseDuration"})
    if (request.find(std::string("<") + name + ">") != std::string::npos)
      call.arguments[name] = Element(request, name);
  {
    // Recorded before any answer goes out, so a test whose client has its reply already finds the
    // call in Calls(). The lock is released before sending.
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  if (manner_ == Manner::kGarbageAnswers) return SendAll(client, Response("200 OK", Junk()));
  // Other actions fall through to the normal answer, so a refusing router still gives its external
  // address.
  if (manner_ == Manner::kRefusing && call.action == "AddPortMapping")
    return SendAll(client,
                   Response("500 Internal Server Error",
                            Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>"
                                     "UPnPError</faultstring><detail><UPnPError xmlns=\""
                                     "urn:schemas-upnp-org:control-1-0\"><errorCode>718"
                                     "</errorCode><errorDescription>ConflictInMappingEntry"
                                     "</errorDescription></UPnPError></detail></s:Fault>")));
  std::string answer = "<u:" + call.action + "Response xmlns:u=\"" + std::string(kService) + "\">";
  if (call.action == "GetExternalIPAddress")
    answer += "<NewExternalIPAddress>" + externalAddress_ + "</NewExternalIPAddress>";
  SendAll(client, Response("200 OK", Envelope(answer + "</u:" + call.action + "Response>")));
}

std::string ClosedLoopbackUrl() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), size);
  // The port has to be read while the socket is still bound, before the close.
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  close(probe);  // never listened on: connecting is refused
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/rootDesc.xml";
}
