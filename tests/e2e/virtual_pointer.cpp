// A Wayland client for the end-to-end tests that gives a headless compositor's seat a pointer: it
// creates one virtual pointer (wlroots' virtual-pointer protocol), says "ready" on standard output
// and holds the pointer until it is ended. The compositor then moves and clicks that pointer when
// told to (swaymsg seat seat0 cursor ...). It speaks the wire protocol directly: a few requests.
// Usage: virtual_pointer (with XDG_RUNTIME_DIR and WAYLAND_DISPLAY set)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The objects' ids, which a client must take in this order, one after the other.
constexpr std::uint32_t kDisplay = 1;
constexpr std::uint32_t kRegistry = 2;
constexpr std::uint32_t kFirstSync = 3;
constexpr std::uint32_t kManager = 4;
constexpr std::uint32_t kPointer = 5;
constexpr std::uint32_t kSecondSync = 6;
const std::string kManagerInterface = "zwlr_virtual_pointer_manager_v1";

// One request: the object, then its size (upper 16 bits) and opcode (lower 16), then the
// arguments, each a multiple of four bytes, in the machine's byte order.
class Message {
 public:
  Message(std::uint32_t object, std::uint16_t opcode) : opcode_(opcode) {
    uint(object);
    uint(0);  // the size and opcode, once the size is known
  }
  Message& uint(std::uint32_t value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  // A string: its length with the NUL, then its bytes and the NUL, padded to four bytes.
  Message& string(const std::string& text) {
    uint(static_cast<std::uint32_t>(text.size() + 1));
    bytes_ += text;
    bytes_.append(4 - text.size() % 4, '\0');
    return *this;
  }
  void send(int fd) {
    const std::uint32_t sizeAndOpcode = static_cast<std::uint32_t>(bytes_.size()) << 16 | opcode_;
    std::memcpy(bytes_.data() + 4, &sizeAndOpcode, sizeof sizeAndOpcode);
    for (std::string_view left = bytes_; !left.empty();) {
      const ssize_t n = write(fd, left.data(), left.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("cannot write to the compositor");
      left.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  std::uint16_t opcode_;
  std::string bytes_;
};

struct Event {
  std::uint32_t object = 0;
  std::uint16_t opcode = 0;
  std::vector<std::uint32_t> args;
};

// Reads the next event; throws when the compositor has closed the connection.
Event readEvent(int fd) {
  const auto readFully = [fd](void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
      const ssize_t n = read(fd, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("the compositor closed the connection");
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
  };
  std::uint32_t header[2];
  readFully(header, sizeof header);
  Event event;
  event.object = header[0];
  event.opcode = static_cast<std::uint16_t>(header[1] & 0xFFFF);
  const std::size_t size = header[1] >> 16;
  if (size < sizeof header || size % 4 != 0) throw std::runtime_error("malformed event");
  event.args.resize((size - sizeof header) / 4);
  readFully(event.args.data(), size - sizeof header);
  return event;
}

// The text of a string argument that starts at `args[at]`.
std::string stringAt(const std::vector<std::uint32_t>& args, std::size_t at) {
  const std::size_t length = args.at(at);
  if (length == 0 || (length + 3) / 4 > args.size() - at - 1) throw std::runtime_error("string");
  return {reinterpret_cast<const char*>(&args[at + 1]), length - 1};
}

// Asks for a round trip and reads events up to its end; `onEvent` sees each one before. A
// protocol error from the compositor ends the program.
template <typename OnEvent>
void roundTrip(int fd, std::uint32_t callback, OnEvent onEvent) {
  Message(kDisplay, 0).uint(callback).send(fd);  // wl_display.sync
  while (true) {
    const Event event = readEvent(fd);
    if (event.object == kDisplay && event.opcode == 0) {
      throw std::runtime_error("protocol error " + std::to_string(event.args.at(1)) + ": " +
                               stringAt(event.args, 2));
    }
    if (event.object == callback && event.opcode == 0) return;  // wl_callback.done
    onEvent(event);
  }
}

int connectToCompositor() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (runtime == nullptr || display == nullptr) {
    throw std::runtime_error("XDG_RUNTIME_DIR and WAYLAND_DISPLAY must be set");
  }
  const std::string path = std::string(runtime) + "/" + display;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to " + path);
  }
  return fd;
}

}  // namespace

int main() try {
  const int fd = connectToCompositor();
  Message(kDisplay, 1).uint(kRegistry).send(fd);  // wl_display.get_registry

  std::uint32_t manager = 0;
  roundTrip(fd, kFirstSync, [&](const Event& event) {
    // wl_registry.global(name, interface, version)
    if (event.object == kRegistry && event.opcode == 0 &&
        stringAt(event.args, 1) == kManagerInterface) {
      manager = event.args.at(0);
    }
  });
  if (manager == 0) throw std::runtime_error("the compositor offers no " + kManagerInterface);

  // wl_registry.bind(name, interface, version, new_id), at version 1.
  Message(kRegistry, 0).uint(manager).string(kManagerInterface).uint(1).uint(kManager).send(fd);
  // create_virtual_pointer(seat: none, the default seat; id)
  Message(kManager, 0).uint(0).uint(kPointer).send(fd);
  roundTrip(fd, kSecondSync, [](const Event&) {});
  std::puts("ready");
  std::fflush(stdout);

  // Hold the pointer: read (and drop) whatever comes until the compositor goes away.
  for (char buffer[4096];;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR)) return 0;
  }
} catch (const std::exception& error) {
  std::fprintf(stderr, "virtual_pointer: %s\n", error.what());
  return 1;
}
