// The frames that processes of the desktop exchange over their sockets.
//
// Every frame is a fixed header followed by `length` bytes of payload, in the machine's own byte
// order (both ends run on the same machine). Decoding is strict: a wrong magic or version, a
// kind nobody knows, a payload longer than kMaxPayload, a length inside the payload that runs
// past its end, or bytes left over, and the frame is refused; the receiver then closes that
// connection. Integers are integers: nothing decoded here is ever used as an address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/handle.h"

namespace win32::desktop {

constexpr std::uint16_t kFrameMagic = 0x5144;  // "DQ" in memory on little-endian machines
constexpr std::uint8_t kFrameVersion = 1;
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kMaxText = 1 << 20;                // bytes of one text carried across
constexpr std::size_t kMaxPayload = kMaxText + 4096;     // room for a text and its fields
constexpr std::size_t kListedCaption = 1024;             // a listed window's caption is cut to this

enum class Kind : std::uint8_t {
    list = 1,       // -> reply with every top-level window of the process
    find = 2,       // class and/or caption -> reply with the first matching top-level window
    child = 3,      // window + control ID -> reply with the child's handle
    is_window = 4,  // window -> reply with status ok or no_window
    send = 5,       // window + message -> reply with the result (and text for WM_GETTEXT)
    post = 6,       // window + message, no reply
    reply = 0x80,
};

// What a reply says about the request; the sender adds its own outcomes beside these.
enum class Status : std::uint8_t {
    ok = 0,
    no_window = 1,   // no such window or control
    refused = 2,     // the message carries an address, which means nothing in another process
    hung = 3,        // SMTO_ABORTIFHUNG and the receiver's thread has not looked for messages
    last_wire = hung,
    // Outcomes the sender finds by itself; never on the wire.
    timeout = 100,
    peer_gone,       // the connection broke before the reply came
    protocol,        // the peer answered with something that does not decode
    no_desktop,
};

struct Header {
    std::uint16_t magic = kFrameMagic;
    std::uint8_t version = kFrameVersion;
    Kind kind = Kind::reply;
    std::uint32_t length = 0;  // of the payload
    std::uint64_t id = 0;      // chosen by the sender; a reply carries its request's id
    Handle window = 0;         // the window a request is about
};

struct WindowInfo {
    Handle handle = 0;
    std::uint32_t pid = 0;
    std::uint32_t thread = 0;
    std::string class_name;
    std::string caption;
    bool operator==(const WindowInfo&) const = default;
};

struct FindRequest {
    std::optional<std::string> class_name;
    std::optional<std::string> caption;
    bool operator==(const FindRequest&) const = default;
};

struct MessageRequest {
    std::uint32_t msg = 0;
    std::uint32_t flags = 0;  // SMTO_* of the sender
    std::uint64_t wparam = 0;
    std::uint64_t lparam = 0;
    std::optional<std::string> text;  // WM_SETTEXT's text; none for a null lParam
    bool operator==(const MessageRequest&) const = default;
};

struct Reply {
    Status status = Status::ok;
    std::int64_t value = 0;  // the result of a send, or a handle
    std::string text;        // what WM_GETTEXT copied
    std::vector<WindowInfo> windows;
    bool operator==(const Reply&) const = default;
};

// The header's bytes; false for a header that must be refused (including an over-long length).
void encode_header(const Header& header, char out[kHeaderSize]);
bool decode_header(const char in[kHeaderSize], Header& out);

// Each payload kind, both ways. Decoders take the whole payload and refuse any left-over byte.
std::string encode(const FindRequest& request);
std::string encode(const MessageRequest& request);
std::string encode(const Reply& reply);
std::string encode_child(std::int32_t id);
bool decode(std::string_view payload, FindRequest& out);
bool decode(std::string_view payload, MessageRequest& out);
bool decode(std::string_view payload, Reply& out);
bool decode_child(std::string_view payload, std::int32_t& out);

// A whole frame: header and payload.
std::string frame(Kind kind, std::uint64_t id, Handle window, std::string_view payload);

}  // namespace win32::desktop
